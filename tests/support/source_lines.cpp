/*
 * Walks the tree below a folder and runs a caller's rule over the lines of its .cpp and .h files,
 * gathering the broken ones in one string. The rule is asked for once per file, before the file is
 * opened.
 */
#include "support/source_lines.h"

#include <fstream>
#include <set>

namespace testsupport {

namespace fs = std::filesystem;

std::string ProgramLinesBreaking(const fs::path& top,
                                 const std::function<LineRule(const std::string& rel)>& ruleFor) {
    // Folders that are not the program's sources; the tests check the numbers
    // on the wire themselves.
    static const std::set<std::string> skipped = {".git", "build", "tests", "bench", "resources"};
    std::string found;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (it->is_directory()) {
            // rfind at position 0 matches only a prefix, so build-debug is left out at any depth,
            // and so is a folder named builder.
            if (skipped.count(name) || name.rfind("build", 0) == 0) it.disable_recursion_pending();
            continue;
        }
        const std::string ext = path.extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string rel = path.lexically_relative(top).generic_string();
        LineRule breaks = ruleFor(rel);
        if (!breaks) continue;
        std::ifstream in(path);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            if (breaks(line)) found += rel + ":" + std::to_string(n) + ": " + line + "\n";
    }
    return found;
}

} // namespace testsupport
