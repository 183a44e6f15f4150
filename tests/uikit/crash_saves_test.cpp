// Where a crash save goes: its places in order, each a name no other file has,
// and a place that does not take the whole file gives way to the next.
#include "uikit/settings/crash_saves.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CrashSavePlaces, BesideTheDocumentThenTheSettingsHomeAndTemporaryFolders) {
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const std::string root = top.path().toStdString();
    for (const char* folder : {"/p", "/s", "/h", "/t"})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + folder)));
    // A crash save of the same moment is there already beside the settings.
    QFile taken(QString::fromStdString(root + "/s/CrashSave-T.dpr"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();

    CrashSaveFolders folders;
    folders.settings = root + "/s/";
    folders.home = root + "/h";
    folders.temp = root + "/t/";
    struct Case {
        const char* name;
        std::string document, chosen;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> rest = {
        root + "/s/CrashSave-T-2.dpr", root + "/h/CrashSave-T.dpr", root + "/t/CrashSave-T.dpr"};
    const auto with = [&](std::vector<std::string> first) {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };
    const Case cases[] = {
        {"a named project", root + "/p/mess.dpr", "", with({root + "/p/mess~T.dpr"})},
        {"a name without extension", root + "/p/mess", "", with({root + "/p/mess~T.dpr"})},
        {"new work in a chosen folder", "", root + "/p", with({root + "/p/CrashSave-T.dpr"})},
        {"new work, no folder chosen", "", "", rest},
        // A chosen folder that is the settings folder is tried once.
        {"the settings folder chosen", "", root + "/s/", rest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrashSaveFolders f = folders;
        f.document = c.document;
        f.chosen = c.chosen;
        EXPECT_EQ(CrashSavePlaces(f, "T", "dpr"), c.expected);
    }
    // A home that is the temporary folder is tried once.
    CrashSaveFolders same = folders;
    same.temp = same.home;
    EXPECT_EQ(CrashSavePlaces(same, "T", "dgm"),
              (std::vector<std::string>{root + "/s/CrashSave-T.dgm", root + "/h/CrashSave-T.dgm"}));
}

// The first place that takes the whole file is the crash save's; where none
// does, the last failure is told.
TEST(WriteCrashSave, APlaceThatFailsGivesWayToTheNext) {
    std::vector<std::string> tried;
    const char* error = "unset";
    const std::string written = WriteCrashSave(
        {"voll", "gesperrt", "frei", "danach"},
        [&](const std::string& place) -> const char* {
            tried.push_back(place);
            return place == "frei" ? nullptr : "Fehler";
        },
        &error);
    EXPECT_EQ(written, "frei");
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(tried, (std::vector<std::string>{"voll", "gesperrt", "frei"}));

    const std::string none = WriteCrashSave(
        {"voll", "gesperrt"}, [](const std::string&) -> const char* { return "Disk voll"; },
        &error);
    EXPECT_TRUE(none.empty());
    EXPECT_STREQ(error, "Disk voll");
}

} // namespace
