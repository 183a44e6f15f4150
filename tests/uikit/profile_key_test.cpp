// The settings store: text forms of numbers, lists and strings, numbered names,
// the working directory, sections from the main frame and persistence.
#include "uikit/settings/profile_key.h"

#include "platform/qt/app.h"
#include "platform/qt/window.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using namespace win;

// Reads the stored text as it stands, so the tests can see the quotes and separators that the
// writers add. The result of QueryString is dropped, so an empty return does not tell a missing
// value from one stored empty.
std::string Raw(const ProfileKey& key, const char* name) {
    std::string text;
    key.QueryString(name, text);
    return text;
}

// Has the one member the tests need for ReadWorkDir and ReadFileName to deliver a name. It copies
// the text, so the name stays valid after the call, and it ignores the second argument.
struct FakeFileData {
    std::string name;
    void SetName(const char* text, int) { name = text; }
};

TEST(ProfileKey, DoublesAreWrittenAsShortestSixDigitTexts) {
    ProfileKey key(kProfileRoot, "Diag2D", true);
    // One fraction, one whole number and one with nine digits. Six significant digits turn
    // 123456789 into 1.23457e+08, so reading it back gives 123457000 and not the number written.
    const double values[] = {0.1, 2, 123456789};
    EXPECT_TRUE(key.WriteDoubles("Scale", values, 3));
    EXPECT_EQ(Raw(key, "Scale"), "0.1,2,1.23457e+08");
    EXPECT_TRUE(key.WriteDouble("One", -1.5));
    EXPECT_EQ(Raw(key, "One"), "-1.5");
    EXPECT_DOUBLE_EQ(key.ReadDouble("One", 0), -1.5);
    EXPECT_DOUBLE_EQ(key.ReadDouble("Missing", 4.25), 4.25);
    // A count of 0 still writes the value, as an empty text, and reports success.
    EXPECT_TRUE(key.WriteDoubles("Empty", values, 0));
    EXPECT_EQ(Raw(key, "Empty"), "");
    double back[3] = {9, 9, 9};
    EXPECT_EQ(key.ReadDoubles("Scale", back, 3), 3);
    EXPECT_DOUBLE_EQ(back[2], 1.23457e+08);
}

TEST(ProfileKey, ListsKeepTheDefaultsOfValuesNotRead) {
    ProfileKey key(kProfileRoot, "Plot", true);
    key.SetValue("Pair", "3,4");
    double values[3] = {7, 8, 9};
    // The return value counts the numbers read. Only that many elements are overwritten, so the
    // third keeps its 9.
    EXPECT_EQ(key.ReadDoubles("Pair", values, 3), 2);
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[1], 4);
    EXPECT_EQ(values[2], 9);

    key.SetValue("Bad", "x,1");
    double keep[2] = {5, 6};
    // Reading ends at the first entry that is not a number, so the valid 1 behind "x" is not
    // reached and both elements stay.
    EXPECT_EQ(key.ReadDoubles("Bad", keep, 2), 0);
    EXPECT_EQ(keep[0], 5);
    EXPECT_EQ(keep[1], 6);

    // A value longer than the list buffer counts as missing.
    key.SetValue("Long", std::string(250, '1'));
    EXPECT_EQ(key.ReadDoubles("Long", keep, 2), 0);
    EXPECT_EQ(key.ReadDoubles("Nothing", keep, 2), 0);
}

TEST(ProfileKey, IntegersAreFourByteValues) {
    ProfileKey key(kProfileRoot, "Frame", true);
    EXPECT_TRUE(key.WriteInt("Left", -20));
    EXPECT_EQ(key.ReadInt("Left", 0), -20);
    EXPECT_EQ(key.ReadInt("Top", 33), 33);
    uint32_t type = 0;
    // The size goes in as the capacity of the buffer, so it must be set before the call. Here it
    // is the four bytes of v.
    uint32_t size = 4;
    int32_t v = 0;
    EXPECT_EQ(key.QueryValue("Left", &type, &v, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
}

TEST(ProfileKey, StringsWithEdgeBlanksAreStoredQuoted) {
    ProfileKey key(kProfileRoot, "Edit", true);
    EXPECT_TRUE(key.WriteString("Prefix", " a b"));
    EXPECT_EQ(Raw(key, "Prefix"), "\" a b\"");
    char buf[32];
    // The quotes belong to the text that comes back: this reader does not strip them, and the
    // default "d" is not used.
    EXPECT_TRUE(key.ReadString("Prefix", buf, sizeof buf, "d"));
    EXPECT_STREQ(buf, "\" a b\"");
    EXPECT_TRUE(key.WriteString("Plain", "Daten"));
    EXPECT_EQ(Raw(key, "Plain"), "Daten");
    // A tab at the end counts as an edge blank too, so this text is quoted like the one with a
    // leading space.
    EXPECT_TRUE(key.WriteString("Tail", "x\t"));
    EXPECT_EQ(Raw(key, "Tail"), "\"x\t\"");
    // The false result says that the default was used. Four bytes hold three characters and the
    // terminator, so "Vorgabe" becomes "Vor".
    EXPECT_FALSE(key.ReadString("Missing", buf, 4, "Vorgabe"));
    EXPECT_STREQ(buf, "Vor"); // bounded and terminated
    char small[4];
    EXPECT_FALSE(key.ReadString("Plain", small, sizeof small, "ab")); // too long for the buffer
    EXPECT_STREQ(small, "ab");
}

TEST(ProfileKey, NumberedValueNames) {
    ProfileKey key(kProfileRoot, "Links", true);
    // The number for the name comes before the value: 3 goes into the format, giving MRU3File, and
    // 12 is stored there. The plain read below proves the name.
    EXPECT_TRUE(key.WriteIntF("MRU%dFile", 3, 12));
    uint32_t v = 0;
    EXPECT_TRUE(key.QueryDword("MRU3File", v));
    EXPECT_EQ(v, 12u);
    EXPECT_EQ(key.ReadIntF("MRU%dFile", 3, 0), 12);
    EXPECT_TRUE(key.WriteStringF("SubRef%dName", 2, "b.ord"));
    char buf[16];
    EXPECT_TRUE(key.ReadStringF("SubRef%dName", 2, buf, sizeof buf, ""));
    EXPECT_STREQ(buf, "b.ord");
    const double d[] = {1.5};
    EXPECT_TRUE(key.WriteDoublesF("Val%ld", 7, d, 1));
    EXPECT_EQ(Raw(key, "Val7"), "1.5");
    // A format without exactly one integer conversion names nothing.
    EXPECT_EQ(ProfileKey::NumberedName("Bad%s", 1), "");
    EXPECT_EQ(ProfileKey::NumberedName("%d%d", 1), "");
    // A doubled percent sign is a literal one and does not count as a conversion, so %d remains
    // the only one.
    EXPECT_EQ(ProfileKey::NumberedName("100%% %d", 4), "100% 4");
    // The format yields an empty name, and the write then fails instead of storing a nameless
    // value.
    EXPECT_FALSE(key.WriteIntF("Bad%s", 1, 1));
}

TEST(ProfileKey, WorkingDirectoryFallsBackToTheRecentOne) {
    ProfileKey key(kProfileRoot, "Fit", true);
    FakeFileData data;
    key.SetValue("RcntDir", "/daten/neu");
    // RcntDir is already set, yet "-" switches the directory off altogether. Only an empty WorkDir
    // falls back to RcntDir, and any other text, such as "/fest" below, wins over it.
    key.SetValue("WorkDir", "-");
    EXPECT_FALSE(key.ReadWorkDir(data));
    key.SetValue("WorkDir", "");
    EXPECT_TRUE(key.ReadWorkDir(data));
    EXPECT_EQ(data.name, "/daten/neu");
    key.SetValue("WorkDir", "/fest");
    EXPECT_TRUE(key.ReadWorkDir(data));
    EXPECT_EQ(data.name, "/fest");
    EXPECT_TRUE(key.WriteRecentDir(" /mit blank"));
    EXPECT_EQ(Raw(key, "RcntDir"), "\" /mit blank\"");
    EXPECT_TRUE(key.WriteRecentDir(nullptr));
    EXPECT_FALSE(Raw(key, "RcntDir").empty());
    FakeFileData file;
    EXPECT_FALSE(key.ReadFileName("NoFile", file));
    key.SetValue("LastFile", "a.xdf");
    EXPECT_TRUE(key.ReadFileName("LastFile", file));
    EXPECT_EQ(file.name, "a.xdf");
}

TEST(ProfileKey, MachineSectionIsReadOnly) {
    // The last constructor argument decides about writing. With false both writers report failure,
    // and ReadInt gives its default 5.
    ProfileKey machine(kProfileRoot, "Client", false);
    EXPECT_FALSE(machine.WriteInt("X", 1));
    EXPECT_FALSE(machine.WriteString("S", "t"));
    EXPECT_EQ(machine.ReadInt("X", 5), 5);
}

// The main frame hands out sections; the caller owns the key.
class Frame : public Window {
public:
    Frame() { Attr().style = 0; }
    VQ_DECLARE_RESPONSE_TABLE(Frame);
    // The message carries the section name as a pointer in l, and w equal to 3 asks for a key that
    // cannot be written. The new key travels back as a number, so whoever receives it has to
    // delete it.
    LRESULT EvGetKey(WPARAM w, LPARAM l) {
        return reinterpret_cast<LRESULT>(
            new ProfileKey(kProfileRoot, reinterpret_cast<const char*>(l), w != 3));
    }
};
VQ_DEFINE_RESPONSE_TABLE(Frame, Window, OnMessage<&Frame::EvGetKey>(WM_PROFILEKEY))

TEST(ProfileKey, SectionsComeFromTheMainFrame) {
    EXPECT_EQ(GetProfileKey(nullptr, "Cmd", nullptr), nullptr);
    Frame frame;
    ASSERT_TRUE(frame.Create());
    App::Instance().SetMainWindow(&frame);
    // The handler allocates the key with new, so the smart pointer takes it over here. The name
    // format is not part of the message handled above, yet the key knows it afterwards.
    std::unique_ptr<ProfileKey> key(GetProfileKey(nullptr, "Cmd", "InfoFName%d"));
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->NameFormat(), "InfoFName%d");
    EXPECT_NE(key->FileName().find("Velquo.ini"), std::string::npos);
    // Cleared while the frame still exists, so the application never points to a destroyed window.
    // It also forces the next call to turn to the window that asks.
    App::Instance().SetMainWindow(nullptr);
    // Without a main frame the asking window itself may answer.
    std::unique_ptr<ProfileKey> own(GetProfileKey(&frame, "Cmd", nullptr));
    EXPECT_NE(own, nullptr);
}

TEST(ProfileKey, OldSettingsFilePath) {
    std::unique_ptr<char[]> holder;
    EXPECT_EQ(WindowsDirPath(holder, ""), nullptr);
    // A path with a directory passes through unchanged, while the bare name below gets a directory
    // in front. An empty name or one of 300 characters gives null, not a shortened path.
    EXPECT_STREQ(WindowsDirPath(holder, "C:\\x.ini"), "C:\\x.ini");
    const char* p = WindowsDirPath(holder, "velquo.ini");
    ASSERT_NE(p, nullptr);
    EXPECT_NE(std::string(p).find("/velquo.ini"), std::string::npos);
    EXPECT_EQ(WindowsDirPath(holder, std::string(300, 'a').c_str()), nullptr);
}

// Writes in this process and reads in a second run of this test program that
// shares the settings folder.
TEST(ProfileKey, ValuesSurviveARestartOfTheProgram) {
    // The variable marks the second run, which only reads and returns. Without this branch the
    // child would start a child of its own.
    if (qEnvironmentVariableIsSet("VELQUO_SECOND_RUN")) {
        ProfileKey key(kProfileRoot, "Persist", true);
        EXPECT_EQ(key.ReadInt("Count", 0), 17);
        EXPECT_EQ(Raw(key, "Scale"), "0.1,2,1.23457e+08");
        return;
    }
    {
        // The inner block destroys the key before the second process starts, so nothing depends on
        // a key that is still open here.
        ProfileKey key(kProfileRoot, "Persist", true);
        key.WriteInt("Count", 17);
        const double values[] = {0.1, 2, 123456789};
        key.WriteDoubles("Scale", values, 3);
    }
    QProcess second;
    // Starts from the full environment of this run, because the child needs the same variables to
    // find the same settings folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELQUO_SECOND_RUN", "1");
    second.setProcessEnvironment(env);
    // The filter limits the child to this one test, so the rest of the program is not run a second
    // time.
    second.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=ProfileKey.ValuesSurviveARestartOfTheProgram"});
    ASSERT_TRUE(second.waitForFinished(30000));
    // The test program exits with 0 only if its checks passed, so a failed check in the child
    // fails here, with its output as the message.
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardOutput().toStdString();
}

// A text of any length is read whole (a path deeper than 260 characters), and
// a missing one leaves the caller's text.
TEST(ProfileKey, StringsOfAnyLengthAreReadWhole) {
    ProfileKey key(kProfileRoot, "LongTexts", true);
    // 3 + 150 + 1 + 150 + 6 = 310 characters.
    const std::string path = "/h/" + std::string(150, 'a') + "/" + std::string(150, 'b') + "/p.dpr";
    ASSERT_TRUE(key.WriteString("Datei", path.c_str()));
    std::string read;
    EXPECT_TRUE(key.ReadString("Datei", read));
    EXPECT_EQ(read, path);
    std::string kept = "bleibt";
    EXPECT_FALSE(key.ReadString("Fehlt", kept));
    EXPECT_EQ(kept, "bleibt");
    // The same long path also goes through WorkDir and ReadFileName, so a fixed buffer in either
    // of them would show up here.
    ASSERT_TRUE(key.WriteString("WorkDir", path.c_str()));
    std::string dir;
    EXPECT_TRUE(key.WorkDir(dir));
    EXPECT_EQ(dir, path);
    FakeFileData data;
    EXPECT_TRUE(key.ReadFileName("Datei", data));
    EXPECT_EQ(data.name, path);
}

} // namespace
