// The storage of a diagram object: compound files written and read back with
// their class ids and foreign streams kept, a compound file of another writer
// changed and checked with an independent reader, files of the earlier format
// read, damaged files refused with their texts; and the XDF container on a
// stream.
#include "server/storage/object_storage.h"

#include "datafiles/file_errors.h"
#include "datafiles/xdf_layout.h"
#include "server/storage/xdf_stream_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "velquo_source_paths.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const StorageStream* s) {
    return s ? std::string(s->Bytes().begin(), s->Bytes().end()) : std::string("<none>");
}

// Runs a Python program of the system's interpreter on the file and returns what
// it printed; the independent reader of compound files is olefile.
std::string RunPython(const std::string& program, const std::string& file) {
    // The script is written beside the file under test, so it goes away with the temporary folder.
    // The unnamed ofstream is closed at the end of its statement, which puts the program on disk
    // before the interpreter starts.
    const std::string script = file + ".py";
    std::ofstream(script) << program;
    // Error output is merged into the result, so a Python traceback shows up in the message of the
    // failing comparison. The single quotes allow blanks in the paths.
    const std::string command = "/usr/bin/python3 '" + script + "' '" + file + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    // If the pipe could not be opened the result is empty; the interpreter's exit status is not
    // reported.
    return output;
}

bool HaveOlefile() {
    // The import itself is the probe: the command ends with 0 only if both the interpreter and the
    // module are there.
    return std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") == 0;
}

// The sixteen bytes all differ, so that any swap of bytes on the way to the file and back is
// noticed.
constexpr uint8_t kClassId[16] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                                  0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x01};

TEST(ObjectStorage, ACompoundFileIsWrittenAndReadBackWithItsClassId) {
    TempFolder dir;
    const std::string path = dir.File("a.dgo");
    ObjectStorage storage;
    storage.SetClassId(kClassId);
    storage.OpenStream("Diagramm", true)->Write("abc", 3);
    // The length is given explicitly because the data contains zero bytes. The name has letters
    // outside ASCII, which must survive the name encoding of the compound file.
    storage.OpenStream("Objektgröße", true)->Write("\x01\0\0\0\x02\0\0\0", 8);
    storage.OpenStream("Leer", true);
    // A large stream lives in the file's big sectors, the small ones in the
    // mini stream: both kinds come back.
    std::vector<char> large(100000);
    // i * 7 alone repeats every 256 bytes and would make all 512-byte sectors alike. Adding i /
    // 256 sets neighbours apart: byte 0 is 0 and byte 512 is 3584 + 2, which is 2 as a byte, so
    // sectors joined in the wrong order are found.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + i / 256);
    storage.OpenStream("Groß", true)->Write(large.data(), uint32_t(large.size()));
    ASSERT_EQ(storage.Save(path.c_str()), nullptr);

    const std::vector<char> bytes = ReadWholeFile<std::vector<char>>(path);
    // The size is asserted before the signature is compared, as a shorter file would be read past
    // its end.
    ASSERT_GE(bytes.size(), 512u);
    EXPECT_EQ(std::memcmp(bytes.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), 0);
    EXPECT_TRUE(ObjectStorage::IsStorageFile(path.c_str()));

    ObjectStorage read;
    ASSERT_EQ(read.Load(path.c_str()), nullptr);
    EXPECT_EQ(read.StreamCount(), 4);
    EXPECT_EQ(Text(read.OpenStream("Diagramm", false)), "abc");
    EXPECT_EQ(Text(read.OpenStream("Objektgröße", false)), std::string("\x01\0\0\0\x02\0\0\0", 8));
    EXPECT_EQ(Text(read.OpenStream("Leer", false)), "");
    EXPECT_EQ(read.OpenStream("Groß", false)->Bytes(), large);
    EXPECT_EQ(std::memcmp(read.ClassId(), kClassId, 16), 0);
    EXPECT_EQ(read.OpenStream("Fehlt", false), nullptr);
}

TEST(ObjectStorage, AnIndependentReaderSeesTheStreamsAndTheClassId) {
    if (!HaveOlefile()) GTEST_SKIP() << "python3-olefile is not installed";
    TempFolder dir;
    const std::string path = dir.File("b.dgo");
    ObjectStorage storage;
    storage.SetClassId(kClassId);
    storage.OpenStream("Diagramm", true)->Write("0123456789", 10);
    ASSERT_EQ(storage.Save(path.c_str()), nullptr);
    const std::string out = RunPython("import olefile, sys\n"
                                      "o = olefile.OleFileIO(sys.argv[1])\n"
                                      "print(o.root.clsid)\n"
                                      "print(o.openstream('Diagramm').read().decode())\n",
                                      path);
    // A class id is printed with its first three fields read as little-endian numbers: 10 20 30 40
    // becomes 40302010, 50 60 becomes 6050 and 70 80 becomes 8070. The last eight bytes stand in
    // file order.
    EXPECT_EQ(out, "40302010-6050-8070-90A0-B0C0D0E0F001\n0123456789\n");
}

// A spreadsheet that an office program wrote as a compound file: the program
// adds its diagram stream, and every stream of the other writer, its storages
// and its class id stay as they were.
TEST(ObjectStorage, AnotherWritersFileKeepsItsStreamsWhenTheDiagramIsAdded) {
    if (!HaveOlefile()) GTEST_SKIP() << "python3-olefile is not installed";
    TempFolder dir;
    const std::string original = std::string(VELQUO_TEST_DATA_DIR) + "/compound/messung.xls";
    const std::string path = dir.File("messung.xls");
    // The test works on a copy, because Save below writes to the path it loaded from and the data
    // file must stay unchanged for the next run.
    fs::copy_file(original, path);
    // One row for each stream with its length and hash, and one for each storage with its class
    // id. The rows are sorted, so a different directory order after the save makes no difference.
    const char* listing = "import olefile, sys, hashlib\n"
                          "o = olefile.OleFileIO(sys.argv[1])\n"
                          "print('root', o.root.clsid)\n"
                          "for e in sorted(o.listdir(streams=True, storages=True)):\n"
                          "    n = '/'.join(e)\n"
                          "    if o.get_type(e) == olefile.STGTY_STREAM:\n"
                          "        d = o.openstream(e).read()\n"
                          "        print(n, len(d), hashlib.sha1(d).hexdigest())\n"
                          "    else:\n"
                          "        print(n, 'storage', o.getclsid(e))\n";
    const std::string before = RunPython(listing, path);
    // Without this check two equal error messages from Python would pass as two equal listings.
    ASSERT_NE(before.find("Workbook"), std::string::npos) << before;

    ObjectStorage storage;
    ASSERT_EQ(storage.Load(path.c_str()), nullptr);
    const int32_t foreign = storage.StreamCount();
    storage.OpenStream("Diagramm", true)->Write("Diagrammdaten", 13);
    ASSERT_EQ(storage.Save(path.c_str()), nullptr);

    const std::string after = RunPython(listing, path);
    const std::string diagram =
        RunPython("import olefile, sys\n"
                  "print(olefile.OleFileIO(sys.argv[1]).openstream('Diagramm').read().decode())\n",
                  path);
    EXPECT_EQ(diagram, "Diagrammdaten\n");
    // The listing after the save is the one before plus the new stream.
    std::string expected = before;
    // A row starts with name and length; the 13 is the length of "Diagrammdaten". The hash after
    // it is left out, since the content was compared above.
    const std::string line = "Diagramm 13 ";
    EXPECT_NE(after.find(line), std::string::npos) << after;
    std::string withoutNew;
    size_t at = 0;
    // Copies the listing row by row without the new stream's row. It relies on the newline that
    // print puts after each row: the next row starts at end + 1. rfind with position 0 is a test
    // for the prefix.
    while (at < after.size()) {
        const size_t end = after.find('\n', at);
        const std::string row = after.substr(at, end - at + 1);
        if (row.rfind(line, 0) != 0) withoutNew += row;
        at = end + 1;
    }
    EXPECT_EQ(withoutNew, expected);

    ObjectStorage again;
    ASSERT_EQ(again.Load(path.c_str()), nullptr);
    EXPECT_EQ(again.StreamCount(), foreign + 1);
}

TEST(ObjectStorage, FilesOfTheEarlierFormatAreReadAndSavedAsCompoundFiles) {
    TempFolder dir;
    const std::string path = dir.File("alt.dgo");
    // The second name is stored with one byte per letter, eleven in all (0x0B), while the lookups
    // below use the source's own spelling of it. The literal is split before the "e" because that
    // letter would otherwise be read as a further digit of \xDF.
    const char earlier[] = "VQSTORE\x1A"
                           "\x01\0\0\0"
                           "\x02\0\0\0"
                           "\x08\0Diagramm"
                           "\x03\0\0\0\0\0\0\0abc"
                           "\x0B\0Objektgr\xF6\xDF"
                           "e"
                           "\x01\0\0\0\0\0\0\0z";
    WriteWholeFile(path, std::vector<char>(earlier, earlier + sizeof earlier - 1));
    // IsStorageFile accepts the earlier signature as well as that of compound files.
    ASSERT_TRUE(ObjectStorage::IsStorageFile(path.c_str()));
    ObjectStorage storage;
    ASSERT_EQ(storage.Load(path.c_str()), nullptr);
    EXPECT_EQ(storage.StreamCount(), 2);
    EXPECT_EQ(Text(storage.OpenStream("Diagramm", false)), "abc");
    EXPECT_EQ(Text(storage.OpenStream("Objektgröße", false)), "z");
    ASSERT_EQ(storage.Save(path.c_str()), nullptr);
    // 0xD0 is the first byte of the compound file signature, so saving converts the file; the
    // format it was loaded from is not kept.
    EXPECT_EQ(ReadWholeFile<std::vector<char>>(path)[0], char(0xD0));
    ObjectStorage read;
    ASSERT_EQ(read.Load(path.c_str()), nullptr);
    EXPECT_EQ(Text(read.OpenStream("Objektgröße", false)), "z");
}

TEST(ObjectStorage, DamagedEarlierFilesAreRefusedAndChangeNothing) {
    const char good[] = "VQSTORE\x1A"
                        "\x01\0\0\0"
                        "\x01\0\0\0"
                        "\x08\0Diagramm"
                        "\x0A\0\0\0\0\0\0\0"
                        "0123456789";
    // 44 bytes: 16 of header, 2 of name length, 8 of name, 8 of size and 10 of data. The size
    // therefore begins at 16 + 2 + 8 = 26, where its low byte is raised below from 10 to 11.
    const std::vector<char> bytes(good, good + sizeof good - 1);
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
    count[12] = char(0xFF);
    std::vector<char> name = bytes;
    name[16] = 0; // a stream without a name
    std::vector<char> tail = bytes;
    tail.push_back('x');
    // Each case breaks one thing in an otherwise good file, so the text can be traced to it. The
    // truncated one keeps 41 bytes, leaving 7 of the 10 announced data bytes.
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
    TempFolder dir;
    for (const Case& c : cases) {
        const std::string path = dir.File("bad.dgo");
        // Every case overwrites the same file, while the storage that loads it is new each time.
        WriteWholeFile(path, c.bytes);
        ObjectStorage kept;
        kept.OpenStream("Alt", true);
        EXPECT_STREQ(kept.Load(path.c_str()), c.text) << c.name;
        EXPECT_EQ(kept.StreamCount(), 1) << c.name;
        EXPECT_NE(kept.OpenStream("Alt", false), nullptr) << c.name;
    }
    ObjectStorage missing;
    EXPECT_NE(missing.Load(dir.File("none.dgo").c_str()), nullptr);
}

uint32_t Get32(const std::vector<char>& b, size_t at) {
    // Each byte passes through uint8_t first: where char is signed, 0xF0 would otherwise widen to
    // 0xFFFFFFF0 and spoil the upper bytes. The caller makes sure that at + 3 lies within the
    // vector.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

void Put32(std::vector<char>& b, size_t at, uint32_t v) {
    // Lowest byte first, the counterpart of Get32: 0x1FF is stored as FF 01 00 00.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

// Damaged compound files: every cut, flipped bytes all over the file and sector
// chains that loop are refused (or read as far as they are sound) without a
// crash, a hang or a huge allocation, and a refused file changes nothing.
TEST(ObjectStorage, DamagedCompoundFilesAreRefusedAndChangeNothing) {
    TempFolder dir;
    const std::string good = dir.File("good.dgo");
    ObjectStorage storage;
    // 20000 bytes exceed the 4096-byte limit of the mini stream, so this stream has a chain of its
    // own in the allocation table, while "Klein" lies in the mini stream. The damage below thus
    // reaches both ways of storing.
    std::vector<char> large(20000, 'L');
    storage.OpenStream("Diagramm", true)->Write(large.data(), uint32_t(large.size()));
    storage.OpenStream("Klein", true)->Write("klein", 5);
    ASSERT_EQ(storage.Save(good.c_str()), nullptr);
    const std::vector<char> bytes = ReadWholeFile<std::vector<char>>(good);
    const std::string path = dir.File("bad.dgo");

    // Loads the damaged bytes into a storage that already has a stream and returns Load's error,
    // or nullptr if the file was accepted. Only a refusal is checked further: the earlier stream
    // must then be there with its content. Callers for whom acceptance would be wrong test the
    // result themselves.
    auto check = [&](const std::vector<char>& damaged, const std::string& what) {
        WriteWholeFile(path, damaged);
        ObjectStorage kept;
        kept.OpenStream("Alt", true)->Write("alt", 3);
        const char* error = kept.Load(path.c_str());
        if (error) {
            EXPECT_EQ(kept.StreamCount(), 1) << what;
            EXPECT_EQ(Text(kept.OpenStream("Alt", false)), "alt") << what;
        }
        return error;
    };

    // The first cut keeps just the 8-byte signature. As 97 does not divide the sector size, the
    // cuts fall at changing places within the sectors, and every one of them must be refused.
    for (size_t cut = 8; cut < bytes.size(); cut += 97)
        EXPECT_NE(check(std::vector<char>(bytes.begin(), bytes.begin() + cut), "cut"), nullptr)
            << "cut at " << cut;
    for (size_t at = 0; at < bytes.size(); at += 37) {
        std::vector<char> flipped = bytes;
        flipped[at] = char(~flipped[at]);
        // The result is not tested, because a flip inside a stream's data leaves a well-formed
        // file that may load.
        check(flipped, "flipped at " + std::to_string(at));
    }

    // The first sector of the allocation table: the sector number of the table's
    // first sector stands at 0x4C; the large stream's chain starts at the
    // directory entry's start sector. Pointing a sector at itself makes a loop.
    const uint32_t fatSector = Get32(bytes, 0x4C);
    // The header fills the first 512 bytes, so sector n starts at 512 + n * 512; sector 0 is at
    // 512.
    const size_t fat = 512 + size_t(fatSector) * 512;
    ASSERT_LE(fat + 512, bytes.size());
    std::vector<char> loop = bytes;
    // A table sector has 512 / 4 = 128 entries, and each gives the sector that follows its own.
    // The search takes the first entry that points to its direct neighbour, a link within a chain;
    // values from 0xFFFFFFF0 up are excluded, as the markers for free sectors and chain ends lie
    // there.
    for (uint32_t s = 0; s < 128; ++s)
        if (Get32(loop, fat + 4 * s) < 0xFFFFFFF0u && Get32(loop, fat + 4 * s) != s + 0 &&
            Get32(loop, fat + 4 * s) == s + 1) {
            Put32(loop, fat + 4 * s, s); // this sector follows itself
            break;
        }
    // Whether the loop is refused is left open here; what counts is that Load returns and, on an
    // error, keeps the earlier stream.
    check(loop, "looping chain");
    std::vector<char> back = bytes;
    // Starting at entry 5 makes the jump lead at least five sectors back, unlike the loop of a
    // single sector above.
    for (uint32_t s = 5; s < 128; ++s)
        if (Get32(back, fat + 4 * s) == s + 1) {
            Put32(back, fat + 4 * s, 0); // back to the file's first sector
            break;
        }
    check(back, "chain back to the start");
    // A stream size far beyond the file in every directory entry.
    const uint32_t dirSector = Get32(bytes, 0x30);
    std::vector<char> huge = bytes;
    // A 512-byte directory sector holds four entries of 128 bytes, with the stream size at 0x78 in
    // each. The value is just under 2 GB, so Load has to compare it with the real file before it
    // reserves memory.
    for (int entry = 0; entry < 4; ++entry)
        Put32(huge, 512 + size_t(dirSector) * 512 + size_t(entry) * 128 + 0x78, 0x7FFFFFF0u);
    EXPECT_NE(check(huge, "huge sizes"), nullptr);
}

TEST(ObjectStorage, ASaveReplacesTheFileWhole) {
    TempFolder dir;
    const std::string path = dir.File("a.dgo");
    WriteWholeFile(path, std::vector<char>(5000, 'z'));
    ObjectStorage storage;
    storage.OpenStream("Diagramm", true)->Write("x", 1);
    ASSERT_EQ(storage.Save(path.c_str()), nullptr);
    // The content is read back instead of counting bytes, since a compound file is padded to whole
    // sectors and its length says little about the stream.
    ObjectStorage read;
    ASSERT_EQ(read.Load(path.c_str()), nullptr);
    EXPECT_EQ(Text(read.OpenStream("Diagramm", false)), "x");
    // Nothing but the file itself is left in the folder.
    int files = 0;
    // The iterator also lists hidden files, so a temporary file left behind by Save would be
    // counted.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(XtdEmbFile, AnEmptyStreamGivesTheHeaderErrorAndStaysDetached) {
    StorageStream empty;
    XtdEmbFile file;
    // An empty stream cannot hold a header. The failed open must not leave the file attached, or
    // the next OpenRead would start from a half-open state.
    EXPECT_NE(file.OpenRead(&empty), nullptr);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Stream(), nullptr);
    StorageStream foreign;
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
        ASSERT_EQ(file.Close(true), nullptr);
        EXPECT_EQ(file.Stream(), nullptr);
    }
    // The header occupies the first 1024 bytes; this check also guards the comparison of the magic
    // bytes that follows.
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
    // The length is preset to 0, so the 12 expected below can only come from ReadBlobLength.
    uint32_t length = 0;
    ASSERT_EQ(read.ReadBlobLength(0, 28, &length), nullptr);
    EXPECT_EQ(length, 12u);
}

TEST(XtdEmbFile, OpeningAnotherStreamFinishesTheFirstOne) {
    StorageStream first, second;
    XtdEmbFile file;
    file.OpenWrite(&first, 0, "");
    ASSERT_EQ(file.WriteText("eins", 0, kXdfText), nullptr);
    // Switching to second closes first along the way, header included. The counts below show both
    // halves: "eins" is in first, and nothing of it has carried over into second.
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
    // This write goes to the stream directly, past the file object, to give the raw reads a known
    // content. The file's own reads then see it from the position set by Seek.
    stream.Write("0123456789", 10);
    ASSERT_EQ(file.Seek(4), 4);
    char buffer[10] = {};
    EXPECT_EQ(file.ReadRawCode(buffer, 6), 0);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    // The end of the stream is reported as an error; a reader that filled the buffer with zeros
    // would hide a truncated container.
    EXPECT_EQ(file.ReadRawCode(buffer, 1), kFileUnexpectedEnd);
    // A negative position is refused with -1 instead of being moved to the start.
    EXPECT_EQ(file.Seek(-1), -1);
    file.Close(false);
    EXPECT_EQ(file.ReadRawCode(buffer, 1), kFileNotOpenForRead);
    EXPECT_EQ(file.WriteRawCode(buffer, 1), kFileNotOpenForWrite);
}

} // namespace
