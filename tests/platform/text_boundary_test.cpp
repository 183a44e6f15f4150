// Program text (Windows-1252) against QString and the file system's UTF-8 paths.
#include "platform/files/native_path.h"
#include "platform/qt/qtext.h"
#include "platform/text/codepage.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <string>

namespace {

std::string AllBytes() {
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

TEST(TextBoundary, EveryByteRoundTripsThroughQString) {
    const std::string bytes = AllBytes();
    const QString q = win::ToQString(bytes);
    ASSERT_EQ(q.size(), 255);
    EXPECT_EQ(win::FromQString(q), bytes);
}

TEST(TextBoundary, EveryByteRoundTripsThroughUtf8) {
    const std::string bytes = AllBytes();
    EXPECT_EQ(win::Utf8ToCp1252(win::Cp1252ToUtf8(bytes)), bytes);
}

TEST(TextBoundary, HighControlRangeMapsToWindowsCharacters) {
    struct Case {
        unsigned char byte;
        char16_t unicode;
    };
    const Case cases[] = {
        {0x80, u'€'}, {0x84, u'„'},   {0x93, u'“'},   {0x96, u'–'}, {0x97, u'—'}, {0x8A, u'Š'},
        {0x9F, u'Ÿ'}, {0x81, 0x0081}, {0x9D, 0x009D}, {0xFC, u'ü'}, {0xDF, u'ß'}, {0xA0, 0x00A0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win::Cp1252ToUnicode(c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(win::UnicodeToCp1252(c.unicode), c.byte) << int(c.byte);
    }
}

TEST(TextBoundary, SourceLiteralsAreCompiledToWindows1252) {
    // The sources are UTF-8; the compiler turns narrow literals into CP1252 bytes.
    const std::string text = "Ungültiger Array-Index";
    EXPECT_EQ(text.size(), 22u);
    EXPECT_EQ(static_cast<unsigned char>(text[3]), 0xFC);
    EXPECT_EQ(static_cast<unsigned char>(std::string("€")[0]), 0x80);
}

TEST(TextBoundary, ProgramTextShowsCorrectlyInAWidget) {
    const std::string message = "Ungültiger Array-Index: 5 €";
    QLabel label;
    label.setText(win::ToQString(message));
    EXPECT_EQ(label.text(), QString::fromUtf16(u"Ungültiger Array-Index: 5 €"));
    EXPECT_EQ(win::FromQString(label.text()), message);
}

TEST(TextBoundary, CharactersOutsideTheCodePageBecomeTheFallback) {
    EXPECT_EQ(win::FromQString(QString::fromUtf16(u"a\u03A9b")), "a?b");
    EXPECT_EQ(win::Utf8ToCp1252("a\xFF"
                                "b"),
              "a?b");                            // invalid lead byte
    EXPECT_EQ(win::Utf8ToCp1252("a\xC3"), "a?"); // truncated sequence
    EXPECT_EQ(win::ToQString(static_cast<const char*>(nullptr)), QString());
}

TEST(PathBoundary, ProgramPathsBecomeUtf8WithSlashes) {
    EXPECT_EQ(win::PathToNative("C:\\Daten\\Größe.xdf"), "C:/Daten/Gr\xC3\xB6\xC3\x9F"
                                                         "e.xdf");
    EXPECT_EQ(win::PathFromNative("/tmp/Gr\xC3\xB6\xC3\x9F"
                                  "e"),
              "/tmp/Größe");
}

// Names that another program wrote in a single-byte form (Latin-1 "länge",
// not UTF-8) keep their bytes in the program path and are found under them:
// the whole path, or a file of that name in a folder named in UTF-8. A name
// that is not there yet becomes UTF-8 as ever.
TEST(PathBoundary, SingleByteNamesAreFoundUnderTheirBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    ASSERT_EQ(::mkdir((root + "/Gr\xC3\xB6\xC3\x9F"
                              "e")
                          .c_str(),
                      0700),
              0);
    const struct {
        std::string native;
        std::string program;
    } cases[] = {
        {root + "/l\xE4nge.dcm", win::PathFromNative(root) + "/l\xE4nge.dcm"},
        {root + "/Gr\xC3\xB6\xC3\x9F"
                "e/\xDC"
                "ber.txt",
         win::PathFromNative(root) + "/Gr\xF6\xDF"
                                     "e/\xDC"
                                     "ber.txt"},
    };
    for (const auto& c : cases) {
        const int fd = ::open(c.native.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << c.native;
        ::close(fd);
        EXPECT_EQ(win::PathFromNative(c.native), c.program);
        EXPECT_EQ(win::PathToNative(c.program), c.native);
        EXPECT_TRUE(win::StatFile(c.program).exists);
    }
    EXPECT_EQ(win::PathToNative(win::PathFromNative(root) + "/neu\xE4.txt"),
              root + "/neu\xC3\xA4.txt");
}

// Absolute are names from the root and Windows drive paths of older files;
// a colon, bar or doubled separator further on leaves a name relative.
TEST(PathBoundary, AbsoluteNamesAreThoseFromTheRootOrADrive) {
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"/home/u/out/a.fits", true},
        {"\\daten\\a.xdf", true},
        {"C:\\Messungen\\a.xdf", true},
        {"d:/bilder/b.fits", true},
        {"a.fits", false},
        {"out/a.fits", false},
        {"D:daten.txt", false},
        {"a|b", false},
        {"x//y", false},
        {"1:/a", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win::IsAbsolutePath(c.path), c.absolute) << c.path;
}

TEST(PathBoundary, FullPathsResolveRelativeNamesAgainstTheWorkingFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string base = dir.path().toStdString();
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(base.c_str()), 0);
    EXPECT_EQ(win::FullPath("a.xdf"), base + "/a.xdf");
    EXPECT_EQ(win::FullPath("sub/../b\\c.xdf"), base + "/b/c.xdf");
    EXPECT_EQ(win::FullPath("/x/./y//z.fits"), "/x/y/z.fits");
    // A drive path has nothing here to be resolved against and stays.
    EXPECT_EQ(win::FullPath("C:\\Alt\\d.xdf"), "C:\\Alt\\d.xdf");
    ASSERT_EQ(::chdir(old), 0);
}

TEST(PathBoundary, FilesWithUmlautsAreCreatedFoundAndRemoved) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = win::FromQString(dir.path());
    const std::string path = folder + "\\Messung €1.xdf";

    const int fd = win::OpenFile(path, O_CREAT | O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);

    // The file system sees the UTF-8 name.
    EXPECT_TRUE(QFile::exists(dir.path() + QString::fromUtf16(u"/Messung €1.xdf")));
    const win::FileStat st = win::StatFile(path);
    EXPECT_TRUE(st.exists);
    EXPECT_FALSE(st.isDirectory);
    EXPECT_EQ(st.size, 3);

    const auto names = win::ListDirectory(folder);
    EXPECT_NE(std::find(names.begin(), names.end(), "Messung €1.xdf"), names.end());

    const std::string renamed = folder + "/Größe.xdf";
    EXPECT_EQ(win::RenameFile(path, renamed), 0);
    EXPECT_FALSE(win::StatFile(path).exists);
    EXPECT_EQ(win::RemoveFile(renamed), 0);
    EXPECT_FALSE(win::StatFile(renamed).exists);
    EXPECT_EQ(win::RemoveFile(renamed), -1);
}

// Only files, folders and the devices that never block are opened: a named
// pipe nobody writes (or reads) and a socket are refused at once with ENXIO,
// and nothing takes their place when a save is begun on their name.
TEST(PathBoundary, PipesSocketsAndDevicesAreNotOpenedAsFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = win::FromQString(dir.path());
    const std::string fifo = folder + "/rohr", socketPath = folder + "/dose";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const struct {
        std::string path;
        int flags;
        bool opens;
    } cases[] = {
        {folder + "/neu.txt", O_CREAT | O_WRONLY, true},
        {folder, O_RDONLY, true},
        {"/dev/null", O_WRONLY, true},
        {"/dev/full", O_WRONLY, true},
        // Read, the devices never end or hold nothing.
        {"/dev/null", O_RDONLY, false},
        {"/dev/zero", O_RDONLY, false},
        {"/dev/full", O_RDWR, false},
        {fifo, O_RDONLY, false},
        {fifo, O_WRONLY, false},
        {fifo, O_RDWR | O_CREAT, false},
        {socketPath, O_RDONLY, false},
    };
    for (const auto& c : cases) {
        errno = 0;
        const int fd = win::OpenFile(c.path, c.flags);
        EXPECT_EQ(fd >= 0, c.opens) << c.path << " " << c.flags;
        if (fd >= 0) {
            // The descriptor blocks again as asked.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            ::close(fd);
        } else {
            EXPECT_EQ(errno, ENXIO) << c.path;
        }
        EXPECT_EQ(win::CheckFileKind(c.path, (c.flags & O_ACCMODE) == O_WRONLY) == 0, c.opens)
            << c.path;
    }
    std::string temp;
    errno = 0;
    EXPECT_EQ(win::CreateTempBeside(fifo, temp), -1);
    EXPECT_EQ(errno, ENXIO);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::close(server);
}

// What killed saves left in a folder goes, whatever target it was for; files
// of running processes, names that only look alike and other files stay.
TEST(PathBoundary, StaleTemporaryFilesOfAFolderGo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = win::FromQString(dir.path());
    const std::string own = std::to_string(::getpid());
    // 99999999 is above any process id the system hands out.
    const struct {
        const char* name;
        bool stays;
    } cases[] = {
        {"bild_3.tif.~99999999-a1B2c3.tmp", false},
        {"daten.xdf.~99999999-4-0.tmp", false},
        {"x.~y.~99999999-z.tmp", false},
        {"bild_3.tif.~notiz.tmp", true},
        {"bild_3.tif.~99999999-a1B2c3.tmp.bak", true},
        {"bild_3.tif.~99999999.tmp", true},
        {".~99999999-a.tmp", true},
        {"bild_3.tif", true},
    };
    for (const auto& c : cases) {
        const int fd = win::OpenFile(folder + "/" + c.name, O_CREAT | O_WRONLY);
        ASSERT_GE(fd, 0) << c.name;
        ::close(fd);
    }
    const std::string running = "bild_5.tif.~" + own + "-x9Y8z7.tmp";
    ::close(win::OpenFile(folder + "/" + running, O_CREAT | O_WRONLY));
    EXPECT_EQ(win::RemoveStaleTemps(folder + "/anderes.tif"), 3);
    for (const auto& c : cases)
        EXPECT_EQ(win::StatFile(folder + "/" + c.name).exists, c.stays) << c.name;
    EXPECT_TRUE(win::StatFile(folder + "/" + running).exists);
}

} // namespace
