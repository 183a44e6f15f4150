// Where a crash save goes: its places in order, each a name no other file has,
// and a place that does not take the whole file gives way to the next.
#include "uikit/settings/crash_saves.h"

#include "platform/qt/message_box.h"
#include "uikit/settings/profile_key.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

// Thousands of crash saves gathered (a program that crashed at every end for
// months): the start's box names the first twenty by their files and counts
// the rest, so that it stays within the screen; every noted save is removed.
TEST(NameCrashSaves, ManySavesAreNamedByTheFirstFilesAndCounted) {
    const auto open = [] {
        return std::make_unique<ProfileKey>(kProfileRoot, "CrashSavesMany", true);
    };
    {
        // Written at once into the settings file, as thousands of ends noted them.
        QSettings file(QSettings::IniFormat, QSettings::UserScope, "Halvorn", "Velquo");
        file.beginGroup("CrashSavesMany");
        for (int i = 0; i < 4000; ++i)
            file.setValue(QString("2026-12-17_10-00-00_%1").arg(10000 + i),
                          QString("sz:/tmp/CrashSave-%1.dpr").arg(10000 + i));
    }
    // The start names them; the boxes shown are kept and answered with OK.
    std::vector<win::MessageBoxRequest> boxes;
    const auto start = [&] {
        win::SetMessageBoxHook([&boxes](const win::MessageBoxRequest& box) {
            boxes.push_back(box);
            return win::IDOK;
        });
        NameCrashSaves(open, nullptr, "Projekt gesichert");
        win::SetMessageBoxHook(nullptr);
    };
    start();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& text = boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "Projekt gesichert");
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 25) << text;
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(text.find("/tmp/CrashSave-" + std::to_string(10000 + i) + ".dpr"),
                  std::string::npos)
            << i;
    EXPECT_EQ(text.find("/tmp/CrashSave-10020.dpr"), std::string::npos);
    EXPECT_NE(text.find("\n… und 3980 weitere"), std::string::npos) << text;
    EXPECT_TRUE(open()->ValueNames().empty());

    // A few are all named, without a count.
    open()->WriteString("2026-12-18_09-00-00_1", "/tmp/CrashSave-eins.dpr");
    open()->WriteString("2026-12-18_09-00-00_2", "/tmp/CrashSave-zwei.dpr");
    start();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].text.find("/tmp/CrashSave-eins.dpr\n/tmp/CrashSave-zwei.dpr"),
              std::string::npos)
        << boxes[1].text;
    EXPECT_EQ(boxes[1].text.find("weitere"), std::string::npos) << boxes[1].text;
}

} // namespace
