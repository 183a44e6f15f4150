// The registry stand-in: types, sizes, the read-only machine key and persistence.
#include "platform/qt/reg_key.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
    for (const std::string& name : mine.ValueNames())
        mine.DeleteValue(name);
    EXPECT_EQ(mine.SetValue("eins", "1"), ERROR_SUCCESS);
    {
        RegKey other(RegRoot::CurrentUser, "Software/Halvorn/Velquo/Names");
        EXPECT_EQ(other.SetValue("a/b%c", "2"), ERROR_SUCCESS);
    }
    std::vector<std::string> names = mine.ValueNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a/b%c", "eins"}));
    EXPECT_EQ(mine.DeleteValue("a/b%c"), ERROR_SUCCESS);
    EXPECT_EQ(mine.DeleteValue("fehlt"), ERROR_SUCCESS);
    RegKey fresh(RegRoot::CurrentUser, "Software\\Halvorn\\Velquo\\Names");
    EXPECT_EQ(fresh.ValueNames(), std::vector<std::string>{"eins"});
    std::string text;
    EXPECT_FALSE(fresh.QueryString("a/b%c", text));
}

} // namespace
