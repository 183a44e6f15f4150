// The registry stand-in: types, sizes, the read-only machine key and persistence.
#include "platform/qt/reg_key.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace win;

TEST(RegKey, ValuesKeepTheirTypes) {
    RegKey key(RegRoot::CurrentUser, "Software\\Halvorn\\Velquo\\RegTest");
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(key.SetValue("Count", 42u), ERROR_SUCCESS);
    EXPECT_EQ(key.SetValue("Name", "Größe"), ERROR_SUCCESS);
    const unsigned char blob[3] = {0, 0xFF, 7};
    EXPECT_EQ(key.SetValue("Blob", REG_BINARY, blob, 3), ERROR_SUCCESS);
    EXPECT_EQ(key.SetValue("a/b\\c", "sep"), ERROR_SUCCESS);

    RegKey again(RegRoot::CurrentUser, "Software/Halvorn/Velquo/RegTest");
    uint32_t type = 0, size = 4, value = 0;
    EXPECT_EQ(again.QueryValue("Count", &type, &value, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 42u);
    char text[16];
    size = sizeof text;
    EXPECT_EQ(again.QueryValue("Name", &type, text, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(text, "Größe");
    unsigned char back[3];
    size = 3;
    EXPECT_EQ(again.QueryValue("Blob", &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(std::memcmp(back, blob, 3), 0);
    std::string s;
    EXPECT_TRUE(again.QueryString("a/b\\c", s));
    EXPECT_EQ(s, "sep");
}

TEST(RegKey, MissingValuesAndSmallBuffers) {
    RegKey key(RegRoot::CurrentUser, "Software\\Halvorn\\Velquo\\RegTest2");
    uint32_t type = 0, size = 4;
    char buf[4];
    EXPECT_EQ(key.QueryValue("nope", &type, buf, &size), ERROR_FILE_NOT_FOUND);
    key.SetValue("Long", "abcdef");
    size = 4;
    EXPECT_EQ(key.QueryValue("Long", &type, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);
    size = 0;
    EXPECT_EQ(key.QueryValue("Long", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
}

TEST(RegKey, LocalMachineIsReadOnly) {
    RegKey machine(RegRoot::LocalMachine, "Software\\Halvorn\\Velquo\\Frame");
    ASSERT_TRUE(machine.IsOpen());
    EXPECT_TRUE(machine.IsReadOnly());
    EXPECT_EQ(machine.SetValue("X", 1u), ERROR_ACCESS_DENIED);
    uint32_t v = 0;
    EXPECT_FALSE(machine.QueryDword("X", v));
}

TEST(RegKey, ValuesReachAFreshReaderOfTheFile) {
    std::string file;
    {
        RegKey key(RegRoot::CurrentUser, "Software\\Halvorn\\Velquo\\Persist");
        key.SetValue("Width", 640u);
        file = key.FileName();
    }
    // The test settings folder, never the user's own.
    EXPECT_NE(file.find(qgetenv("VELQUO_TEST_SETTINGS_DIR").toStdString()), std::string::npos);
    QSettings fresh(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(fresh.value("Persist/Width").toString(), QStringLiteral("dword:640"));
}

// The names of a key's values include those another program (here: another
// key object on the same file) wrote since; a deleted value is gone for every
// reader, and deleting a missing one succeeds.
TEST(RegKey, ValueNamesSeeOtherWritersAndDeletedValuesGo) {
    RegKey mine(RegRoot::CurrentUser, "Software\\Halvorn\\Velquo\\Names");
    mine.DeleteValues(mine.ValueNames());
    EXPECT_EQ(mine.SetValue("eins", "1"), ERROR_SUCCESS);
    {
        RegKey other(RegRoot::CurrentUser, "Software/Halvorn/Velquo/Names");
        EXPECT_EQ(other.SetValue("a/b%c", "2"), ERROR_SUCCESS);
    }
    std::vector<std::string> names = mine.ValueNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a/b%c", "eins"}));
    EXPECT_EQ(mine.DeleteValues({"a/b%c"}), ERROR_SUCCESS);
    EXPECT_EQ(mine.DeleteValues({"fehlt"}), ERROR_SUCCESS);
    RegKey fresh(RegRoot::CurrentUser, "Software\\Halvorn\\Velquo\\Names");
    EXPECT_EQ(fresh.ValueNames(), std::vector<std::string>{"eins"});
    std::string text;
    EXPECT_FALSE(fresh.QueryString("a/b%c", text));
}

// Many values go with one write of the key's file: the others stay, every
// reader sees them gone, and a name not there is no failure.
TEST(RegKey, ManyValuesGoAtOnce) {
    RegKey key(RegRoot::CurrentUser, "Software\\Halvorn\\Velquo\\Batch");
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) {
        names.push_back("v" + std::to_string(i));
        ASSERT_EQ(key.SetValue(names.back(), "x"), ERROR_SUCCESS);
    }
    ASSERT_EQ(key.SetValue("bleibt", "1"), ERROR_SUCCESS);
    names.push_back("fehlt");
    EXPECT_EQ(key.DeleteValues(names), ERROR_SUCCESS);
    RegKey fresh(RegRoot::CurrentUser, "Software\\Halvorn\\Velquo\\Batch");
    EXPECT_EQ(fresh.ValueNames(), std::vector<std::string>{"bleibt"});
}

// A settings folder that takes no new file (its permissions taken, as an
// immutable one) while its settings file may still be written: values are
// written into the file in place and reach a fresh reader.
TEST(RegKey, AFolderThatTakesNoNewFileIsWrittenInPlace) {
    std::string file;
    {
        RegKey key(RegRoot::CurrentUser, "Software\\Halvorn\\Velquo\\InPlace");
        ASSERT_EQ(key.SetValue("Erst", "1"), ERROR_SUCCESS);
        file = key.FileName();
    }
    const QString folder = QFileInfo(QString::fromStdString(file)).absolutePath();
    // Root writes into any folder that is not immutable.
    const bool root = ::geteuid() == 0;
    const QFile::Permissions before = QFile::permissions(folder);
    if (root) {
        if (QProcess::execute("chattr", {"+i", folder}) != 0)
            GTEST_SKIP() << "this file system makes no folder immutable";
    } else {
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    int32_t written = 0;
    {
        RegKey key(RegRoot::CurrentUser, "Software\\Halvorn\\Velquo\\InPlace");
        written = key.SetValue("Dann", "2");
    }
    if (root)
        QProcess::execute("chattr", {"-i", folder});
    else
        QFile::setPermissions(folder, before);
    EXPECT_EQ(written, ERROR_SUCCESS);
    QSettings fresh(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(fresh.value("InPlace/Dann").toString(), QStringLiteral("sz:2"));
}

} // namespace
