// Tests that hold the program's sources to a rule read them line by line: the
// walk over the sources is shared, the rule is the test's.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// Decides for one line of a file whether it breaks the rule; it may keep state
// from line to line of its file.
using LineRule = std::function<bool(const std::string& line)>;

// Reads every .cpp and .h of the program below `top` (not the tests, the
// benchmarks, the resources, build folders or .git). `ruleFor` gets each file's
// path relative to `top` and gives the rule for its lines, or an empty rule to
// leave the file out. Returns the lines that break their rule, one per line of
// text as "path:number: line".
std::string ProgramLinesBreaking(const std::filesystem::path& top,
                                 const std::function<LineRule(const std::string& rel)>& ruleFor);

} // namespace testsupport
