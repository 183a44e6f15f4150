// Binary spectrometer files: Cary5 block chains, the two layouts of the "other
// spectra" files and Bruker IFS25 interferometer spectra. Every offset and count
// read from a file is checked against the file's length before use.
#include "datafiles/data_file.h"
#include "datafiles/file_errors.h"
#include "optics/measurement_files.h"
#include "optics/measurement_loader.h"
#include "optics/optics_values.h"

#include <cstring>
#include <string>

namespace {

// Turns a spectrometer file held in memory into the loader's X and Y arrays, caption, data type
// and unit. LoadInstrumentFile reads the whole file, ParseInstrumentFile picks the parser by kind,
// and the host receives the measurement only if parsing succeeded. The parsers read through a
// bounds-checking view that refers to the caller's byte vector, which must outlive it. They write
// X and Y only after the range checks have passed, though the caption may already be set when a
// parser fails.
class Bytes {
public:
    explicit Bytes(const std::vector<uint8_t>& b) : bytes(b) {}
    bool Has(int64_t offset, int64_t n) const {
        return offset >= 0 && n >= 0 && offset + n <= static_cast<int64_t>(bytes.size());
    }
    // Checks nothing itself: the caller must first have Has() confirm the range. memcpy allows
    // unaligned offsets, such as the float at 10, and the value is taken in the machine's own byte
    // order.
    template <typename T> T At(int64_t offset) const {
        T v;
        std::memcpy(&v, bytes.data() + offset, sizeof(T));
        return v;
    }
    // n characters at offset up to the first zero byte.
    std::string Text(int64_t offset, int64_t n) const {
        std::string s;
        for (int64_t i = 0; i < n && Has(offset + i, 1); ++i) {
            const char c = static_cast<char>(bytes[static_cast<size_t>(offset + i)]);
            if (c == 0) break;
            s += c;
        }
        return s;
    }

private:
    const std::vector<uint8_t>& bytes;
};

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// The file name without its path and without its extension.
std::string BaseName(const char* name) {
    std::string s = FileNameWithoutPath(name);
    const size_t dot = s.rfind('.');
    if (dot != std::string::npos) s.erase(dot);
    return s;
}

// Spaces n values evenly from a to b, both ends included; a single value is a. With `wavelengths`
// the even spacing is in nm and each value is then turned into 1/cm, so 500 becomes 20000.
Values Ramp(double a, double b, size_t n, bool wavelengths) {
    Values x(n);
    for (size_t i = 0; i < n; ++i) {
        const double v =
            n > 1 ? a + (b - a) * static_cast<double>(i) / static_cast<double>(n - 1) : a;
        x[i] = wavelengths ? 1e7 / v : v;
    }
    return x;
}

constexpr int64_t kCaryMaxValues = 0x1FFFFFFF;

// The blocks form a chain from offset 220: next offset, first abscissa, step and entry count (16
// bytes), then 5-byte entries of a flag byte and a float. A next offset of 0 ends the chain.
int32_t ParseCary(DatLdr& loader, const Bytes& b, MeasurementLoadHost& host) {
    if (!b.Has(0, 224)) return kLoadReadError;
    std::string title = TrimRight(b.Text(4, 40));
    const size_t current = title.find("CURRENTt#");
    if (current != std::string::npos) title.replace(current, 9, BaseName(loader.fileName));
    loader.caption[0].Assign(("Transmission " + title + "  " + b.Text(46, 20)).c_str());
    Values x, y;
    int64_t block = 220;
    while (block != 0) {
        if (!b.Has(block, 16)) return kLoadReadError;
        const int32_t next = b.At<int32_t>(block);
        const float first = b.At<float>(block + 4);
        const float step = b.At<float>(block + 8);
        const int32_t count = b.At<int32_t>(block + 12);
        // The product is formed in 64 bits: a count of 500000000 needs 2500000000 bytes, which
        // would overflow int32_t and could slip through the check.
        if (count < 0 || !b.Has(block + 16, int64_t{count} * 5)) return kLoadReadError;
        bool full = false;
        for (int32_t i = 0; i < count; ++i) {
            const int64_t entry = block + 16 + int64_t{i} * 5;
            // Only the low six bits decide, so 0x01, 0x41 and 0x81 are taken and 0x02 is skipped.
            if ((b.At<uint8_t>(entry) & 0x3F) != 1) continue;
            if (static_cast<int64_t>(y.size()) >= kCaryMaxValues) {
                full = true;
                break;
            }
            y.push_back(b.At<float>(entry + 1));
            // Uses the entry's index in the block, not the number of values kept, so skipped
            // entries leave gaps. With first 800 and step -1, entry 3 lies at 797 even if entry 2
            // was skipped.
            x.push_back(static_cast<double>(first) + static_cast<double>(step) * i);
        }
        // Reaching the limit is no error: the values collected so far are kept and loaded after
        // the message.
        if (full) {
            host.Message(loader.fileName, "Zu viele Messwerte!");
            break;
        }
        // A chain that points back would never end; such a file is damaged.
        if (next != 0 && next <= block) return kLoadReadError;
        block = next;
    }
    if (y.empty()) {
        loader.message.Assign(kNoDataText);
        return kLoadReadError;
    }
    for (double& v : x)
        v = 1e7 / v;
    WriteArray(loader.X, x);
    WriteArray(loader.Y, y);
    loader.dataType[0] = 0;
    loader.abscissaKind = DatLdr::kOverWavelength;
    loader.unitCode = kUnitEv;
    return kOptCary5;
}

int32_t ParseOtherSpectrum(DatLdr& loader, const Bytes& b) {
    if (b.Has(0, 24) && b.At<uint8_t>(15) == 64 && b.At<uint8_t>(23) == 64) {
        const int64_t n = b.At<int16_t>(4);
        // Two arrays of n 4-byte values with 32 bytes between them: for n = 100 the abscissas fill
        // 512 to 911 and the ordinates 944 to 1343. Both ranges must fit.
        if (n <= 0 || !b.Has(512, 4 * n) || !b.Has(544 + 4 * n, 4 * n)) return kLoadReadError;
        Values x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            x[static_cast<size_t>(i)] = b.At<float>(512 + 4 * i);
            // The integers are fixed-point numbers with 21 fractional bits: 1048576 becomes 0.5.
            y[static_cast<size_t>(i)] = b.At<int32_t>(544 + 4 * n + 4 * i) / 2097152.0;
        }
        WriteArray(loader.X, x);
        WriteArray(loader.Y, y);
        loader.dataType[0] = 8;
        loader.abscissaKind = 0;
        loader.unitCode = kUnitWavenumber;
        loader.caption[0].Assign("Messdaten");
        return kOptOtherSpectra;
    }
    if (!b.Has(0, 120)) return kLoadReadError;
    const double first = b.At<float>(10);
    const double last = b.At<float>(14);
    const double scale = b.At<float>(18);
    const std::string caption =
        FileNameWithoutPath(loader.fileName) + "  " + b.Text(109, 8) + " " + b.Text(100, 5);
    loader.caption[0].Assign(caption.c_str());
    const int64_t n = b.At<int16_t>(118);
    if (n <= 0 || !b.Has(120, 4 * n)) return kLoadReadError;
    Values y(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        y[static_cast<size_t>(i)] = b.At<float>(120 + 4 * i);
        // A zero, negative or NaN scale leaves the values as stored, which also avoids a division
        // by zero.
        if (scale > 0) y[static_cast<size_t>(i)] /= scale;
    }
    WriteArray(loader.Y, y);
    WriteArray(loader.X, Ramp(first, last, y.size(), true));
    loader.dataType[0] = 0;
    loader.abscissaKind = DatLdr::kOverWavelength;
    loader.unitCode = kUnitEv;
    return kOptOtherSpectra;
}

int32_t ParseBruker(DatLdr& loader, const Bytes& b) {
    if (!b.Has(0, 506)) return kLoadReadError;
    const double first = b.At<float>(4);
    const double second = b.At<float>(8);
    const int64_t n = b.At<int16_t>(16);
    const std::string caption =
        "IR-Trn " + b.Text(120, 10) + " " + b.Text(129, 10) + ", " + b.Text(151, 80);
    loader.caption[0].Assign(caption.c_str());
    if (n <= 0 || !b.Has(506, 2 * n)) return kLoadReadError;
    Values y(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        y[static_cast<size_t>(i)] = b.At<int16_t>(506 + 2 * i) * 2.5e-7;
    WriteArray(loader.Y, y);
    WriteArray(loader.X, Ramp(first, second, y.size(), false));
    if (loader.loadMode == -1) loader.SetSiliconSubstrate();
    loader.dataType[0] = 0;
    loader.abscissaKind = 0;
    loader.unitCode = kUnitWavenumber;
    return kOptBrukerIfs25;
}

} // namespace

const char* ReadWholeFile(const char* name, std::vector<uint8_t>& bytes, int64_t cap) {
    DataFile file;
    if (const char* error = file.OpenRead(name, false)) return error;
    const int64_t length = file.Length();
    if (length < 0) return FileErrorText(kFileUnexpectedEnd);
    // Tested before the resize, so an oversized file costs no memory.
    if (length > cap) return FileErrorText(kFileArrayTooLarge);
    bytes.resize(static_cast<size_t>(length));
    if (length > 0)
        if (const char* error = file.ReadRaw(bytes.data(), static_cast<uint32_t>(length)))
            return error;
    return nullptr;
}

int32_t ParseInstrumentFile(DatLdr& loader, int32_t kind, const std::vector<uint8_t>& bytes,
                            MeasurementLoadHost& host) {
    const Bytes b(bytes);
    switch (kind) {
    case kOptCary5:
        return ParseCary(loader, b, host);
    case kOptOtherSpectra:
        return ParseOtherSpectrum(loader, b);
    case kOptBrukerIfs25:
        return ParseBruker(loader, b);
    default:
        loader.message.Assign("Format nicht implementiert!");
        return kLoadNotIdentified;
    }
}

int32_t LoadInstrumentFile(DatLdr& loader, MeasurementLoadHost& host) {
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(loader.fileName, bytes)) return kLoadOpenError;
    // loader.fileKind must be set before the call; it alone chooses the layout.
    const int32_t result = ParseInstrumentFile(loader, loader.fileKind, bytes, host);
    if (result < 0) return result;
    return host.TakeMeasurement(loader) ? result : kLoadReadError;
}
