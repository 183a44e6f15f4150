// The table of window requests: each code and name once, and no request code
// written as a number outside it. The second part reads the program's sources
// (not the tests, which check the numbers on the wire) and lists every case
// label, comparison, request send or local enumerator that spells a code of the
// table as a literal, so a new one fails here rather than drifting from the
// other end.
#include "cmdlang/window_request_codes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include "support/source_lines.h"
#include "velquo_source_paths.h"

namespace {

namespace fs = std::filesystem;

std::set<int32_t> TableCodes() {
    std::set<int32_t> codes;
    for (const WindowRequestInfo& r : kWindowRequestTable)
        codes.insert(r.code);
    return codes;
}

// Codes at or above this are not used for anything else in the program's
// switches and sends; the two small ones (create and find) are checked only
// where a request code is compared or set.
constexpr int32_t kDistinctCodes = 1000;

bool HoldsTableNumber(const std::string& line, const std::set<int32_t>& codes) {
    for (size_t i = 0; i < line.size();) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
            ++end;
        if (end - i <= 4 && codes.count(std::stoi(line.substr(i, end - i)))) return true;
        i = end;
    }
    return false;
}

// Whether the line spells a request code of the table as a literal.
bool SpellsRequestCode(const std::string& line, const std::set<int32_t>& codes,
                       bool checkCaseLabels) {
    if (!HoldsTableNumber(line, codes)) return false;
    static const std::regex caseLabel(R"(\bcase\s+(\d+)\s*:)");
    static const std::regex compared(R"(\b(?:code|Value|result)\s*[!=]=\s*(\d+)\b)");
    static const std::regex assigned(R"(\.(?:Value|result)\s*=\s*(\d+)\s*;)");
    static const std::regex enumerator(R"(\bk(?:Op|Req|Pc|WinReq)[A-Z]\w*\s*=\s*(\d+)\b)");
    static const std::regex sendArgs(R"(Request\w*\(([^;()]*))");
    static const std::regex number(R"(\b(\d+)\b)");
    const auto distinct = [&](const std::string& text) {
        const int32_t code = std::stoi(text);
        return code >= kDistinctCodes && codes.count(code) != 0;
    };
    std::smatch m;
    if (checkCaseLabels && std::regex_search(line, m, caseLabel) && distinct(m[1])) return true;
    for (const std::regex* any : {&compared, &assigned})
        if (std::regex_search(line, m, *any) && codes.count(std::stoi(m[1]))) return true;
    if (std::regex_search(line, m, enumerator) && distinct(m[1])) return true;
    for (std::sregex_iterator call(line.begin(), line.end(), sendArgs), end; call != end; ++call) {
        const std::string args = (*call)[1];
        for (std::sregex_iterator n(args.begin(), args.end(), number); n != end; ++n)
            if (distinct((*n)[1])) return true;
    }
    return false;
}

TEST(WindowRequestTableTest, EachCodeAndNameOnce) {
    std::set<int32_t> codes;
    std::set<std::string> names;
    for (const WindowRequestInfo& r : kWindowRequestTable) {
        EXPECT_TRUE(codes.insert(r.code).second) << "code " << r.code << " twice";
        EXPECT_TRUE(names.insert(r.name).second) << r.name << " twice";
        EXPECT_NE(std::string(r.text), "") << r.name;
    }
}

TEST(WindowRequestTableTest, FindsLiteralCodes) {
    const std::set<int32_t> codes = TableCodes();
    struct Case {
        const char* line;
        bool spells;
    };
    const Case cases[] = {
        {"    case 1045:", true},
        {"    case 1045: {", true},
        {"    case kWinReqAxis:", false},
        {"    case 3:", false},
        {"    if (code == 18) {", true},
        {"    if (code != 17) return 0;", true},
        {"    r.Value = (code == 1023) ? 1 : 0;", true},
        {"    choose.Value = 18;", true},
        {"    request.result = 1015;", true},
        {"    request.result = kWinReqSetComment;", false},
        {"    FitRequest(request, a, 2023, values, dim);", true},
        {"    ImageRequest(request, h, kWinReqDim, values, 0);", false},
        {"    kPcAxis = 1045,", true},
        {"    kReqSetRange = 1045,", true},
        {"inline constexpr int32_t kRequestDone = 1000;", false},
        {"    if (SendClientRequest(target, kind, &record) == 1000 &&", false},
        {"    const double least = 0.001, most = 1000;", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpellsRequestCode(c.line, codes, true), c.spells) << c.line;
}

TEST(WindowRequestTableTest, NoLiteralCodeOutsideTheTable) {
    const fs::path top = VELQUO_SOURCE_DIR;
    ASSERT_TRUE(fs::exists(top / "cmdlang" / "window_requests.def"));
    // Switches whose case labels are other numbers of the same size: the
    // optics display selectors.
    const std::set<std::string> ownCaseLabels = {"optics/optics_types.cpp"};
    const std::set<int32_t> codes = TableCodes();
    const std::string found = testsupport::ProgramLinesBreaking(
        top, [&](const std::string& rel) -> testsupport::LineRule {
            const bool caseLabels = !ownCaseLabels.count(rel);
            return [&codes, caseLabels](const std::string& line) {
                return SpellsRequestCode(line, codes, caseLabels);
            };
        });
    EXPECT_TRUE(found.empty())
        << "request codes written as numbers; use cmdlang/window_requests.def:\n"
        << found;
}
} // namespace
