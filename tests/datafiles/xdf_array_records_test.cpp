// Tests of the array records: the stored bytes of the compact and full forms,
// shared blocks stored once, compression from the limit on (checked with plain
// zlib), type conversion on reading, and damaged records.
#include "datafiles/xdf_container.h"

#include "core/arrays/arry.h"
#include "datafiles/compression_settings.h"
#include "core/strings/new_str.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_mem_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

template <class T> T At(const std::vector<uint8_t>& bytes, size_t at) {
    T v{};
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// Keeps the process-wide compression settings of a test from leaking out.
struct CompressionGuard {
    uint32_t limit = SetCompressionLimit(kDefaultCompressionLimit);
    int32_t level = SetCompressionLevel(kDefaultCompressionLevel);
    ~CompressionGuard() {
        SetCompressionLimit(limit);
        SetCompressionLevel(level);
    }
};

// A one-dimensional double array 0, 1, 2, ... scaled by `factor`.
void RampXdfArrayRecords(Arry& a, int32_t n, double factor = 1.0) {
    a.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        a.At1D<double>(i) = i * factor;
}

std::vector<double> ValuesXdfArrayRecords(const Arry& a) {
    std::vector<double> values;
    for (int32_t i = 0; i < a.Length(); ++i)
        values.push_back(a.Value1D(i));
    return values;
}

class XdfArrayRecordsTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string name = folder.File("arrays.xdf");
    CompressionGuard settings;

    template <class F> void Write(F&& fill) {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
        fill(xdf);
        ASSERT_EQ(xdf.Close(true), nullptr);
    }
    // The record of directory entry `index`.
    std::vector<uint8_t> Record(size_t index) {
        const std::vector<uint8_t> bytes = ReadWholeFile(name);
        const uint32_t start = At<uint32_t>(bytes, 120 + 8 * index + 4);
        const uint32_t next = At<uint16_t>(bytes, 120 + 8 * (index + 1)) != 0
                                  ? At<uint32_t>(bytes, 120 + 8 * (index + 1) + 4)
                                  : static_cast<uint32_t>(bytes.size());
        return std::vector<uint8_t>(bytes.begin() + start, bytes.begin() + next);
    }
};

TEST_F(XdfArrayRecordsTest, TheCompactFormStoresTheViewOnly) {
    Arry a;
    RampXdfArrayRecords(a, 6);
    a.SubRangeN(1, 3, 2, 0); // elements 1, 3, 5
    Write([&](XtdDataFile& xdf) { ASSERT_EQ(xdf.WriteArray(a, 1, 77), nullptr); });
    const std::vector<uint8_t> r = Record(0);
    ASSERT_EQ(r.size(), 14u + 4 + 24);
    EXPECT_EQ(At<uint16_t>(r, 0), 29292);
    EXPECT_EQ(At<uint16_t>(r, 2), 1); // dimensions
    EXPECT_EQ(At<uint16_t>(r, 4), 4); // double
    EXPECT_EQ(At<uint16_t>(r, 6), 0); // compact, with data
    EXPECT_EQ(At<uint16_t>(r, 8), 4); // list bytes
    EXPECT_EQ(At<uint32_t>(r, 10), 24u);
    EXPECT_EQ(At<int32_t>(r, 14), 3);
    EXPECT_EQ(At<double>(r, 18), 1.0);
    EXPECT_EQ(At<double>(r, 26), 3.0);
    EXPECT_EQ(At<double>(r, 34), 5.0);

    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    EXPECT_EQ(xdf.FindEntryId(0, kXdfArray), 77);
    Arry* back = nullptr;
    ASSERT_EQ(xdf.ReadArray(0, &back, 0, -1), nullptr);
    std::unique_ptr<Arry> owned(back);
    EXPECT_EQ(ValuesXdfArrayRecords(*back), (std::vector<double>{1, 3, 5}));
}

TEST_F(XdfArrayRecordsTest, TheFullFormStoresDescriptorsAndTheWholeBlock) {
    Arry m;
    const int32_t sizes[2] = {3, 4};
    m.ConstructN(kArryInt32, 2, sizes);
    for (int32_t i = 0; i < 12; ++i)
        reinterpret_cast<int32_t*>(m.Data())[i] = 100 + i;
    m.SubRangeN(1, 2, 2, 1); // columns 1 and 3
    m.FixDim(2, 0);          // row 2
    Write([&](XtdDataFile& xdf) { ASSERT_EQ(xdf.WriteArray(m, 0, 0), nullptr); });
    const std::vector<uint8_t> r = Record(0);
    ASSERT_EQ(r.size(), 14u + 40 + 48);
    EXPECT_EQ(At<uint16_t>(r, 2), 2); // descriptors
    EXPECT_EQ(At<uint16_t>(r, 4), 1); // int32
    EXPECT_EQ(At<uint16_t>(r, 6), 1); // full form
    EXPECT_EQ(At<uint16_t>(r, 8), 40);
    EXPECT_EQ(At<uint32_t>(r, 10), 48u);
    const int32_t list[10] = {3, 4, 0, 3, 1, 1, 2, 2, 3, 0};
    EXPECT_EQ(std::memcmp(r.data() + 14, list, sizeof list), 0);
    EXPECT_EQ(At<int32_t>(r, 54), 100);
    EXPECT_EQ(At<int32_t>(r, 54 + 44), 111);

    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    Arry* back = nullptr;
    ASSERT_EQ(xdf.ReadArray(0, &back, 0, kArryDouble), nullptr);
    std::unique_ptr<Arry> owned(back);
    EXPECT_EQ(back->Type(), kArryDouble);
    EXPECT_EQ(back->BufferCount(), 12);
    ASSERT_EQ(back->NumDims(), 1);
    EXPECT_EQ(ValuesXdfArrayRecords(*back), (std::vector<double>{109, 111}));
}

// The header, list and block of a full record go to the disk in one gathered
// write. One the system cuts short (here at a file-size limit) goes on where it
// stopped, then reports the failure, and the replaced file keeps its contents.
TEST_F(XdfArrayRecordsTest, AWriteCutShortFailsAndKeepsTheReplacedFile) {
    SetCompressionLevel(0);
    Arry small;
    RampXdfArrayRecords(small, 4);
    Write([&](XtdDataFile& xdf) { ASSERT_EQ(xdf.WriteArray(small, 0, 0), nullptr); });
    const std::vector<uint8_t> before = ReadWholeFile(name);
    Arry big;
    RampXdfArrayRecords(big, 20000);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < 1000000) GTEST_SKIP();
    struct Limit {
        rlimit old;
        void (*handler)(int);
        ~Limit() {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, handler);
        }
    } restore{old, std::signal(SIGXFSZ, SIG_IGN)};
    rlimit cut = old;
    cut.rlim_cur = 50000; // inside the block: the first write stops there
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
    XtdDataFile xdf;
    ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr, true), nullptr);
    EXPECT_STREQ(xdf.WriteArray(big, 0, 0), FileErrorText(kFileDiskFull));
    xdf.Close(true);
    EXPECT_EQ(ReadWholeFile(name), before);
}

TEST_F(XdfArrayRecordsTest, AFloatArrayComesBackAsDoubles) {
    Arry f;
    f.Construct1D(kArryFloat, 5);
    const float values[5] = {0.5f, -1.25f, 3.0e10f, 1.0f / 3.0f, 7.0f};
    std::memcpy(f.Data(), values, sizeof values);
    Write([&](XtdDataFile& xdf) {
        ASSERT_EQ(xdf.WriteArray(f, 0, 0), nullptr);
        ASSERT_EQ(xdf.WriteArray(f, 1, 0), nullptr);
    });
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    for (int32_t n = 0; n < 2; ++n) {
        Arry* back = nullptr;
        ASSERT_EQ(xdf.ReadArray(n, &back, 0, -1), nullptr);
        std::unique_ptr<Arry> owned(back);
        EXPECT_EQ(back->Type(), kArryDouble);
        std::vector<double> expected(values, values + 5);
        EXPECT_EQ(ValuesXdfArrayRecords(*back), expected);
    }
    Arry* none = nullptr;
    ArryShape shape;
    int32_t type = -1;
    ASSERT_EQ(xdf.ReadArrayShape(0, shape, &type), nullptr);
    EXPECT_EQ(type, kArryDouble);
    EXPECT_EQ(shape.Count(), 1);
    EXPECT_EQ(shape[0], 5);
    EXPECT_EQ(none, nullptr);
}

TEST_F(XdfArrayRecordsTest, ASharedBlockIsStoredOnceAndReadBackShared) {
    Arry a;
    RampXdfArrayRecords(a, 50, 0.5);
    Arry b;
    b.AssignFrom(a, kArryShare);
    b.SubRangeN(10, 5, 1, 0);
    Write([&](XtdDataFile& xdf) {
        ASSERT_EQ(xdf.WriteArray(a, 0, 1), nullptr);
        ASSERT_EQ(xdf.WriteArray(b, 0, 2), nullptr);
    });
    const std::vector<uint8_t> first = Record(0);
    const std::vector<uint8_t> second = Record(1);
    EXPECT_EQ(At<uint16_t>(first, 6), 1 | 8);
    EXPECT_EQ(first.size(), 14u + 20 + 400);
    EXPECT_EQ(At<uint16_t>(second, 6), 1 | 4);
    EXPECT_EQ(At<uint32_t>(second, 10), 0u); // the first record's ordinal
    EXPECT_EQ(second.size(), 14u + 20);

    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
        Arry* x = nullptr;
        Arry* y = nullptr;
        ASSERT_EQ(xdf.ReadArray(0, &x, 0, -1), nullptr);
        ASSERT_EQ(xdf.ReadArray(1, &y, 0, -1), nullptr);
        std::unique_ptr<Arry> ox(x), oy(y);
        EXPECT_EQ(x->Data(), y->Data());
        EXPECT_EQ(ValuesXdfArrayRecords(*y), (std::vector<double>{5, 5.5, 6, 6.5, 7}));
    }
    // The second read alone takes the data of the first record.
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    Arry* y = nullptr;
    ASSERT_EQ(xdf.ReadArray(1, &y, 0, -1), nullptr);
    std::unique_ptr<Arry> oy(y);
    EXPECT_EQ(ValuesXdfArrayRecords(*y), (std::vector<double>{5, 5.5, 6, 6.5, 7}));
    EXPECT_EQ(y->BufferCount(), 50);
}

// Stored flags of a full-form double array of n elements under the settings.
uint16_t StoredFlags(const std::string& file, int32_t n, int32_t arrayFlags = 0) {
    {
        XtdDataFile xdf;
        EXPECT_EQ(xdf.CreateFile(file.c_str(), 0, nullptr), nullptr);
        Arry a;
        RampXdfArrayRecords(a, n);
        EXPECT_EQ(xdf.WriteArray(a, arrayFlags, 0), nullptr);
    }
    return At<uint16_t>(ReadWholeFile(file), 1024 + 6);
}

TEST_F(XdfArrayRecordsTest, BlocksAreDeflatedFromTheLimitOn) {
    EXPECT_EQ(StoredFlags(folder.File("100.xdf"), 100), 1);
    EXPECT_EQ(StoredFlags(folder.File("200.xdf"), 200), 1 | 0x10);
    EXPECT_EQ(StoredFlags(folder.File("kompakt.xdf"), 200, 1), 0);
    SetCompressionLevel(0);
    EXPECT_EQ(StoredFlags(folder.File("aus.xdf"), 200), 1);
    SetCompressionLevel(1);
    SetCompressionLimit(0);
    EXPECT_EQ(StoredFlags(folder.File("null.xdf"), 1), 1 | 0x10);
    EXPECT_EQ(SetCompressionLevel(42), 1);
    EXPECT_EQ(SetCompressionLevel(-5), 9);
    EXPECT_EQ(SetCompressionLevel(1), -1);
}

TEST_F(XdfArrayRecordsTest, ADeflatedBlockInflatesWithPlainZlib) {
    Arry a;
    RampXdfArrayRecords(a, 20000, 0.25);
    Arry last;
    RampXdfArrayRecords(last, 300, 2.0);
    Write([&](XtdDataFile& xdf) {
        ASSERT_EQ(xdf.WriteArray(a, 0, 0), nullptr);
        ASSERT_EQ(xdf.WriteArray(last, 0, 0), nullptr);
    });
    const std::vector<uint8_t> r = Record(0);
    ASSERT_EQ(At<uint16_t>(r, 6), 1 | 0x10);
    ASSERT_EQ(At<uint32_t>(r, 10), 160000u);
    std::vector<uint8_t> plain(160000);
    uLongf plainLength = plain.size();
    ASSERT_EQ(uncompress(plain.data(), &plainLength, r.data() + 34, r.size() - 34), Z_OK);
    ASSERT_EQ(plainLength, 160000u);
    EXPECT_EQ(std::memcmp(plain.data(), a.Data(), plainLength), 0);

    // The last record's stream reaches to the end of the container.
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    for (int32_t n = 0; n < 2; ++n) {
        Arry* back = nullptr;
        ASSERT_EQ(xdf.ReadArray(n, &back, 0, -1), nullptr);
        std::unique_ptr<Arry> owned(back);
        EXPECT_EQ(ValuesXdfArrayRecords(*back), ValuesXdfArrayRecords(n == 0 ? a : last));
    }
}

TEST_F(XdfArrayRecordsTest, ComplexDataReadAsRealAreRefused) {
    Arry c;
    c.Construct1D(kArryComplex, 2);
    Write([&](XtdDataFile& xdf) { ASSERT_EQ(xdf.WriteArray(c, 0, 0), nullptr); });
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    Arry* back = reinterpret_cast<Arry*>(1);
    EXPECT_STREQ(xdf.ReadArray(0, &back, 0, kArryDouble),
                 "Konvertierung komplex nach reell nicht möglich");
    EXPECT_EQ(back, nullptr);
}

TEST_F(XdfArrayRecordsTest, ShapeOnlyRecordsNeedPermission) {
    Arry a;
    RampXdfArrayRecords(a, 4);
    Write([&](XtdDataFile& xdf) {
        ASSERT_EQ(xdf.WriteArray(a, 2, 0), nullptr);
        ASSERT_EQ(xdf.WriteArray(Arry(), 0, 0), nullptr);
    });
    EXPECT_EQ(Record(0).size(), 14u + 20);
    EXPECT_EQ(Record(1).size(), 14u);
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    Arry* back = nullptr;
    EXPECT_STREQ(xdf.ReadArray(0, &back, 0, -1), "Das Array besitzt keine Daten");
    ASSERT_EQ(xdf.ReadArray(0, &back, 1, -1), nullptr);
    std::unique_ptr<Arry> owned(back);
    EXPECT_EQ(back->Length(), 4);
    EXPECT_EQ(back->Data(), nullptr);
    Arry* empty = nullptr;
    ASSERT_EQ(xdf.ReadArray(1, &empty, 0, -1), nullptr);
    std::unique_ptr<Arry> ownedEmpty(empty);
    EXPECT_EQ(empty->Descriptors(), nullptr);
}

// Damaged records: each is refused with its text, nothing read outside the file.
struct Damage {
    const char* name;
    size_t offset; // from the record's start
    uint32_t value;
    int width;
    const char* error;
};

// Test names and failure messages show the case by name, not its bytes.
void PrintTo(const Damage& d, std::ostream* out) {
    *out << d.name;
}

class XdfDamagedArrayTest : public XdfArrayRecordsTest,
                            public ::testing::WithParamInterface<Damage> {};

TEST_P(XdfDamagedArrayTest, IsRefused) {
    const Damage& d = GetParam();
    Arry a;
    RampXdfArrayRecords(a, 300);
    Write([&](XtdDataFile& xdf) { ASSERT_EQ(xdf.WriteArray(a, 0, 0), nullptr); });
    std::vector<uint8_t> bytes = ReadWholeFile(name);
    std::memcpy(bytes.data() + 1024 + d.offset, &d.value, d.width);
    WriteWholeFile(name, bytes);
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    Arry* back = nullptr;
    EXPECT_STREQ(xdf.ReadArray(0, &back, 0, -1), d.error);
    EXPECT_EQ(back, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Records, XdfDamagedArrayTest,
    ::testing::Values(
        Damage{"Tag", 0, 1234, 2, "Datentyp nicht bekannt"},
        Damage{"Typ", 4, 9, 2, "Datentyp nicht bekannt"},
        Damage{"ElfDimensionen", 2, 11, 2, "Array-Dimensionszahl zu groß"},
        Damage{"Listenlaenge", 8, 24, 2,
               "Ungültige Datenobjektgröße (aus neuerer Programm-Version oder beschädigter Datei)"},
        Damage{"Datenlaenge", 10, 2408, 4,
               "Ungültige Datenobjektgröße (aus neuerer Programm-Version oder beschädigter Datei)"},
        // Extents whose product far exceeds what the record holds.
        Damage{"GrosseAusdehnung", 14, 0x10000000, 4,
               "Ungültige Datenobjektgröße (aus neuerer Programm-Version oder beschädigter Datei)"},
        Damage{"RiesigeAusdehnung", 14, 0x7FFFFFFF, 4, "Array zu groß"},
        Damage{"Stream", 36, 0xDEADBEEF, 4, "Entpacken der Daten nicht möglich"},
        // A collapsed position of the smallest 32-bit number.
        Damage{"FesterWertMinimal", 30, 0x80000000u, 4, "Ungültiger Array-Index"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Damage inside a deflated block that a reader stopping as soon as the block is
// full would never see. A deflated array of 300 doubles is followed by a text
// record; each damage is refused with 17247, no array is made, and the inflater
// leaves the whole block zero.
struct StreamDamage {
    const char* name;
    // Changes the file; `streamEnd` is the offset of the byte behind the stream.
    void (*apply)(std::vector<uint8_t>& bytes, size_t streamEnd);
    uint32_t blockBytes; // what the damaged record says its block holds
};

void PrintTo(const StreamDamage& d, std::ostream* os) {
    *os << d.name;
}

template <class T> void PutXdfArrayRecords(std::vector<uint8_t>& bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

constexpr size_t kArrayStart = 1024;
constexpr size_t kStreamStart = kArrayStart + 14 + 20;
constexpr size_t kSecondEntryOffset = 120 + 8 + 4;

const StreamDamage kStreamDamages[] = {
    // The stream's Adler-32 checksum, its last four bytes.
    {"Pruefsumme", [](std::vector<uint8_t>& b, size_t end) { b[end - 1] ^= 0x5A; }, 2400},
    // The record says 200 elements; the stream holds 300.
    {"StreamLaengerAlsDerBlock",
     [](std::vector<uint8_t>& b, size_t) {
         PutXdfArrayRecords<uint32_t>(b, kArrayStart + 10, 1600);
         PutXdfArrayRecords<int32_t>(b, kArrayStart + 14, 200);
         PutXdfArrayRecords<int32_t>(b, kArrayStart + 22, 200);
     },
     1600},
    // The next record starts four bytes behind the stream's end.
    {"LueckeHinterDemStream",
     [](std::vector<uint8_t>& b, size_t end) {
         b.insert(b.begin() + static_cast<ptrdiff_t>(end), 4, 0);
         PutXdfArrayRecords<uint32_t>(b, kSecondEntryOffset, static_cast<uint32_t>(end + 4));
         PutXdfArrayRecords<uint32_t>(b, 16,
                                      At<uint32_t>(b, 16) + 4); // the end of data moves with it
     },
     2400},
};

class XdfDamagedStreamTest : public XdfArrayRecordsTest,
                             public ::testing::WithParamInterface<StreamDamage> {};

TEST_P(XdfDamagedStreamTest, IsRefusedAndZeroed) {
    Arry a;
    RampXdfArrayRecords(a, 300, 0.5);
    Write([&](XtdDataFile& xdf) {
        ASSERT_EQ(xdf.WriteArray(a, 0, 0), nullptr);
        ASSERT_EQ(xdf.WriteText("Ende", 0), nullptr);
    });
    std::vector<uint8_t> bytes = ReadWholeFile(name);
    ASSERT_EQ(At<uint16_t>(bytes, kArrayStart + 6), 1 | 0x10);
    ASSERT_EQ(At<uint32_t>(bytes, 16), bytes.size()); // the end of data
    const size_t streamEnd = At<uint32_t>(bytes, kSecondEntryOffset);
    GetParam().apply(bytes, streamEnd);
    WriteWholeFile(name, bytes);

    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    Arry* back = nullptr;
    EXPECT_STREQ(xdf.ReadArray(0, &back, 0, -1), "Entpacken der Daten nicht möglich");
    EXPECT_EQ(back, nullptr);
    delete back;

    ASSERT_EQ(xdf.SeekEntry(0, kXdfArray), nullptr);
    ASSERT_EQ(xdf.Seek(kStreamStart), static_cast<int64_t>(kStreamStart));
    std::vector<uint8_t> block(GetParam().blockBytes, 0xAB);
    EXPECT_EQ(xdf.ReadInflated(block.data(), block.size()), kFileInflateFailed);
    EXPECT_EQ(std::count(block.begin(), block.end(), 0), static_cast<ptrdiff_t>(block.size()));
    // The record behind is untouched by the damage.
    NewStr text;
    EXPECT_EQ(xdf.ReadString(0, text), nullptr);
    EXPECT_STREQ(text.Text(), "Ende");
}

INSTANTIATE_TEST_SUITE_P(Records, XdfDamagedStreamTest, ::testing::ValuesIn(kStreamDamages),
                         [](const ::testing::TestParamInfo<StreamDamage>& info) {
                             return std::string(info.param.name);
                         });

// A full directory reserves its next block of entries right behind the last
// record: a deflated array there ends where that block begins and reads.
TEST_F(XdfArrayRecordsTest, AStreamBeforeADirectoryBlockReads) {
    Arry a;
    RampXdfArrayRecords(a, 300, 0.5);
    Write([&](XtdDataFile& xdf) {
        for (int i = 0; i < 111; ++i)
            ASSERT_EQ(xdf.WriteText("x", 0), nullptr);
        ASSERT_EQ(xdf.WriteArray(a, 0, 0), nullptr);
        ASSERT_EQ(xdf.WriteText("danach", 0), nullptr);
    });
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    ASSERT_EQ(xdf.GetEntryType(112), kXdfExtension);
    ASSERT_GT(xdf.Entry(112)->offset, xdf.Entry(111)->offset);
    ASSERT_GT(xdf.Entry(113)->offset, xdf.Entry(112)->offset);
    Arry* back = nullptr;
    ASSERT_EQ(xdf.ReadArray(0, &back, 0, -1), nullptr);
    std::unique_ptr<Arry> owned(back);
    EXPECT_EQ(ValuesXdfArrayRecords(*back), ValuesXdfArrayRecords(a));
}

TEST_F(XdfArrayRecordsTest, ExtentsBeyondTheRecordAreNotAllocated) {
    // Raw data: 100 doubles stored; the extent and the length word say a million.
    Arry a;
    RampXdfArrayRecords(a, 100);
    Write([&](XtdDataFile& xdf) { ASSERT_EQ(xdf.WriteArray(a, 0, 0), nullptr); });
    std::vector<uint8_t> bytes = ReadWholeFile(name);
    const int32_t extent = 1000000;
    const uint32_t length = 8000000;
    std::memcpy(bytes.data() + 1024 + 14, &extent, 4);
    std::memcpy(bytes.data() + 1024 + 10, &length, 4);
    WriteWholeFile(name, bytes);
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    Arry* back = nullptr;
    EXPECT_STREQ(xdf.ReadArray(0, &back, 0, -1), "Unerwartet Dateiende erreicht");
    EXPECT_EQ(back, nullptr);
}

TEST_F(XdfArrayRecordsTest, ATruncatedStreamIsAnError) {
    Arry a;
    RampXdfArrayRecords(a, 5000, 0.1);
    Write([&](XtdDataFile& xdf) { ASSERT_EQ(xdf.WriteArray(a, 0, 0), nullptr); });
    std::vector<uint8_t> bytes = ReadWholeFile(name);
    bytes.resize(bytes.size() - 40);
    WriteWholeFile(name, bytes);
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    Arry* back = nullptr;
    EXPECT_NE(xdf.ReadArray(0, &back, 0, -1), nullptr);
    EXPECT_EQ(back, nullptr);
}

// Arrays read while a parallel inflation runs hold, after its end, what the
// serial reading gives; arrays that are widened or converted are read at once.
// A damaged stream is reported by the end (the first in file order), its block
// zero and the others whole; an array dropped before the end costs nothing.
TEST_F(XdfArrayRecordsTest, ParallelInflationGivesTheValuesOfTheSerialReading) {
    constexpr int32_t kArrays = 12;
    std::vector<std::unique_ptr<Arry>> written;
    for (int32_t k = 0; k < kArrays; ++k) {
        auto a = std::make_unique<Arry>();
        if (k == 3) {
            a->Construct1D(kArryFloat, 900);
            for (int32_t i = 0; i < 900; ++i)
                a->At1D<float>(i) = float(i) * 0.5f;
        } else if (k == 5) {
            a->Construct1D(kArryLong, 700);
            for (int32_t i = 0; i < 700; ++i)
                a->At1D<int32_t>(i) = i * 3 - 100;
        } else if (k == 8) {
            RampXdfArrayRecords(*a, 20, 2.0); // below the limit: stored raw
        } else {
            RampXdfArrayRecords(*a, 400 + 1731 * k, 0.001 * (k + 1));
        }
        written.push_back(std::move(a));
    }
    Write([&](XtdDataFile& xdf) {
        for (int32_t k = 0; k < kArrays; ++k)
            ASSERT_EQ(xdf.WriteArray(*written[size_t(k)], 0, uint16_t(k)), nullptr);
    });
    const std::vector<uint8_t> good = ReadWholeFile(name);
    // The record behind array k begins where its stream ends.
    const auto streamEnd = [&](int32_t k) {
        return At<uint32_t>(good, 120 + 8 * size_t(k + 1) + 4);
    };
    // Reads every array as doubles, with or without a parallel inflation; the
    // arrays and the error texts of ReadArray, and the end's code.
    struct Reading {
        std::vector<std::unique_ptr<Arry>> arrays;
        std::vector<std::string> errors;
        int32_t end = 0;
    };
    const auto read = [&](bool parallel, int32_t drop) {
        Reading r;
        XtdDataFile xdf;
        EXPECT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
        if (parallel) xdf.BeginParallelInflate();
        for (int32_t k = 0; k < kArrays; ++k) {
            Arry* back = nullptr;
            const char* error = xdf.ReadArray(k, &back, 0, kArryDouble);
            r.errors.emplace_back(error ? error : "");
            r.arrays.emplace_back(back);
            if (k == drop) r.arrays.back().reset();
        }
        r.end = xdf.EndParallelInflate();
        return r;
    };
    const Reading serial = read(false, -1);
    for (int32_t k = 0; k < kArrays; ++k) {
        ASSERT_EQ(serial.errors[size_t(k)], "") << k;
        ASSERT_EQ(serial.arrays[size_t(k)]->Length(), written[size_t(k)]->Length());
    }
    const Reading parallel = read(true, 6);
    EXPECT_EQ(parallel.end, 0);
    for (int32_t k = 0; k < kArrays; ++k) {
        if (k == 6) continue;
        SCOPED_TRACE(k);
        EXPECT_EQ(parallel.errors[size_t(k)], "");
        EXPECT_EQ(ValuesXdfArrayRecords(*parallel.arrays[size_t(k)]),
                  ValuesXdfArrayRecords(*serial.arrays[size_t(k)]));
    }

    // The checksums of arrays 4 and 9 damaged.
    std::vector<uint8_t> damaged = good;
    damaged[streamEnd(4) - 1] ^= 0x5A;
    damaged[streamEnd(9) - 1] ^= 0x5A;
    WriteWholeFile(name, damaged);
    EXPECT_EQ(read(false, -1).errors[4], "Entpacken der Daten nicht möglich");
    const Reading failed = read(true, -1);
    EXPECT_EQ(failed.end, kFileInflateFailed);
    for (int32_t k = 0; k < kArrays; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(failed.arrays[size_t(k)], nullptr);
        const std::vector<double> values = ValuesXdfArrayRecords(*failed.arrays[size_t(k)]);
        if (k == 4 || k == 9) {
            EXPECT_EQ(std::count(values.begin(), values.end(), 0.0),
                      static_cast<ptrdiff_t>(values.size()));
        } else {
            EXPECT_EQ(values, ValuesXdfArrayRecords(*serial.arrays[size_t(k)]));
        }
    }
    // A stream cut by the end of the file: as the serial reading says.
    std::vector<uint8_t> cut = good;
    cut.resize((streamEnd(kArrays - 2) + good.size()) / 2);
    WriteWholeFile(name, cut);
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    xdf.BeginParallelInflate();
    Arry* last = nullptr;
    ASSERT_EQ(xdf.ReadArray(kArrays - 1, &last, 0, kArryDouble), nullptr);
    std::unique_ptr<Arry> owned(last);
    EXPECT_EQ(xdf.EndParallelInflate(), kFileUnexpectedEnd);
}

} // namespace

namespace {

// Arrays deflated on all cores ahead of their records give the same container,
// byte for byte, as the writer deflating each one itself; an array that is not
// written leaves nothing behind.
TEST(XdfPrecompression, GivesTheBytesOfTheSerialWriter) {
    const int32_t level = SetCompressionLevel(1);
    const uint32_t limit = SetCompressionLimit(1024);
    std::vector<std::unique_ptr<Arry>> arrays;
    for (int32_t k = 0; k < 9; ++k) {
        auto a = std::make_unique<Arry>();
        a->Construct1D(kArryDouble, 3000 + 977 * k);
        for (int32_t i = 0; i < a->Count(); ++i)
            a->At1D<double>(i) = (i % (7 + k)) * 0.25 + k;
        arrays.push_back(std::move(a));
    }
    auto small = std::make_unique<Arry>();
    small->Construct1D(kArryDouble, 10); // below the limit: stored raw
    const auto write = [&](bool ahead) {
        XtdMemFile file;
        file.CreateInMemory(0, nullptr);
        if (ahead) {
            std::vector<const Arry*> all;
            for (const auto& a : arrays)
                all.push_back(a.get());
            all.push_back(small.get());
            file.PrecompressArrays(all);
        }
        for (size_t k = 0; k + 1 < arrays.size(); ++k) // the last one is left out
            EXPECT_EQ(file.WriteArray(*arrays[k], 0, uint16_t(k)), nullptr);
        EXPECT_EQ(file.WriteArray(*small, 0, 99), nullptr);
        file.DropPrecompressed();
        file.Close(true);
        return std::string(file.Bytes(), file.Size());
    };
    const std::string serial = write(false);
    const std::string ahead = write(true);
    EXPECT_GT(serial.size(), 1024u);
    EXPECT_TRUE(serial == ahead);
    SetCompressionLevel(level);
    SetCompressionLimit(limit);
}

} // namespace
