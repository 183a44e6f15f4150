// Tests of the file-kind probe: the data files' signatures in their order, the
// stages at which the image layer is asked, the text test and its limits, the
// kind record and handle hand-back.
#include "datafiles/unknown_file.h"

#include "datafiles/file_handles.h"
#include "support/datafiles/probe_files.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::Binary;
using testsupport::Bytes;
using testsupport::FromText;
using testsupport::Padded;

// GoogleTest builds a new fixture for each test, so files are shared only among the cases of one
// test.
class UnknownFileTest : public ::testing::Test {
protected:
    TempFolder folder;

    int16_t KindOf(const std::string& name, const Bytes& bytes) {
        return testsupport::ProbedKind(folder, name, bytes);
    }
};

} // namespace

TEST_F(UnknownFileTest, SignaturesInTheirOrder) {
    struct Case {
        const char* name;
        Bytes bytes;
        int16_t kind;
    };
    // The same four leading bytes count as a signature in 128 bytes but not in 100, as the
    // "short.dat" case shows.
    const Bytes xdf = Binary({0x14, 0xBB, 0xA6, 0x17, 7, 0, 0, 0}, 128);
    Bytes asyst(128, 0);
    // Only bytes 8 to 11 carry the mark here; the zeros around them do not prevent the match.
    asyst[8] = asyst[9] = asyst[10] = asyst[11] = 0xA6;
    const Case cases[] = {
        {"a.dat", xdf, kKindXdf},
        {"a.dat", Binary({0x13, 0xBB, 0xA6, 0x17}, 128), kKindXdf},
        {"short.dat", Binary({0x14, 0xBB, 0xA6, 0x17}, 100), kKindUnknown},
        {"a.asy", asyst, kKindAsyst},
        {"a.txt", Bytes{'x'}, kKindUnknown},
        {"a.dat", Binary({0xBE, 0xDA}), kKindSpectrometer},
        {"a.dat", Binary({0x53, 0x03}), kKindSpectrometer2},
        {"a.dat", Padded(FromText("DATA          \xff\xff\xff\xff"), 40, 0), kKindDataHeader},
        {"liste.txt", FromText("##Zorbin_Image_List\r\nbild1.fit\r\n"), kKindImageList},
        {"b.dat", FromText("SIMPLE  = T\n"), kKindText},
        {"uv.txt", FromText("PE UV  spectrum\n"), kKindUvText},
        {"x.bmp", FromText("1 2 3\n"), kKindText},
        {"x.xlsx", Binary({0x50, 0x4B, 3, 4}), kKindSpreadsheet},
        {"x.lnk", Binary({0x4C, 0, 0, 0}), kKindShortcut},
        {"x.dat", Binary({0, 0}), kKindUnknown},
    };
    // Contents go before the name where they are text: "x.bmp" holding "1 2 3" is a text.
    for (const Case& c : cases)
        EXPECT_EQ(KindOf(c.name, c.bytes), c.kind) << c.name << " " << int(c.kind);
}

TEST_F(UnknownFileTest, TheTextTestCountsHighBytes) {
    Bytes text(128, 'a');
    // 31 high bytes are the most that 128 bytes may hold: 4 x 31 = 124 is still below 128.
    std::fill(text.begin(), text.begin() + 31, 0xE4);
    EXPECT_EQ(KindOf("t.txt", text), kKindText);
    text[31] = 0xE4; // 32 of 128 is not below a quarter
    EXPECT_EQ(KindOf("t.txt", text), kKindUnknown);
    // Tab, carriage return, line feed and 0x1A are allowed in a text, while a single 0x07 is
    // enough to refuse it.
    Bytes control = FromText("a\tb\r\nc\x1a");
    EXPECT_EQ(KindOf("t.txt", control), kKindText);
    control.push_back(0x07);
    EXPECT_EQ(KindOf("t.txt", control), kKindUnknown);
}

// The image layer is asked after the data files' signatures, among the texts
// after the image list, and after the spreadsheets' names; without it, images
// are files of no known kind.
TEST_F(UnknownFileTest, TheImageLayerIsAskedAtItsThreeStages) {
    // The lambda below captures nothing, so the list it fills needs static storage.
    static std::vector<ProbeStage> asked;
    ImageProbeHooks hooks;
    // A name beginning with a stage's word is claimed at that stage.
    hooks.detect = [](const FileProbe& probe, ProbeStage stage) -> int16_t {
        // The stage is noted before the decision, so stages at which the hook declines are listed
        // too.
        asked.push_back(stage);
        static const char* const kWords[] = {"sig", "text", "name"};
        // The stage's number picks the word, so the order of kWords must follow the values of
        // ProbeStage.
        const char* word = kWords[int(stage)];
        // The name may carry its folder, and only the part behind the last slash is compared.
        const char* base = std::strrchr(probe.name, '/');
        const bool claims =
            std::strncmp(base ? base + 1 : probe.name, word, std::strlen(word)) == 0;
        // Each stage claims a kind of its own, for example stage 2 gives kKindImages + 3, so the
        // result tells who claimed the file. 0 declines and lets the probe go on.
        return claims ? int16_t(kKindImages + int(stage) + 1) : int16_t(0);
    };
    SetImageProbeHooks(hooks);
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t kind;
        std::vector<ProbeStage> asked;
    };
    using S = ProbeStage;
    // An empty list means that a data file's signature settled the kind before the hook was
    // called. "name.xlsx" is settled before the name stage, but "name.lnk" is claimed there;
    // "plain.lnk" has the same bytes, is declined twice and ends as a shortcut.
    const Case cases[] = {
        {"sig.dat", Binary({0xBE, 0xDA}), kKindSpectrometer, {}},
        {"sig.dat", Padded(FromText("DATA          \xff\xff\xff\xff"), 40, 0), kKindDataHeader, {}},
        {"sig.dat", Binary({0, 0}), kKindImages + 1, {S::kSignature}},
        {"text.txt", FromText("##Zorbin_Image_List\r\n"), kKindImageList, {S::kSignature}},
        {"text.txt", FromText("PE UV  spectrum\n"), kKindImages + 2, {S::kSignature, S::kText}},
        {"name.xlsx", Binary({0x50, 0x4B, 3, 4}), kKindSpreadsheet, {S::kSignature}},
        {"name.lnk", Binary({0x4C, 0, 0, 0}), kKindImages + 3, {S::kSignature, S::kName}},
        {"plain.lnk", Binary({0x4C, 0, 0, 0}), kKindShortcut, {S::kSignature, S::kName}},
    };
    for (const Case& c : cases) {
        // The static list would otherwise still hold the stages of the case before.
        asked.clear();
        EXPECT_EQ(KindOf(c.name, c.bytes), c.kind) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
    // The hooks outlive the test body, so they are cleared for the tests that follow. The loop
    // uses EXPECT, which continues after a failure; an ASSERT there would return early and skip
    // this reset.
    SetImageProbeHooks(ImageProbeHooks{});
    EXPECT_EQ(KindOf("x.bmp", Binary({'B', 'M', 0, 0})), kKindUnknown);
}

TEST_F(UnknownFileTest, KindRecordValues) {
    Bytes xdf = Binary({0x14, 0xBB, 0xA6, 0x17, 0x34, 0x12, 0, 0}, 200);
    const std::string name = folder.File("k.xdf");
    WriteWholeFile(name, xdf);
    UnknownFile probe;
    FileKindInfo info = probe.DetectFile(name.c_str());
    EXPECT_EQ(info.kind, kKindXdf);
    // Bytes 4 and 5 are 0x34 and 0x12, read with the low byte first.
    EXPECT_EQ(info.value, 0x1234);

    Bytes asyst(128, 0);
    asyst[0] = 3;
    asyst[6] = 0x02;
    asyst[7] = 0x01;
    asyst[8] = asyst[9] = asyst[10] = asyst[11] = 0xA6;
    // The file keeps its name k.xdf but gets other contents, and the kind must follow the
    // contents.
    WriteWholeFile(name, asyst);
    info = probe.DetectFile(name.c_str());
    EXPECT_EQ(info.kind, kKindAsyst);
    EXPECT_EQ(info.word0, 3);
    // Bytes 6 and 7 are 0x02 and 0x01, which give 0x0102.
    EXPECT_EQ(info.word6, 0x0102);
    // The same probe object returned 0x1234 before, so each detection must start with a fresh
    // record.
    EXPECT_EQ(info.value, 0);

    WriteWholeFile(name, Binary({0xBE, 0xDA}));
    info = probe.DetectFile(name.c_str());
    // Here the value is made of the file's first two bytes, 0xBE and 0xDA, low byte first.
    EXPECT_EQ(info.value, 0xDABE);

    // This name was never written, so opening fails; the reason is kept in the probe, apart from
    // the record.
    info = probe.DetectFile(folder.File("fehlt").c_str());
    EXPECT_EQ(info.kind, kKindNotOpened);
    EXPECT_STREQ(probe.OpenError(), "Pfad/Datei nicht gefunden");
}

TEST_F(UnknownFileTest, DetectGivesTheHandleBackRewound) {
    const std::string name = folder.File("h.txt");
    WriteWholeFile(name, FromText("1 2 3\n"));
    int32_t fd = -1;
    ASSERT_EQ(OpenFileHandle(name.c_str(), false, &fd), nullptr);
    {
        // The inner block destroys the probe before the handle is read again, so the test also
        // covers its destructor: neither that nor Detect may close a handle the caller opened.
        UnknownFile probe;
        EXPECT_EQ(probe.Detect(fd, name.c_str()).kind, kKindText);
        EXPECT_FALSE(probe.IsOpen());
    }
    char first = 0;
    EXPECT_EQ(::read(fd, &first, 1), 1); // still open, at its start
    EXPECT_EQ(first, '1');
    ::close(fd);
}

TEST(FileKindGroups, MaskedByTheGroupBits) {
    // The number of the single image kind is dropped and 64 remains for the group. A kind outside
    // the groups, such as kKindAsyst, comes back unchanged.
    EXPECT_EQ(FileKindGroup(kKindImages + 2), 64);
    EXPECT_EQ(FileKindGroup(kKindUvText), 128);
    EXPECT_EQ(FileKindGroup(kKindAsyst), kKindAsyst);
}
