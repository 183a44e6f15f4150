// The code spaces that windows and the client share are named once: the private
// window messages in uikit/dialogs/window_messages.h, the client request's kinds
// and the data-set notice's codes in uikit/dialogs/client_messages.h, the window query's codes in
// shell/client/client_windows.h, SETPARAM's flags in cmdlang/window_request_codes.h, the hot-pixel
// options in image/calib/masters/sum_image.h and the master flags in
// image/calib/masters/master_frame.h. The test reads the program's sources (not the tests, which
// check the numbers on the wire) and lists every place that writes one of these codes as a number:
// a message number of the table spelled out, a request or notice sent with a literal kind, a query
// code set or compared as a literal, a numbered case of a switch over a query's code, a literal
// notice code compared in a window's notice handler, a parameter word, hot-pixel option word or
// master's flags combined with a literal bit.
#include "image/io/image_formats.h"
#include "shell/client/client_windows.h"
#include "uikit/dialogs/client_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include "support/source_lines.h"
#include "velquo_source_paths.h"

namespace {

namespace fs = std::filesystem;

// Where in a file a line stands: inside a switch over a window query's code, or
// inside a window's handler of the data-set notice.
struct Scope {
    int depth = 0;     // brace depth of the file at the line's start
    int queryEnd = -1; // depth at which the query switch ends, -1 outside one
    int noticeEnd = -1;
    std::string noticeParam; // the handler's name of the notice code
};

// The numbers n of the table's messages WM_USER + n, read from the table.
const std::set<int>& TableMessageNumbers() {
    static const std::set<int> numbers = [] {
        std::set<int> found;
        std::ifstream in(fs::path(VELQUO_SOURCE_DIR) / "uikit" / "dialogs" / "window_messages.h");
        static const std::regex entry(R"(=\s*win::WM_USER\s*\+\s*(\d+)\s*;)");
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, entry)) found.insert(std::stoi(m[1]));
        return found;
    }();
    return numbers;
}

// Whether the line spells a message of the table as WM_USER + n, 0x400 + n or
// as a message constant's decimal number.
bool SpellsTableMessage(const std::string& line) {
    static const std::regex offset(R"(\b(?:0x400|WM_USER)\s*\+\s*(\d+)\b)");
    static const std::regex decimal(R"(\bWM_\w+\s*=\s*(\d{4})\s*;)");
    const std::set<int>& table = TableMessageNumbers();
    for (auto it = std::sregex_iterator(line.begin(), line.end(), offset);
         it != std::sregex_iterator(); ++it)
        if (table.count(std::stoi((*it)[1]))) return true;
    std::smatch m;
    return std::regex_search(line, m, decimal) && table.count(std::stoi(m[1]) - 0x400) != 0;
}

int BraceBalance(const std::string& line) {
    int n = 0;
    for (char c : line)
        n += c == '{' ? 1 : c == '}' ? -1 : 0;
    return n;
}

// Whether the line writes a code of the shared spaces as a number (comments
// aside); `scope` is the reader's state, carried from line to line of one file.
bool SpellsSharedCode(const std::string& text, Scope& scope) {
    const std::string line = text.substr(0, text.find("//"));
    static const std::regex sentKind(
        R"(\b(?:SendToClient|SendClientRequest|PostClientNotice)\(\s*[^,()]+(?:\([^()]*\))?\s*,\s*-?\d+\s*[,)])");
    static const std::regex noticeValue(R"(\bPostClientNotice\([^;]*,\s*-?\d+\s*\))");
    static const std::regex sentMessage(
        R"(\b(?:Send|Post)\(\s*(?:shell::)?(?:WM_CLIENTREQUEST|WM_DATASETNOTICE|WM_BV_LISTCHANGED)\s*,\s*-?\d+\b)");
    static const std::regex queryCode(R"(\b(?:q|query|n)\.code\s*(?:=|==|!=)\s*-?\d+\b)");
    static const std::regex queryTell(R"(\btell\(\s*-?\d+)");
    static const std::regex optionBits(
        R"(\b(?:hotOptions|hotFlags|(?:master|data)\.flags)\b[^;]*\b0x[0-9A-Fa-f]+)");
    static const std::regex paramFlags(R"(\bword\b[^;]*\b0x[2468]000\b)");
    static const std::regex querySwitch(R"(\bswitch\s*\(\s*(?:q|query)\.code\s*\))");
    static const std::regex noticeHandler(
        R"(::(?:EvDataSetNotice|EvListChanged)\(\s*win::WPARAM\s+(\w+))");
    static const std::regex numberedCase(R"(\bcase\s+-?\d+\s*:)");

    bool spells = SpellsTableMessage(line) || std::regex_search(line, sentKind) ||
                  std::regex_search(line, noticeValue) || std::regex_search(line, sentMessage) ||
                  std::regex_search(line, queryCode) || std::regex_search(line, queryTell) ||
                  std::regex_search(line, optionBits) || std::regex_search(line, paramFlags);
    if (scope.queryEnd >= 0 && std::regex_search(line, numberedCase)) spells = true;
    if (scope.noticeEnd >= 0) {
        const std::regex compared(R"(\b)" + scope.noticeParam +
                                  R"(\)?\s*[!=]=\s*(?:win::WPARAM\()?\d+\b)");
        if (std::regex_search(line, compared)) spells = true;
    }

    const int before = scope.depth;
    if (std::regex_search(line, querySwitch)) scope.queryEnd = before;
    std::smatch handler;
    if (std::regex_search(line, handler, noticeHandler) && line.find('{') != std::string::npos) {
        scope.noticeEnd = before;
        scope.noticeParam = handler[1];
    }
    scope.depth += BraceBalance(line);
    if (scope.queryEnd >= 0 && scope.depth <= scope.queryEnd && before > scope.queryEnd)
        scope.queryEnd = -1;
    if (scope.noticeEnd >= 0 && scope.depth <= scope.noticeEnd && before > scope.noticeEnd)
        scope.noticeEnd = -1;
    return spells;
}

TEST(CodeTablesTest, FindsLiteralCodes) {
    struct Case {
        const char* line;
        bool spells;
    };
    const Case cases[] = {
        {"inline constexpr uint32_t kNotice = 0x400 + 121;", true},
        {"inline constexpr uint32_t WM_X = WM_USER + 120;", true},
        {"inline constexpr uint32_t WM_Y = WM_USER + 122;", true},
        {"inline constexpr win::UINT WM_FILEINFO = 1185;", true},
        {"inline constexpr uint32_t WM_BV_SETNOTIFY = 0x400 + 213;", false},
        {"inline constexpr uint32_t WM_BV_ALIGNONE = 1241;", false},
        {"    MainFrameMessage(this, WM_USER + 105, 100, 0, kMfmPost | kMfmClient);", true},
        {"// sends it as WM_USER+120 to the client", false},
        {"    SendToClient(this, 16, win::LPARAM(-1));", true},
        {"    SendToClient(this, kCrInputGrid, win::LPARAM(-1));", false},
        {"    if (SendClientRequest(target_, 13, &record) == 1000 &&", true},
        {"    if (SendClientRequest(target_, kCrObject, &record) == 1000 &&", false},
        {"    PostClientNotice(caller_, kCrSetChanged, -1);", true},
        {"    PostClientNotice(caller_, kCrSetChanged, kSetChangedAll);", false},
        {"    PostClientNotice(caller_, kCrSetChanged, i);", false},
        {"            d.Send(WM_DATASETNOTICE, 17, reinterpret_cast<LPARAM>(&q.value));", true},
        {"    view->Send(shell::WM_CLIENTREQUEST, kCrObject, 0);", false},
        {"    q.code = -481;", true},
        {"    q.code = kWqDestroy;", false},
        {"        tell(-479, 6, kSetRenamed);", true},
        {"    if (query.code == 9) return;", true},
        {"    r.code = 4;", false},
        {"    if (!(word & 0x4000) && model->SetFree(i, (word & 0x8000) != 0))", true},
        {"    if (!(word & kParKeepFree) && model->SetFree(i, (word & kParFree) != 0))", false},
        {"            if (hotOptions & 0xC) {", true},
        {"    uint32_t hotFlags = kHotMedian | kHotSubtractDark;", false},
        {"    data.flags &= ~uint32_t(1 | 0x10000);", true},
        {"        master.flags = kMasterByPath | (grey ? kMasterRaw | kMasterGrey : 0u);", false},
    };
    for (const Case& c : cases) {
        Scope scope;
        EXPECT_EQ(SpellsSharedCode(c.line, scope), c.spells) << c.line;
    }
}

// A switch over a query's code and a notice handler, read line by line: their
// numbered cases and literal comparisons count, the same outside them do not.
TEST(CodeTablesTest, FindsNumbersInsideQuerySwitchesAndNoticeHandlers) {
    const std::vector<std::pair<std::string, bool>> lines = {
        {"void DataWindow::Notify(WindowQuery& q) {", false},
        {"    switch (q.code) {", false},
        {"    case 0:", true},
        {"    case kWqNames: {", false},
        {"        break;", false},
        {"    }", false},
        {"    }", false},
        {"    switch (other) {", false},
        {"    case 3:", false},
        {"    }", false},
        {"}", false},
        {"win::LRESULT FitFrame::EvDataSetNotice(win::WPARAM kind, win::LPARAM change) {", false},
        {"    if (kind == 5) {", true},
        {"    }", false},
        {"    if (kind != kNoticeSetsRenamed) return 0;", false},
        {"}", false},
        {"win::LRESULT PlotWindow::EvDataSetNotice(win::WPARAM notice, win::LPARAM arg) {", false},
        {"    if (notice == win::WPARAM(17)) return 0;", true},
        {"    const int32_t kind = SetKind(set);", false},
        {"    if (kind == 0) Remove();", false},
        {"}", false},
        {"int32_t Other(int32_t kind) {", false},
        {"    if (kind == 5) return 1;", false},
        {"}", false},
    };
    Scope scope;
    for (const auto& [line, spells] : lines)
        EXPECT_EQ(SpellsSharedCode(line, scope), spells) << line;
}

TEST(CodeTablesTest, NoLiteralCodeOutsideItsTable) {
    const fs::path top = VELQUO_SOURCE_DIR;
    ASSERT_TRUE(fs::exists(top / "uikit" / "dialogs" / "client_messages.h"));
    // The tables themselves.
    const std::set<std::string> tables = {
        "uikit/dialogs/window_messages.h", "uikit/dialogs/client_messages.h",
        "shell/client/client_windows.h",   "cmdlang/window_request_codes.h",
        "image/calib/masters/sum_image.h", "image/calib/masters/master_frame.h"};
    const std::string found = testsupport::ProgramLinesBreaking(
        top, [&](const std::string& rel) -> testsupport::LineRule {
            if (tables.count(rel)) return {};
            return [scope = Scope{}](const std::string& line) mutable {
                return SpellsSharedCode(line, scope);
            };
        });
    EXPECT_TRUE(found.empty())
        << "message, request, notice, query or option codes written as numbers; name them in "
           "their table:\n"
        << found;
}

// Whether the line writes an extension of the image-format table as a literal
// ("png", ".png", "*.png") or as a pattern of a filter ("|*.png;*.bmp|"); the
// texts a dialog shows ("(*.png, *.bmp)") are no lists and do not count.
bool SpellsImageExtension(const std::string& text) {
    static const std::regex literal = [] {
        std::string names;
        for (int32_t id = 0; id < int32_t(ImageFormatId::kCount); ++id)
            for (const char* const* e = ImageFormatOf(ImageFormatId(id)).extensions; e && *e; ++e)
                names += (names.empty() ? "" : "|") + std::string(*e);
        return std::regex(R"((?:"|\||;)(?:\*?\.)?(?:)" + names + R"()(?=["|;]))");
    }();
    return std::regex_search(text.substr(0, text.find("//")), literal);
}

TEST(CodeTablesTest, FindsImageExtensionLiterals) {
    const std::pair<const char*, bool> cases[] = {
        {"const char* const kList[] = {\"bmp\", \"png\", nullptr};", true},
        {"    if (HasExt(name, \"tiff\")) return kKindTiff;", true},
        {"    NameArg(args[1], \".bmp\", name);", true},
        {"    \"Bilddateien (*.fits)|*.fit;*.fits|Alle Dateien (*.*)|*.*|\";", true},
        {"    \"*.jpeg;*.bmp;*.avi;*.mlv;*.cr2;\"", true},
        {"constexpr const char* kTitle = \"Bitmap-Grafik importieren (*.bmp, *.png)\";", false},
        {"    if (!image.save(&buffer, \"PNG\")) return false;", false},
        {"    data.SetDefaultExtension(\"xdf\");", false},
        {"// the extensions \"fit\" and \"fts\"", false},
        {"    const char* const kVideo[] = {\"mov\", \"mpeg\", nullptr};", false},
    };
    for (const auto& [line, spells] : cases)
        EXPECT_EQ(SpellsImageExtension(line), spells) << line;
}

// An image format's extensions are written once, in its row of the table; every
// list and filter of them is taken from there, so that a format opens from every
// dialog that offers images.
TEST(CodeTablesTest, NoImageExtensionOutsideTheFormatTable) {
    const fs::path top = VELQUO_SOURCE_DIR;
    ASSERT_TRUE(fs::exists(top / "image" / "io" / "image_formats.cpp"));
    const std::set<std::string> left = {
        // The table.
        "image/io/image_formats.cpp",
        // Below the image layer: the script builtins' default name of a bitmap, the
        // recent-files search filter and the layout check's screenshot.
        "cmdlang/builtins/file_functions.cpp",
        "datafiles/dialogs/recent_files.cpp",
        "platform/testing/layout_check.cpp",
        // The plot window's export filter, which offers the page as a picture.
        "plotwin/plot_print.h",
        // The fuzzer's names, which steer the probe with the input's first byte.
        "fuzz/image_file_fuzz.cpp",
    };
    const std::string found = testsupport::ProgramLinesBreaking(
        top, [&](const std::string& rel) -> testsupport::LineRule {
            if (left.count(rel)) return {};
            return [](const std::string& line) { return SpellsImageExtension(line); };
        });
    EXPECT_TRUE(found.empty()) << "image extensions written outside the format table "
                                  "(image/io/image_formats.cpp); take them from it:\n"
                               << found;
}

// Two names for one message number would let two windows read one message as
// different things.
TEST(CodeTablesTest, EachMessageNumberIsNamedOnce) {
    std::ifstream in(fs::path(VELQUO_SOURCE_DIR) / "uikit" / "dialogs" / "window_messages.h");
    ASSERT_TRUE(in.good());
    static const std::regex entry(R"(constexpr uint32_t (WM_\w+) = win::WM_USER \+ (\d+);)");
    std::map<int, std::string> names;
    std::string line;
    std::smatch m;
    int entries = 0;
    while (std::getline(in, line)) {
        if (!std::regex_search(line, m, entry)) continue;
        ++entries;
        const auto [it, fresh] = names.emplace(std::stoi(m[2]), m[1]);
        EXPECT_TRUE(fresh) << m[1] << " and " << it->second << " are both WM_USER + " << m[2];
    }
    EXPECT_GT(entries, 30); // the table was read
}

// The names stand for the numbers the windows and the client exchange.
TEST(CodeTablesTest, NamesKeepTheirNumbers) {
    EXPECT_EQ(WM_CLIENTREQUEST, 0x400u + 120);
    EXPECT_EQ(WM_DATASETNOTICE, 0x400u + 121);
    EXPECT_EQ(kCrObject, 13);
    EXPECT_EQ(kNoticeRenumbered, 17);
    EXPECT_EQ(kFitNoticeRenumbered, 5);
    EXPECT_EQ(kNoticeSetsChanged, 22);
    EXPECT_EQ(kWqById, -500);
    EXPECT_EQ(kWqShowHidden, -474);
    EXPECT_EQ(kWqSetsMoved, 9);
}

} // namespace
