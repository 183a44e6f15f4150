// Tests of DataFile: opening by mode, exact reads and writes with their error
// codes, replacing a file safely, and handing descriptors over.
#include "datafiles/data_file.h"

#include "datafiles/compression_settings.h"
#include "datafiles/file_errors.h"
#include "datafiles/file_handles.h"
#include "support/failing_media.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class DataFileTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string Name(const char* file) const { return folder.File(file); }
    static std::vector<uint8_t> Bytes(const char* text) { return {text, text + std::strlen(text)}; }
};

TEST_F(DataFileTest, ModeZeroCreatesOnlyNewFiles) {
    const std::string name = Name("neu.dat");
    DataFile file;
    ASSERT_EQ(file.OpenWrite(name.c_str(), 0), nullptr);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.WriteRawCode("abc", 3), 0);
    EXPECT_EQ(file.Close(false), nullptr);
    EXPECT_FALSE(file.IsOpen());

    EXPECT_STREQ(file.OpenWrite(name.c_str(), 0), "Zieldatei existiert schon");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadWholeFile(name), Bytes("abc"));
}

TEST_F(DataFileTest, ModeOneReplacesTheFileWhenItIsClosed) {
    const std::string name = Name("alt.dat");
    WriteWholeFile(name, Bytes("alter Inhalt"));
    DataFile file;
    ASSERT_EQ(file.OpenWrite(name.c_str(), 1), nullptr);
    EXPECT_EQ(file.WriteRawCode("neu", 3), 0);
    // Until the new file is complete the old one is still there.
    EXPECT_EQ(ReadWholeFile(name), Bytes("alter Inhalt"));
    EXPECT_EQ(file.Close(false), nullptr);
    EXPECT_EQ(ReadWholeFile(name), Bytes("neu"));
    EXPECT_EQ(folder.Names().size(), 1u);
}

TEST_F(DataFileTest, AFailedReplacementKeepsTheOldFile) {
    const std::string name = Name("alt.dat");
    WriteWholeFile(name, Bytes("alter Inhalt"));
    DataFile file;
    ASSERT_EQ(file.OpenWrite(name.c_str(), 1), nullptr);
    ::close(file.Handle()); // the medium goes away under the writer
    EXPECT_STREQ(file.WriteRaw("neu", 3), "Ungültiges Datei-Handle");
    EXPECT_NE(file.Close(false), nullptr);
    EXPECT_EQ(ReadWholeFile(name), Bytes("alter Inhalt"));
    EXPECT_EQ(folder.Names().size(), 1u); // no temporary file left behind
}

// A new file in mode 1 appears only when it is complete; one whose write failed
// never appears, and closing it reports the failure.
TEST_F(DataFileTest, ModeOneCreatesTheFileOnlyWhenItIsComplete) {
    const std::string name = Name("neu.dat");
    DataFile file;
    ASSERT_EQ(file.OpenWrite(name.c_str(), 1), nullptr);
    EXPECT_EQ(file.WriteRawCode("neu", 3), 0);
    EXPECT_FALSE(FileExists(name.c_str()));
    EXPECT_EQ(file.Close(false), nullptr);
    EXPECT_EQ(ReadWholeFile(name), Bytes("neu"));

    const std::string other = Name("nie.dat");
    const std::string report = RunWithFileSizeLimit(1000, [&] {
        DataFile big;
        if (const char* error = big.OpenWrite(other.c_str(), 1)) return std::string(error);
        std::string text(5000, 'x');
        const char* writeError = big.WriteRaw(text.data(), static_cast<uint32_t>(text.size()));
        const char* closeError = big.Close(false);
        return std::string(writeError ? writeError : "-") + "|" + (closeError ? closeError : "-");
    });
    EXPECT_EQ(report, "Diskette/Platte voll|Diskette/Platte voll");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"neu.dat"});
}

// The replacement keeps the permissions of the file it replaces.
// Another program renames its own save over the name while a replacement is
// written: the close asks, and "no" keeps that file (the close answers the
// empty text) while "yes" replaces it and keeps it as the backup. A file
// nobody changed is replaced without a question.
TEST_F(DataFileTest, AGuardedReplacementAsksWhenTheFileWasReplacedMeanwhile) {
    const std::string name = Name("projekt.dpr"), backup = Name("projekt.dp~");
    const struct {
        bool changed;
        bool answer;
        const char* file;
        const char* kept;
        int asked;
    } cases[] = {
        {false, false, "eigenes", "", 0},
        {true, false, "fremdes", "", 1},
        {true, true, "eigenes", "fremdes", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changed ? (c.answer ? "ja" : "nein") : "unverändert");
        ::unlink(backup.c_str());
        WriteWholeFile(name, Bytes("altes"));
        DataFile file;
        ASSERT_EQ(file.OpenWrite(name.c_str(), 1), nullptr);
        int asked = 0;
        file.GuardReplacement(backup, [&] {
            ++asked;
            return c.answer;
        });
        ASSERT_EQ(file.WriteRawCode("eigenes", 7), 0);
        if (c.changed) {
            const std::string other = Name("fremd.tmp");
            WriteWholeFile(other, Bytes("fremdes"));
            ASSERT_EQ(::rename(other.c_str(), name.c_str()), 0);
        }
        const char* error = file.Close(false);
        EXPECT_EQ(asked, c.asked);
        if (c.changed && !c.answer)
            EXPECT_STREQ(error, "");
        else
            EXPECT_EQ(error, nullptr);
        EXPECT_EQ(ReadWholeFile(name), Bytes(c.file));
        EXPECT_EQ(ReadWholeFile(backup), Bytes(c.kept));
        // No temporary file is left beside it.
        for (const std::string& left : folder.Names())
            EXPECT_EQ(left.find(".tmp"), std::string::npos) << left;
    }
}

TEST_F(DataFileTest, ModeOneKeepsThePermissions) {
    const std::string name = Name("privat.dat");
    WriteWholeFile(name, Bytes("alt"));
    ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
    DataFile file;
    ASSERT_EQ(file.OpenWrite(name.c_str(), 1), nullptr);
    EXPECT_EQ(file.WriteRawCode("neu", 3), 0);
    EXPECT_EQ(file.Close(false), nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadWholeFile(name), Bytes("neu"));
}

// A named pipe is refused before it is opened: nobody reads it, and an open
// would wait for a reader for ever. Nothing takes its place.
TEST_F(DataFileTest, APipeIsRefusedAndNotReplaced) {
    const std::string name = Name("rohr");
    ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    for (int32_t mode : {1, 2, 3}) {
        DataFile file;
        EXPECT_STREQ(file.OpenWrite(name.c_str(), mode), FileErrorText(kFileNotRegular)) << mode;
        EXPECT_FALSE(file.IsOpen());
    }
    DataFile reader;
    EXPECT_STREQ(reader.OpenRead(name.c_str(), false), FileErrorText(kFileNotRegular));
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(folder.Names().size(), 1u);
}

// Two writers that append to one file take turns: the second waits for the
// first one's close and then finds the end the first one made.
TEST_F(DataFileTest, AppendersTakeTurns) {
    const std::string name = Name("log.dat");
    WriteWholeFile(name, Bytes("a"));
    DataFile first;
    ASSERT_EQ(first.OpenWrite(name.c_str(), 2), nullptr);
    // The lock belongs to the open file, so a second opening in this process
    // waits as another program's does.
    bool ok = false;
    std::thread second([&] {
        DataFile later;
        ok = later.OpenWrite(name.c_str(), 3) == nullptr && later.WriteRawCode("c", 1) == 0 &&
             later.Close(false) == nullptr;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(first.WriteRawCode("b", 1), 0);
    EXPECT_EQ(first.Close(false), nullptr);
    second.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadWholeFile(name), Bytes("abc"));
}

// A backup is a second name of the file; across file systems, where no link can
// be made, a copy of it.
TEST_F(DataFileTest, AKeptCopyIsALinkOrACopy) {
    const std::string name = Name("werte.dat");
    WriteWholeFile(name, Bytes("Werte"));
    ASSERT_TRUE(KeepCopyOfFile(name.c_str(), Name("werte.bak").c_str()));
    EXPECT_EQ(ReadWholeFile(Name("werte.bak")), Bytes("Werte"));
    EXPECT_FALSE(KeepCopyOfFile(name.c_str(), Name("werte.bak").c_str())); // never over a file
    EXPECT_FALSE(KeepCopyOfFile(Name("fehlt.dat").c_str(), Name("fehlt.bak").c_str()));

    const std::string mountPoint = Name("anderes");
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
    bool available = true;
    const std::string report = RunOnSmallFileSystem(
        mountPoint, 65536,
        [&] {
            const std::string copy = mountPoint + "/werte.bak";
            if (!KeepCopyOfFile(name.c_str(), copy.c_str())) return std::string("keine Kopie");
            const std::vector<uint8_t> bytes = ReadWholeFile(copy);
            return std::string(bytes.begin(), bytes.end());
        },
        &available);
    if (!available) GTEST_SKIP() << "this system lets no test mount a file system";
    EXPECT_EQ(report, "Werte");
}

TEST_F(DataFileTest, ModesTwoAndThreeAppend) {
    const std::string name = Name("log.txt");
    DataFile file;
    EXPECT_STREQ(file.OpenWrite(name.c_str(), 3), "Pfad/Datei nicht gefunden");
    ASSERT_EQ(file.OpenWrite(name.c_str(), 2), nullptr);
    EXPECT_EQ(file.WriteRawCode("ab", 2), 0);
    file.Close(false);
    ASSERT_EQ(file.OpenWrite(name.c_str(), 3), nullptr);
    EXPECT_EQ(file.WriteRawCode("cd", 2), 0);
    ASSERT_EQ(file.OpenWrite(name.c_str(), 2), nullptr);
    EXPECT_EQ(file.WriteRawCode("ef", 2), 0);
    file.Close(false);
    EXPECT_EQ(ReadWholeFile(name), Bytes("abcdef"));
}

TEST_F(DataFileTest, WindowsDeviceNamesAreOrdinaryFiles) {
    const std::string name = Name("LPT1");
    DataFile file;
    ASSERT_EQ(file.OpenWrite(name.c_str(), 0), nullptr);
    file.Close(false);
    EXPECT_STREQ(file.OpenWrite(name.c_str(), 0), "Zieldatei existiert schon");
}

TEST_F(DataFileTest, ReadsAreExact) {
    const std::string name = Name("kurz.dat");
    WriteWholeFile(name, Bytes("12345"));
    DataFile file;
    ASSERT_EQ(file.OpenRead(name.c_str(), false), nullptr);
    EXPECT_EQ(file.Length(), 5);
    char buffer[8] = {};
    EXPECT_EQ(file.ReadRawCode(buffer, 3), 0);
    EXPECT_EQ(std::string(buffer, 3), "123");
    EXPECT_EQ(file.SeekRel(-1), 2);
    EXPECT_STREQ(file.ReadRaw(buffer, 4), "Unerwartet Dateiende erreicht");
    EXPECT_EQ(file.Seek(1), 1);
    EXPECT_EQ(file.Length(), 5);
    EXPECT_EQ(file.SeekRel(0), 1); // Length leaves the position alone
    // A read-only file refuses writes.
    EXPECT_NE(file.WriteRawCode("x", 1), 0);
    file.Close(false);
    EXPECT_EQ(ReadWholeFile(name), Bytes("12345"));
}

TEST_F(DataFileTest, OperationsWithoutAFileFail) {
    DataFile file;
    char c = 0;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_STREQ(file.ReadRaw(&c, 1), "Ungültiges Datei-Handle");
    EXPECT_STREQ(file.WriteRaw(&c, 1), "Ungültiges Datei-Handle");
    EXPECT_EQ(file.Seek(0), -1);
    EXPECT_EQ(file.Length(), -1);
    EXPECT_EQ(file.Close(true), nullptr);
    EXPECT_STREQ(file.OpenRead(Name("fehlt.dat").c_str(), false), "Pfad/Datei nicht gefunden");
    EXPECT_STREQ(file.OpenRead(folder.Path().c_str(), false), "Zugriff nicht gestattet");
    EXPECT_STREQ(file.OpenRead(nullptr, false), "Pfad/Datei nicht gefunden");
}

TEST_F(DataFileTest, AFullDiskIsReportedAndNeverSuccess) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    DataFile file;
    ASSERT_EQ(file.OpenWrite("/dev/full", 1), nullptr);
    char block[64] = {};
    EXPECT_EQ(file.WriteRawCode(block, sizeof block), kFileDiskFull);
    EXPECT_STREQ(file.WriteRaw(block, 1), "Diskette/Platte voll");
    file.Close(false);
}

TEST_F(DataFileTest, AClosedDescriptorIsABadHandle) {
    const std::string name = Name("weg.dat");
    DataFile file;
    ASSERT_EQ(file.OpenWrite(name.c_str(), 0), nullptr);
    ::close(file.Handle());
    EXPECT_EQ(file.WriteRawCode("x", 1), kFileBadHandle);
    char c = 0;
    EXPECT_EQ(file.ReadRawCode(&c, 1), kFileBadHandle);
    EXPECT_STREQ(file.Close(false), "Ungültiges Datei-Handle");
}

// A data file whose finish step writes a trailer, to see when it runs.
class TrailerFile : public DataFile {
public:
    ~TrailerFile() override { Close(written != 0); }
    void MarkWritten() { written = 1; }
    int32_t Finish() override {
        ++finishes;
        return WriteRawCode("!", 1);
    }
    int finishes = 0;
};

TEST_F(DataFileTest, CloseRunsTheFinishStepOnlyWhenAsked) {
    const std::string name = Name("t.dat");
    TrailerFile file;
    ASSERT_EQ(file.OpenWrite(name.c_str(), 0), nullptr);
    file.MarkWritten();
    EXPECT_EQ(file.Close(false), nullptr);
    EXPECT_EQ(file.finishes, 0);
    EXPECT_TRUE(ReadWholeFile(name).empty());

    ASSERT_EQ(file.OpenWrite(name.c_str(), 2), nullptr);
    file.MarkWritten();
    // Opening another file first completes the written one.
    ASSERT_EQ(file.OpenRead(name.c_str(), false), nullptr);
    EXPECT_EQ(file.finishes, 1);
    EXPECT_FALSE(file.Written());
    EXPECT_EQ(ReadWholeFile(name), Bytes("!"));

    // A finish step that fails makes the close fail.
    EXPECT_STREQ(file.Close(true), "Ungültiges Datei-Handle");
    EXPECT_EQ(file.finishes, 2);
    EXPECT_EQ(ReadWholeFile(name), Bytes("!"));
}

TEST_F(DataFileTest, AttachDetachAndHandOver) {
    const std::string name = Name("h.dat");
    WriteWholeFile(name, Bytes("xyz"));
    int32_t fd = -1;
    ASSERT_EQ(OpenFileHandle(name.c_str(), false, &fd), nullptr);
    ASSERT_GT(fd, 0);
    ::lseek(fd, 2, SEEK_SET);
    {
        DataFile file;
        EXPECT_STREQ(file.Attach(0), "Pfad/Datei nicht gefunden");
        ASSERT_EQ(file.Attach(fd), nullptr);
        char c = 0;
        EXPECT_EQ(file.ReadRawCode(&c, 1), 0);
        EXPECT_EQ(c, 'x'); // attaching rewinds
        EXPECT_EQ(file.Handle(), fd);
        EXPECT_EQ(file.Detach(), nullptr);
        EXPECT_FALSE(file.IsOpen());
    }
    // Detached: the descriptor is still open and belongs to the caller.
    EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC);
    ::close(fd);

    int32_t bad = 0;
    EXPECT_STREQ(OpenFileHandle(Name("fehlt").c_str(), true, &bad), "Pfad/Datei nicht gefunden");
    EXPECT_EQ(bad, -1);
}

TEST_F(DataFileTest, RemoveAndExists) {
    const std::string name = Name("r.dat");
    WriteWholeFile(name, Bytes("1"));
    EXPECT_TRUE(FileExists(name.c_str()));
    EXPECT_FALSE(FileExists(folder.Path().c_str()));
    EXPECT_TRUE(RemoveFile(name.c_str()));
    EXPECT_FALSE(FileExists(name.c_str()));
    EXPECT_TRUE(RemoveFile(name.c_str())); // a missing file counts as removed
    EXPECT_FALSE(RemoveFile(folder.Path().c_str()));
}

TEST_F(DataFileTest, CompressionDecisionFollowsTheSettings) {
    DataFile file;
    const uint32_t oldLimit = SetCompressionLimit(1024);
    const int32_t oldLevel = SetCompressionLevel(1);
    EXPECT_FALSE(file.ShouldCompress(1023));
    EXPECT_TRUE(file.ShouldCompress(1024));
    SetCompressionLevel(0);
    EXPECT_FALSE(file.ShouldCompress(4096));
    EXPECT_EQ(SetCompressionLevel(12), 0);
    EXPECT_EQ(CompressionLevel(), 9);
    SetCompressionLevel(-7);
    EXPECT_EQ(CompressionLevel(), -1);
    SetCompressionLimit(0);
    EXPECT_TRUE(file.ShouldCompress(0));
    SetCompressionLimit(oldLimit);
    SetCompressionLevel(oldLevel);
}

// Reads through the read-ahead give the same bytes, positions and errors as
// reads from the descriptor: small and large reads, absolute and relative
// seeks, across the buffer's end, and a short read at the end of the file.
TEST_F(DataFileTest, ReadAheadReadsWhatTheDescriptorReads) {
    const std::string name = Name("gross.dat");
    std::vector<uint8_t> bytes(300000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    WriteWholeFile(name, bytes);
    struct Step {
        int64_t seek;     // absolute position, or -1
        int64_t relative; // then moved by this
        uint32_t count;   // then read
    };
    const Step steps[] = {{0, 0, 16},       {-1, 100, 8},    {65530, 0, 12},
                          {-1, -40, 70000}, {-1, 0, 3},      {1000, 0, 200000},
                          {-1, -200000, 5}, {299990, 0, 10}, {299995, 0, 10}};
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read-ahead" : "descriptor");
        DataFile file;
        ASSERT_EQ(file.OpenRead(name.c_str(), false), nullptr);
        if (ahead) file.EnableReadAhead();
        for (const Step& step : steps) {
            if (step.seek >= 0) {
                EXPECT_EQ(file.Seek(step.seek), step.seek);
            }
            const int64_t at = file.SeekRel(step.relative);
            ASSERT_GE(at, 0);
            std::vector<uint8_t> got(step.count);
            const int64_t left = int64_t(bytes.size()) - at;
            const int32_t code = file.ReadRawCode(got.data(), step.count);
            if (left < int64_t(step.count)) {
                EXPECT_EQ(code, kFileUnexpectedEnd);
                continue;
            }
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + at)) << at;
            EXPECT_EQ(file.SeekRel(0), at + step.count);
        }
        EXPECT_EQ(file.Length(), int64_t(bytes.size()));
        EXPECT_EQ(file.Close(false), nullptr);
    }
}

} // namespace
