// Tests of the current-voltage measurement files: both module file lengths, both
// layouts of the DATA files, and damaged files that leave the targets alone.
#include "datafiles/iv_file.h"

#include "core/arrays/arry.h"
#include "datafiles/data_file.h"
#include "datafiles/import_target.h"
#include "fake_import_host.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies n bytes to an offset. If the buffer is too short, it grows just enough and any gap is
// filled with zeros. Bytes around the target stay as they are, so fields can be written in any
// order.
void Put(std::vector<uint8_t>& bytes, size_t offset, const void* data, size_t n) {
    if (bytes.size() < offset + n) bytes.resize(offset + n, 0);
    std::memcpy(bytes.data() + offset, data, n);
}
// memcpy is used because fields such as those at offsets 65 and 99 are not aligned for a float.
void PutFloat(std::vector<uint8_t>& bytes, size_t offset, float value) {
    Put(bytes, offset, &value, 4);
}
void PutInt16(std::vector<uint8_t>& bytes, size_t offset, int16_t value) {
    Put(bytes, offset, &value, 2);
}
// The terminating zero is not written, so the text ends in whatever fills the buffer: zeros in a
// module file, blanks in a DATA file.
void PutText(std::vector<uint8_t>& bytes, size_t offset, const char* text) {
    Put(bytes, offset, text, std::strlen(text));
}

// Builds a module file: the header fields at fixed offsets, then 256 pairs of voltage and current.
// The header values are chosen so that the fill factor and efficiency in the expected name can be
// worked out by hand.
std::vector<uint8_t> ModuleFile(size_t length) {
    std::vector<uint8_t> bytes(length, 0);
    PutText(bytes, 12, "SM55   ");
    PutInt16(bytes, 19, 3);
    PutInt16(bytes, 61, 4);
    PutInt16(bytes, 63, 9);
    PutFloat(bytes, 65, 100.0f);
    PutFloat(bytes, 69, 100.0f);
    PutFloat(bytes, 99, 21.5f);
    PutFloat(bytes, 103, 3.25f);
    PutFloat(bytes, 119, 55.0f);
    // The longer form has 20 more bytes before the pairs. In both forms the 256 pairs of 8 bytes
    // reach exactly to the end: 152 + 2048 = 2200 and 172 + 2048 = 2220.
    const size_t pairs = length == 2200 ? 152 : 172;
    for (int32_t i = 0; i < 256; ++i) {
        // Voltage and current alternate, 4 bytes each. The voltage rises by 0.1 while the current
        // falls from 3.0 to 0.45.
        PutFloat(bytes, pairs + 8 * i, 0.1f * i);
        PutFloat(bytes, pairs + 8 * i + 4, 3.0f - 0.01f * i);
    }
    return bytes;
}

// Builds a DATA file in one of its two layouts. They hold the same values at different offsets,
// and the place where the time stands tells them apart.
std::vector<uint8_t> DataFileBytes(bool second, int16_t n) {
    std::vector<uint8_t> bytes(second ? 4100 : 3400, ' ');
    PutText(bytes, 0, "DATA          ");
    const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    Put(bytes, 14, ff, 4);
    PutText(bytes, 18, "Zelle 17");
    const size_t time = second ? 816 : 82;
    PutText(bytes, time, "12:34:56");
    PutText(bytes, second ? 273 : 38, second ? "Messplatz B" : "Lauf 4");
    PutText(bytes, second ? 298 : 46, "Probe");
    // Both layouts order this block alike from its base: the count lies 52 bytes behind it, at 130
    // + 52 = 182 or 864 + 52 = 916.
    const size_t base = second ? 864 : 130;
    PutFloat(bytes, base, 0.6f);        // Voc
    PutFloat(bytes, base + 4, 0.035f);  // Isc
    PutFloat(bytes, base + 20, 0.5f);   // Vmp
    PutFloat(bytes, base + 24, 0.032f); // Imp
    PutFloat(bytes, base + 40, 0.76f);  // fill factor
    PutFloat(bytes, base + 44, 15.25f); // efficiency
    PutInt16(bytes, second ? 916 : 182, n);
    // Unlike in a module file, voltages and currents are two separate runs, and the currents start
    // 1028 bytes after the voltages in both layouts.
    const size_t volts = second ? 2982 : 2248;
    const size_t amps = second ? 4010 : 3276;
    // The stored count is one more than the number of points: n = 6 writes five, and n = 1 writes
    // none.
    for (int32_t i = 0; i + 1 < n; ++i) {
        PutFloat(bytes, volts + 4 * i, 0.05f * i);
        PutFloat(bytes, amps + 4 * i, 0.035f - 0.001f * i);
    }
    return bytes;
}

// Gathers what an import leaves behind. The host is part of it so that a test can put data sets
// into it before the import starts.
struct Imported {
    const char* error;
    FakeImportHost host;
    ImportTarget target;
};

// Writes the bytes to a file and imports it to index 0. The result goes through a parameter
// because ASSERT_EQ needs a void function.
void Import(const std::vector<uint8_t>& bytes, Imported& out) {
    TempFolder folder;
    const std::string name = folder.File("messung.dat");
    WriteWholeFile(name, bytes);
    DataFile file;
    ASSERT_EQ(file.OpenRead(name.c_str(), false), nullptr);
    out.target.Init(name.c_str());
    out.target.index = 0;
    out.error = ImportInstrumentFile(file, out.target, out.host);
}

std::vector<double> Values(const Arry& array) {
    std::vector<double> values;
    for (int32_t i = 0; i < array.Length(); ++i)
        values.push_back(array.Value1D(i));
    return values;
}

TEST(IvFile, ModuleFilesOfBothLengths) {
    for (const size_t length : {size_t{2200}, size_t{2220}}) {
        SCOPED_TRACE(length);
        Imported result;
        Import(ModuleFile(length), result);
        ASSERT_EQ(result.error, nullptr);
        ASSERT_EQ(result.host.DataSetCount(), 1);
        const DSetList& set = *result.host.sets[0];
        ASSERT_EQ(set.X.Length(), 256);
        ASSERT_EQ(set.Y.Length(), 256);
        // The file stores floats, so the comparison is made as float; the widened double would
        // differ from 1.0 in its last digits.
        EXPECT_FLOAT_EQ(static_cast<float>(set.X.Value1D(10)), 1.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(set.Y.Value1D(255)), 3.0f - 2.55f);
        // The last two figures are calculated: FF = 55 / (21.5 x 3.25) = 78.7%, and Eff = 55 W /
        // (4 x 9 x 100 cm² x 100 mW/cm² = 360 W) = 15.28%. The "\\n" is a backslash followed by an
        // n, not a line break.
        EXPECT_EQ(result.host.names[0],
                  "Modul SM55.3, 4x9 Zellen x 100.0cm², 100mW/cm²\\nVoc=21.50V, Isc=3.25A, "
                  "P=55.0W, FF=78.7%, Eff=15.28%");
        EXPECT_EQ(result.host.sources[0], result.target.fileName.Text());
        // The target moves on from 0 to 1, ready for a following import, and count tells how many
        // sets were filled.
        EXPECT_EQ(result.target.index, 1);
        EXPECT_EQ(result.target.count, 1);
    }
}

// Both layouts must give the same curve and nearly the same name; just the text before the colon
// differs. The efficiency 15.25 is shown with three digits as 15.2.
TEST(IvFile, DataFilesOfBothLayouts) {
    struct Case {
        bool second;
        const char* name;
    };
    const Case cases[] = {
        {false, "Lauf 4:Probe, 15.2% 0.5V/0.032A FF=76% Voc=0.6V Isc=0.035A Zelle 17"},
        {true, "Messplatz B:Probe, 15.2% 0.5V/0.032A FF=76% Voc=0.6V Isc=0.035A Zelle 17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        Imported result;
        Import(DataFileBytes(c.second, 6), result);
        ASSERT_EQ(result.error, nullptr);
        const DSetList& set = *result.host.sets[0];
        // The expected values are float literals widened to double, because that is what a float
        // read from the file becomes. A plain 0.05 would not compare equal.
        EXPECT_EQ(Values(set.X), (std::vector<double>{0.0f, 0.05f, 0.1f, 0.15f, 0.2f}));
        EXPECT_EQ(set.Y.Length(), 5);
        EXPECT_EQ(result.host.names[0], c.name);
    }
}

// A file that fails must change nothing: the held set keeps its data block, the host gets no
// change notice and the target count stays 0.
TEST(IvFile, DamagedFilesLeaveTheTargetAlone) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<uint8_t> longModule = ModuleFile(2220);
    // One byte more than the long module form matches neither length, and the start is not "DATA"
    // either.
    longModule.push_back(0);
    std::vector<uint8_t> noTime = DataFileBytes(false, 6);
    // Byte 84 is the first colon of "12:34:56", which starts at 82. Without it there is no valid
    // time at either place, so the layout cannot be told.
    noTime[84] = '-';
    std::vector<uint8_t> truncated = DataFileBytes(true, 6);
    // The currents start at 4010, so two bytes of the first one are left.
    truncated.resize(4012);
    std::vector<uint8_t> tooMany = DataFileBytes(false, 6);
    // 30000 values of 4 bytes reach far beyond the 3400 bytes of the file.
    PutInt16(tooMany, 182, 30000);
    const Case cases[] = {
        {"2221 bytes without DATA", longModule, "Unbekanntes Dateiformat!"},
        {"no time at either place", noTime, "Unbekanntes Dateiformat!"},
        {"truncated currents", truncated, "Unerwartet Dateiende erreicht"},
        {"count beyond the file", tooMany, "Unerwartet Dateiende erreicht"},
        {"empty", {}, "Unbekanntes Dateiformat!"},
        {"no points", DataFileBytes(false, 1), "Keine Daten gefunden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Imported result;
        // The set must be in the host before Import runs. The address of its X data is noted so
        // that a replacement by an equal array would also be noticed.
        auto kept = std::make_unique<DSetList>();
        kept->X.Construct1D(kArryDouble, 2);
        const char* x = kept->X.Data();
        result.host.sets.push_back(std::move(kept));
        Import(c.bytes, result);
        EXPECT_STREQ(result.error, c.error);
        EXPECT_EQ(result.host.DataSetCount(), 1);
        EXPECT_EQ(result.host.sets[0]->X.Data(), x);
        EXPECT_EQ(result.host.propagations, 0);
        EXPECT_EQ(result.target.count, 0);
    }
}

} // namespace
