// Storage files of named streams and the XDF container on a stream: the bytes
// written, a reopened container, and damaged or foreign files refused with their
// texts.
#include "server/object_storage.h"

#include "datafiles/file_errors.h"
#include "datafiles/xdf_layout.h"
#include "server/xdf_stream_file.h"
#include "file_bytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ObjectStorage, StreamsAreWrittenInTheirLayoutAndReadBack) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.dgo").toStdString();
    ObjectStorage storage;
    storage.OpenStream("Diagramm", true)->Write("abc", 3);
    // A stream that is created but never written is still saved: it counts in the header and
    // appears with size 0.
    storage.OpenStream("X", true);
    ASSERT_EQ(storage.Save(path.c_str()), nullptr);

    const std::vector<char> bytes = FileBytes(path);
    // Numbers are little-endian: an 8-byte signature, a 4-byte version (1) and a 4-byte stream
    // count (2), then for each stream a 2-byte name length, the name, an 8-byte size and the data,
    // in the order the streams were created.
    const char expected[] = "VQSTORE\x1A"
                            "\x01\0\0\0"
                            "\x02\0\0\0"
                            "\x08\0Diagramm"
                            "\x03\0\0\0\0\0\0\0abc"
                            "\x01\0X"
                            "\0\0\0\0\0\0\0\0";
    // The - 1 drops the terminating zero that the compiler adds to the literal; it is not part of
    // the file.
    ASSERT_EQ(bytes, std::vector<char>(expected, expected + sizeof expected - 1));

    ObjectStorage read;
    ASSERT_EQ(read.Load(path.c_str()), nullptr);
    EXPECT_EQ(read.StreamCount(), 2);
    StorageStream* s = read.OpenStream("Diagramm", false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->Bytes().begin(), s->Bytes().end()), "abc");
    // With false as second argument OpenStream only looks up: an unknown name gives nullptr and no
    // new stream.
    EXPECT_EQ(read.OpenStream("Fehlt", false), nullptr);
}

TEST(ObjectStorage, DamagedAndForeignFilesAreRefusedAndChangeNothing) {
    QTemporaryDir dir;
    const std::string good = dir.filePath("good.dgo").toStdString();
    ObjectStorage storage;
    storage.OpenStream("Diagramm", true)->Write("0123456789", 10);
    ASSERT_EQ(storage.Save(good.c_str()), nullptr);
    // The offsets patched below follow from this 44-byte file: version at 8, count at 12, name
    // length at 16, name at 18, the stream's size at 26 and its ten data bytes from 34.
    const std::vector<char> bytes = FileBytes(good);

    struct Case {
        const char* name;
        std::vector<char> bytes;
        const char* text;
    };
    std::vector<char> longer = bytes;
    longer[26] = 11; // the stream claims one byte more than the file holds
    std::vector<char> version = bytes;
    version[8] = 2;
    std::vector<char> count = bytes;
    // The low byte of the count turns 1 into 255, far more streams than the file can hold.
    count[12] = char(0xFF);
    std::vector<char> name = bytes;
    name[16] = 0; // a stream without a name
    std::vector<char> tail = bytes;
    tail.push_back('x');
    // The signature is judged first, so empty and foreign input is no storage at all. Once it
    // matches, a wrong version has its own text and everything else counts as damage; "header
    // only" stops after the version, just before the count.
    const Case cases[] = {
        {"empty", {}, kNotAStorageText},
        {"foreign", std::vector<char>(64, 'a'), kNotAStorageText},
        {"header only", std::vector<char>(bytes.begin(), bytes.begin() + 12), kDamagedStorageText},
        {"truncated", std::vector<char>(bytes.begin(), bytes.end() - 3), kDamagedStorageText},
        {"stream too long", longer, kDamagedStorageText},
        {"version", version, kStorageVersionText},
        {"count", count, kDamagedStorageText},
        {"nameless", name, kDamagedStorageText},
        {"trailing bytes", tail, kDamagedStorageText},
    };
    for (const Case& c : cases) {
        const std::string path = dir.filePath("bad.dgo").toStdString();
        WriteFile(path, c.bytes);
        // The stream put in beforehand shows that a failed Load leaves the object's earlier
        // contents in place.
        ObjectStorage kept;
        kept.OpenStream("Alt", true);
        EXPECT_STREQ(kept.Load(path.c_str()), c.text) << c.name;
        EXPECT_EQ(kept.StreamCount(), 1) << c.name;
        EXPECT_NE(kept.OpenStream("Alt", false), nullptr) << c.name;
    }
    ObjectStorage missing;
    EXPECT_NE(missing.Load(dir.filePath("none.dgo").toStdString().c_str()), nullptr);
}

TEST(ObjectStorage, ASaveReplacesTheFileWhole) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.dgo").toStdString();
    WriteFile(path, std::vector<char>(5000, 'z'));
    ObjectStorage storage;
    storage.OpenStream("Diagramm", true)->Write("x", 1);
    ASSERT_EQ(storage.Save(path.c_str()), nullptr);
    // The header takes 16 bytes, then come name length, name, size and one data byte: 35 in all,
    // with nothing left of the 5000 old ones.
    EXPECT_EQ(FileBytes(path).size(), 16u + 2 + 8 + 8 + 1);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(XtdEmbFile, AnEmptyStreamGivesTheHeaderErrorAndStaysDetached) {
    StorageStream empty;
    XtdEmbFile file;
    EXPECT_NE(file.OpenRead(&empty), nullptr);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Stream(), nullptr);
    StorageStream foreign;
    // The junk is longer than the 1024-byte header, so it is refused for its contents and not for
    // its length. The same file object is used again after the failed open.
    const std::vector<char> junk(2048, 'q');
    foreign.Write(junk.data(), uint32_t(junk.size()));
    EXPECT_STREQ(file.OpenRead(&foreign), FileErrorText(kFileUnknownFormat));
    EXPECT_FALSE(file.IsOpen());
}

TEST(XtdEmbFile, RecordsWrittenToAStreamAreReadBackAndTheHeaderLeadsTheStream) {
    StorageStream stream;
    {
        XtdEmbFile file;
        file.OpenWrite(&stream, 0, "");
        const int32_t block[3] = {7, 8, 9};
        ASSERT_EQ(file.WriteBlob(28, block, sizeof block, 0), nullptr);
        ASSERT_EQ(file.WriteText("Name", 0, kXdfText), nullptr);
        // Close detaches the stream, which from here on holds the complete container and can be
        // opened by another XtdEmbFile.
        ASSERT_EQ(file.Close(true), nullptr);
        EXPECT_EQ(file.Stream(), nullptr);
    }
    ASSERT_GE(stream.Size(), 1024u);
    const uint8_t magic[4] = {0x14, 0xBB, 0xA6, 0x17};
    EXPECT_EQ(std::memcmp(stream.Bytes().data(), magic, 4), 0);
    // The blob: its length word and the bytes straight behind the header.
    EXPECT_EQ(std::memcmp(stream.Bytes().data() + 1024, "\x0C\0\0\0\x07\0\0\0", 8), 0);

    XtdEmbFile read;
    ASSERT_EQ(read.OpenRead(&stream), nullptr);
    EXPECT_EQ(read.CountEntries(28), 1);
    char name[16] = {};
    ASSERT_EQ(read.ReadStringInto(0, name, sizeof name), nullptr);
    EXPECT_STREQ(name, "Name");
    uint32_t length = 0;
    ASSERT_EQ(read.ReadBlobLength(0, 28, &length), nullptr);
    // The length is that of the data alone, three values of 4 bytes; the length word in front is
    // not counted.
    EXPECT_EQ(length, 12u);
}

TEST(XtdEmbFile, OpeningAnotherStreamFinishesTheFirstOne) {
    StorageStream first, second;
    XtdEmbFile file;
    file.OpenWrite(&first, 0, "");
    ASSERT_EQ(file.WriteText("eins", 0, kXdfText), nullptr);
    // There is no Close before this call: OpenWrite itself has to complete the first container, or
    // the read of first below would fail.
    file.OpenWrite(&second, 0, "");
    ASSERT_EQ(file.Close(true), nullptr);
    XtdEmbFile read;
    ASSERT_EQ(read.OpenRead(&first), nullptr);
    EXPECT_EQ(read.CountEntries(kXdfText), 1);
    ASSERT_EQ(read.OpenRead(&second), nullptr);
    EXPECT_EQ(read.CountEntries(kXdfText), 0);
}

TEST(XtdEmbFile, AShortStreamIsAReadErrorNotZeros) {
    StorageStream stream;
    stream.Write("0123456789", 10);
    XtdEmbFile file;
    file.OpenWrite(&stream, 0, "");
    // OpenWrite has discarded the ten bytes written before it, and no header is in the stream yet.
    // These ten are therefore the whole content, and after Seek(4) exactly six remain.
    stream.Write("0123456789", 10);
    ASSERT_EQ(file.Seek(4), 4);
    char buffer[10] = {};
    EXPECT_EQ(file.ReadRawCode(buffer, 6), 0);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(file.ReadRawCode(buffer, 1), kFileUnexpectedEnd);
    EXPECT_EQ(file.Seek(-1), -1);
    file.Close(false);
    // On a closed file reading and writing report different codes, each naming the access that was
    // not open.
    EXPECT_EQ(file.ReadRawCode(buffer, 1), kFileNotOpenForRead);
    EXPECT_EQ(file.WriteRawCode(buffer, 1), kFileNotOpenForWrite);
}

} // namespace
