// Tests of the path and file-name helpers and of the description-field helpers.
#include "datafiles/path_names.h"

#include "core/strings/new_str.h"
#include "datafiles/description_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// FileExtension looks for the dot in the last path part alone, while FindExtension takes the last
// dot of the whole path. For "C:\a.b\datei" the first gives "" and the second "b\datei". Both
// kinds of slash separate parts, even mixed in one path.
TEST(PathNames, ExtensionsAndNameParts) {
    const struct {
        const char* path;
        const char* fileExtension;
        const char* findExtension;
        const char* namePart;
    } cases[] = {
        {"C:\\a.b\\datei", "", "b\\datei", "datei"},
        {"/home/a.b/datei", "", "b/datei", "datei"},
        {"daten/mess.ung.XDF", "XDF", "XDF", "mess.ung.XDF"},
        {"mix\\ed/name.txt", "txt", "txt", "name.txt"},
        {"ordner\\", "", "", ""},
        {"ohne", "", "", "ohne"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(FileExtension(c.path), c.fileExtension) << c.path;
        EXPECT_STREQ(FindExtension(c.path), c.findExtension) << c.path;
        EXPECT_STREQ(FindFileNamePart(c.path), c.namePart) << c.path;
    }
    // The results point into the text, at its end when there is nothing.
    const char* path = "C:\\a.b\\datei";
    // This compares addresses, not text: a separate empty string would fail here.
    EXPECT_EQ(FileExtension(path), path + std::strlen(path));
    // Null is passed through as null, unlike a path without an extension.
    EXPECT_EQ(FileExtension(nullptr), nullptr);
    EXPECT_EQ(FindExtension(nullptr), nullptr);
    EXPECT_EQ(FindFileNamePart(nullptr), nullptr);
}

TEST(PathNames, ExtensionTestsIgnoreCase) {
    EXPECT_TRUE(HasExtension("a/b/Plot.DGM", "dgm"));
    // The dot belongs to the folder, so the name "plot" has no extension.
    EXPECT_FALSE(HasExtension("a.dgm/plot", "dgm"));
    EXPECT_FALSE(HasExtension(nullptr, "dgm"));
    // The list ends with a null pointer, which the search needs as its stop.
    const char* const list[] = {"xdf", "dpr", "dgm", nullptr};
    EXPECT_TRUE(HasExtensionIn("c:\\x\\projekt.DPR", list));
    EXPECT_FALSE(HasExtensionIn("c:\\x\\projekt.txt", list));
    // An empty entry in the list does not match a name without an extension.
    const char* const withEmpty[] = {"", nullptr};
    EXPECT_FALSE(HasExtensionIn("ohne", withEmpty));
}

TEST(PathNames, PlainNamesAndWindowsSpecialNames) {
    // Wildcards, an empty name and null are not plain names.
    EXPECT_FALSE(IsPlainFileName("*.xdf"));
    EXPECT_FALSE(IsPlainFileName("a?.xdf"));
    EXPECT_FALSE(IsPlainFileName(""));
    EXPECT_FALSE(IsPlainFileName(nullptr));
    EXPECT_TRUE(IsPlainFileName("messung.xdf"));
    // Device and pipe names mean nothing here.
    EXPECT_FALSE(IsDeviceName("LPT3: "));
    EXPECT_FALSE(IsDeviceName("com2"));
    EXPECT_FALSE(IsNamedPipe("\\\\srv\\pipe\\kanal"));
}

// The flag decides whether the directory keeps its last separator: "C:\daten" without it,
// "/tmp/x/" with it.
TEST(PathNames, SplitDirectory) {
    NewStr dir;
    EXPECT_STREQ(SplitDirectory("C:\\daten\\messung.xdf", dir, false), "messung.xdf");
    EXPECT_STREQ(dir.Text(), "C:\\daten");
    EXPECT_STREQ(SplitDirectory("/tmp/x/messung.xdf", dir, true), "messung.xdf");
    EXPECT_STREQ(dir.Text(), "/tmp/x/");
    // The same dir still holds "/tmp/x/" from the call before, so this checks that a path without
    // a folder clears it.
    EXPECT_STREQ(SplitDirectory("messung.xdf", dir, true), "messung.xdf");
    EXPECT_STREQ(dir.Text(), "");
    EXPECT_EQ(SplitDirectory(nullptr, dir, true), nullptr);
}

// The extension is added when the path has no dot. A dot in a folder name counts too, so
// "C:\daten.alt\messung" stays as it is. Device and pipe names are treated like other names.
TEST(PathNames, AddDefaultExt) {
    const struct {
        const char* name;
        const char* result;
    } cases[] = {
        {"messung", "messung.xdf"},
        {"messung.dat", "messung.dat"},
        {"C:\\daten.alt\\messung", "C:\\daten.alt\\messung"},
        {"COM1", "COM1.xdf"},
        {"//srv/pipe/kanal", "//srv/pipe/kanal.xdf"},
    };
    for (const auto& c : cases) {
        NewStr name;
        name.Assign(c.name);
        EXPECT_STREQ(AddDefaultExt(name, ".xdf"), c.result) << c.name;
    }
    NewStr name;
    name.Assign("messung");
    // Without a default extension the name stays unchanged; a name that was never assigned gives
    // null.
    EXPECT_STREQ(AddDefaultExt(name, nullptr), "messung");
    NewStr empty;
    EXPECT_EQ(AddDefaultExt(empty, ".xdf"), nullptr);
}

// 100 characters are cut to 79, which leaves room for the terminating zero. Null gives an empty
// field.
TEST(DescriptionFields, BoundedCopies) {
    char field[kDescriptionSize];
    CopyDescription(field, std::string(100, 'a').c_str());
    EXPECT_EQ(std::strlen(field), 79u);
    CopyDescription(field, nullptr);
    EXPECT_STREQ(field, "");
}

// The two dots count towards the limit: with 10, eight letters and ".." remain. The text has
// exactly 30 characters, so a limit of 30 leaves it whole.
TEST(DescriptionFields, CopyWithDots) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123";
    char buffer[32];
    CopyWithDots(buffer, text.c_str(), 10);
    EXPECT_STREQ(buffer, "abcdefgh..");
    CopyWithDots(buffer, text.c_str(), 30);
    EXPECT_STREQ(buffer, text.c_str());
}

} // namespace
