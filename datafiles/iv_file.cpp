// Reading of the current-voltage measurement files.
#include "datafiles/iv_file.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "core/strings/str_printf.h"
#include "datafiles/data_file.h"
#include "datafiles/file_errors.h"
#include "datafiles/import_target.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUnknownFormat = "Unbekanntes Dateiformat!";

// The reads of one import; the first failure is kept and later reads do nothing.
class IvReader {
public:
    // Keeps a reference, so the file must outlive the reader.
    explicit IvReader(DataFile& f) : file(f) {}

    // Because the first error sticks, callers can read a row of fields and test `error` once, but
    // must do so before using the values.
    void Read(int64_t offset, void* out, uint32_t n) {
        if (error) return;
        if (file.Seek(offset) != offset) {
            error = FileErrorText(kFileUnexpectedEnd);
            return;
        }
        error = file.ReadRaw(out, n);
    }
    // Yields 0 when an earlier read failed. The bytes are taken in the machine's own order.
    float Float(int64_t offset) {
        float value = 0;
        Read(offset, &value, sizeof value);
        return value;
    }
    int16_t Int16(int64_t offset) {
        int16_t value = 0;
        Read(offset, &value, sizeof value);
        return value;
    }
    // A fixed text field without its trailing blanks.
    std::string Text(int64_t offset, uint32_t n) {
        // The field need not end with a zero byte, hence the bounded length. After an earlier
        // error the buffer stays zeroed and the text comes out empty.
        std::vector<char> bytes(n, 0);
        Read(offset, bytes.data(), n);
        std::string text(bytes.data(), strnlen(bytes.data(), n));
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
    // n floats into a new array of doubles.
    void Floats(int64_t offset, int32_t n, Arry& array) {
        // `n` must not be negative, as it would turn into a huge size; `ReadDataFile` refuses
        // counts below 1 beforehand. The array is built only after the read has succeeded.
        std::vector<float> values(static_cast<size_t>(n));
        Read(offset, values.data(), static_cast<uint32_t>(n * sizeof(float)));
        if (error) return;
        array.Construct1D(kArryDouble, n);
        double* out = reinterpret_cast<double*>(array.Data());
        for (int32_t i = 0; i < n; ++i)
            out[i] = values[static_cast<size_t>(i)];
    }

    DataFile& file;
    const char* error = nullptr;
};

// Pairs of floats (voltage, current) into X and Y.
void ReadPairs(IvReader& reader, int64_t offset, int32_t n, Arry& x, Arry& y) {
    std::vector<float> pairs(static_cast<size_t>(2 * n));
    reader.Read(offset, pairs.data(), static_cast<uint32_t>(pairs.size() * sizeof(float)));
    if (reader.error) return;
    x.Construct1D(kArryDouble, n);
    y.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i) {
        reinterpret_cast<double*>(x.Data())[i] = pairs[static_cast<size_t>(2 * i)];
        reinterpret_cast<double*>(y.Data())[i] = pairs[static_cast<size_t>(2 * i + 1)];
    }
}

// The module files of 2200 or 2220 bytes.
void ReadModule(IvReader& reader, int64_t length, Arry& x, Arry& y, std::string& name) {
    // The fields are packed without alignment: seven characters from 12, then a number at the odd
    // offset 19. Each is copied into a variable of its own, and errors are tested once after the
    // pairs.
    const std::string module = reader.Text(12, 7);
    const int16_t number = reader.Int16(19);
    const int16_t nx = reader.Int16(61);
    const int16_t ny = reader.Int16(63);
    const float area = reader.Float(65);
    const float irradiance = reader.Float(69);
    const float voc = reader.Float(99);
    const float isc = reader.Float(103);
    const float power = reader.Float(119);
    // 256 pairs of two floats take 2048 bytes, so they end exactly at the end of the file: 152 +
    // 2048 = 2200 and 172 + 2048 = 2220.
    ReadPairs(reader, length == 2200 ? 152 : 172, 256, x, y);
    if (reader.error) return;
    // Fill factor in percent: 60 W at 20 V and 4 A gives 100 * 60 / 80 = 75.
    const double fill = 100.0 * power / (static_cast<double>(voc) * isc);
    // Cells times area times irradiance is the incoming power in mW, so the factor 100000 combines
    // percent with 1000 mW per W. 40 cells of 100 cm² at 100 mW/cm² receive 400000 mW; 60 W of
    // output is then 15 %.
    const double efficiency = 100000.0 * power / (static_cast<double>(nx) * ny * area * irradiance);
    name = "Modul " + module;
    name += StrPrintf(".%d, ", number);
    name += StrPrintf("%dx%d Zellen x %.1fcm², %.0fmW/cm²\\n", nx, ny, static_cast<double>(area),
                      static_cast<double>(irradiance));
    name += StrPrintf("Voc=%.2fV", static_cast<double>(voc));
    name += StrPrintf(", Isc=%.2fA", static_cast<double>(isc));
    name +=
        StrPrintf(", P=%.1fW, FF=%.1f%%, Eff=%.2f%%", static_cast<double>(power), fill, efficiency);
}

// The offsets of the two layouts of the DATA files.
struct DataLayout {
    // Where a layout has its time of day; `ReadDataFile` recognizes the layout by it.
    int64_t time;
    int64_t firstText;
    uint32_t firstLength;
    int64_t secondText;
    uint32_t secondLength;
    int64_t efficiency, vmp, imp, fill, voc, isc, count, voltages, currents;
};

// From the first layout to the second, the time, the numbers and the curves all move by 734 bytes,
// but the two texts do not. In both, the currents start 1028 bytes after the voltages.
constexpr DataLayout kDataLayouts[2] = {
    {82, 38, 8, 46, 20, 174, 150, 154, 170, 130, 134, 182, 2248, 3276},
    {816, 273, 25, 298, 16, 908, 884, 888, 904, 864, 868, 916, 2982, 4010},
};

const char* ReadDataFile(IvReader& reader, Arry& x, Arry& y, std::string& name) {
    static const char kMagic[18] = {'D', 'A', 'T', 'A', ' ', ' ',    ' ',    ' ',    ' ',
                                    ' ', ' ', ' ', ' ', ' ', '\xFF', '\xFF', '\xFF', '\xFF'};
    char head[18] = {};
    reader.Read(0, head, sizeof head);
    // All 18 bytes must match, including the four FF bytes. A file too short for them is reported
    // as an unknown format, not as a read error.
    if (reader.error || std::memcmp(head, kMagic, sizeof head) != 0) return kUnknownFormat;
    const std::string ident = reader.Text(18, 20);
    const DataLayout* layout = nullptr;
    for (const DataLayout& candidate : kDataLayouts) {
        // The probe reads through the file and not through the reader. A failed probe therefore
        // leaves no error behind that would block the reads that follow.
        if (IsTimeAt(reader.file, candidate.time)) {
            layout = &candidate;
            break;
        }
    }
    if (!layout) return kUnknownFormat;
    const std::string first = reader.Text(layout->firstText, layout->firstLength);
    const std::string second = reader.Text(layout->secondText, layout->secondLength);
    const float efficiency = reader.Float(layout->efficiency);
    const float vmp = reader.Float(layout->vmp);
    const float imp = reader.Float(layout->imp);
    const float fill = reader.Float(layout->fill);
    const float voc = reader.Float(layout->voc);
    const float isc = reader.Float(layout->isc);
    // One less than the stored count: 101 gives 100 points. As the count has 16 bits, the byte
    // sizes computed from `n` cannot overflow.
    const int32_t n = reader.Int16(layout->count) - 1;
    // Tested before `n`, because a failed read leaves the count at 0 and would otherwise be
    // reported as missing data.
    if (reader.error) return reader.error;
    // A count of 1 or less leaves no points (and a negative one no sound size).
    if (n < 1) return FileErrorText(kFileNoData);
    reader.Floats(layout->voltages, n, x);
    reader.Floats(layout->currents, n, y);
    if (reader.error) return reader.error;
    name = first + ":" + second;
    name += StrPrintf(", %.3g%%", static_cast<double>(efficiency));
    name += StrPrintf(" %.3gV", static_cast<double>(vmp));
    name += StrPrintf("/%.3gA", static_cast<double>(imp));
    // The fill factor is stored as a fraction here, 0.75 for 75 %, unlike the one `ReadModule`
    // works out in percent.
    name += StrPrintf(" FF=%.3g%%", fill * 100.0);
    name += StrPrintf(" Voc=%.3gV", static_cast<double>(voc));
    name += StrPrintf(" Isc=%.3gA ", static_cast<double>(isc));
    name += ident;
    return nullptr;
}

} // namespace

bool IsTimeAt(DataFile& file, int64_t offset) {
    char bytes[8];
    // A position beyond the end simply means that no time is there. Only the pattern is tested,
    // not the range, so "99:99:99" passes too.
    if (file.Seek(offset) != offset || file.ReadRaw(bytes, sizeof bytes)) return false;
    auto digit = [&bytes](int32_t i) { return bytes[i] >= '0' && bytes[i] <= '9'; };
    return digit(0) && digit(1) && bytes[2] == ':' && digit(3) && digit(4) && bytes[5] == ':' &&
           digit(6) && digit(7);
}

const char* ImportInstrumentFile(DataFile& file, ImportTarget& target, ImportHost& host) {
    IvReader reader(file);
    Arry x;
    Arry y;
    std::string name;
    try {
        const int64_t length = file.Length();
        if (length < 0) return FileErrorText(kFileUnexpectedEnd);
        // Length alone marks a module file; files of other lengths must pass the test of their
        // first bytes in `ReadDataFile`.
        if (length == 2200 || length == 2220) {
            ReadModule(reader, length, x, y, name);
            if (reader.error) return reader.error;
        } else if (const char* error = ReadDataFile(reader, x, y, name)) {
            return error;
        }
        // The empty text means nothing was stored and no further message is due: the user
        // cancelled, or the failure has already been reported through the host.
        if (!AssignImportedDataSet(host, target, &x, &y, nullptr, 0, false, true, &target.options))
            return "";
    } catch (const AnyError& e) {
        return ExceptionErrorText(e);
    }
    host.SetDataSetTexts(target.index, name.c_str(), target.fileName.Text());
    // Moves on only after the texts were set for the data set just filled. The next file of the
    // same import then goes into the one behind it.
    target.index += 1;
    target.count += 1;
    return nullptr;
}
