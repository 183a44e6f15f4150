/*
 * Converts an image list to text and back. Writing puts out the header lines, then one row per
 * entry in position order, and saving goes through a temporary file beside the target. Reading
 * walks the text line by line: the numeric header values are only collected at first, while each
 * row appends its entry at once; the values are applied after the last row, when the row count is
 * known and the master can be checked against it. Both directions share the key table and rely on
 * the same fixed column order, so a change to a key or a row has to be made on both sides.
 */
#include "image/stack/list/image_list_text.h"

#include "core/strings/str_printf.h"
#include "platform/files/native_path.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <numeric>
#include <sstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kMagic11 = "##Zorbin_Image_List_Version_1_1";
constexpr const char* kMagic10 = "##Zorbin_Image_List_Version_1_0";
constexpr const char* kColumns = "#Rows=11: Imagefile, Frameindex, X, Y, Angle, Scaling, Aspect, "
                                 "Preamp, Format, Select, Mismatch";
constexpr double kDegree = 180.0 / M_PI;

// SectionNumbers reads these back in the same order: start, count, step.
std::string Range(const AxisRange& r) {
    return StrPrintf("%d, %d, %d", int32_t(r.start), int32_t(r.count), r.step);
}

// The header keys that carry an integer, with the list field they fill.
enum Key : int32_t {
    kKeyNumImages,
    kKeyIsActive,
    kKeyMasterIndex,
    kKeyPixelResolution,
    kKeyDarkIntensity,
    kKeyDarkDifference,
    kKeyImageFormat,
    kKeyStackOptions,
    kKeyStackScaling,
    kKeyZeroOffset,
    kKeyRangeFirst,
    kKeyRangeLast,
    kKeyVarianceHigh,
    kKeyVarianceLow,
    kKeyMixLow,
    kKeyMixHigh,
    kKeyMixWeight,
    kKeyNormalGain,
    kKeySelectLimit,
    kKeyCount
};
// The "=" is part of each name, so no key can match as the beginning of a longer one.
constexpr const char* kKeyNames[kKeyCount] = {"#Num_Images=",
                                              "#Is_Active=",
                                              "#Master_Index=",
                                              "#PixelResolution=",
                                              "#Dark_Intensity_Limit=",
                                              "#Dark_Difference_Limit=",
                                              "#Image_Format=",
                                              "#StackOptions=",
                                              "#StackScaling=",
                                              "#ZeroOffset=",
                                              "#RangeFirst=",
                                              "#RangeLast=",
                                              "#VarianceClipHigh=",
                                              "#VarianceClipLow=",
                                              "#MixLimitLow=",
                                              "#MixLimitHigh=",
                                              "#MixWeight=",
                                              "#NormalGain=",
                                              "#SelectLimit="};

// A line shorter than the key differs at its terminating zero, so no length check is needed.
bool StartsWithNoCase(const std::string& line, const char* key) {
    return strncasecmp(line.c_str(), key, std::strlen(key)) == 0;
}

// Every number of the text that becomes an integer goes through here: NaN reads
// as 0 and values beyond the target's range as its nearest bound, so a damaged
// or hand-edited line cannot make a conversion undefined.
template <class T> T TextInt(double v) {
    if (std::isnan(v)) return 0;
    // The comparison includes equality because the maximum of int64_t becomes 2^63 as a double,
    // which would no longer fit the cast. For uint16_t, 70000 gives 65535, -3 gives 0 and 2.9
    // gives 2.
    if (v >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (v <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(v);
}

// The comma-separated integers of a section line (start, count, step), each
// checked to fit: reading stops at the first that is missing or out of range.
// The number read.
int32_t SectionNumbers(const char* p, int32_t (&out)[3]) {
    const char* const end = p + std::strlen(p);
    int32_t n = 0;
    for (; n < 3; ++n) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (n > 0) {
            if (*p != ',') break;
            ++p;
            while (*p == ' ' || *p == '\t')
                ++p;
        }
        // from_chars accepts neither leading blanks nor a plus sign, so both are skipped before
        // it.
        if (*p == '+') ++p;
        const std::from_chars_result r = std::from_chars(p, end, out[n]);
        // A number that fails leaves its element of `out` alone, so the caller's default survives:
        // "10, 200" returns 2 with the third element unchanged.
        if (r.ec != std::errc()) break;
        p = r.ptr;
    }
    return n;
}

// The numbers of a row after its path, separated by commas (blanks and ";"
// around them allowed); reading stops at the first text that is not a number.
std::vector<double> RowNumbers(const char* p) {
    // strtod also accepts "nan" and "inf", so the result can contain them. An empty field ends the
    // row: "1, 2, , 4" gives only 1 and 2.
    std::vector<double> v;
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';')
        ++p;
    while (*p) {
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        if (end == p) break;
        v.push_back(x);
        p = end;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p != ',') break;
        ++p;
    }
    return v;
}

} // namespace

std::string ImageListToText(const ImageList& list, const ImageListTextWindow& window) {
    std::string t;
    const auto line = [&](const std::string& s) { t += s + "\r\n"; };
    line(kMagic11);
    {
        // One header line per line of the description.
        size_t start = 0;
        const std::string& d = window.description;
        // The body runs at least once, so an empty description still yields one "#Comment=" line.
        // A line break at the very end adds no further one.
        do {
            size_t end = d.find('\n', start);
            std::string part = d.substr(start, end == std::string::npos ? end : end - start);
            if (!part.empty() && part.back() == '\r') part.pop_back();
            line("#Comment=" + part);
            start = end == std::string::npos ? end : end + 1;
        } while (start != std::string::npos && start < d.size());
    }
    // One key serves two fields: with sigma clipping on it carries kappa, otherwise the upper
    // deviation limit. The import cannot tell them apart at that point and stores the number in
    // both.
    const bool sigma = (list.stackOptions & kStackSigmaClip) != 0;
    line(StrPrintf("#Num_Images=%d", int32_t(list.Count())));
    line(StrPrintf("#Is_Active=%d", list.active ? 1 : 0));
    // The master is written as a position, not a slot, because the rows follow in position order
    // and the reader numbers them from 0.
    line(StrPrintf("#Master_Index=%d", list.MasterPosition()));
    line(StrPrintf("#PixelResolution=%d", window.pixelResolution));
    line(StrPrintf("#Dark_Intensity_Limit=%d", list.darkIntensityLimit));
    line(StrPrintf("#Dark_Difference_Limit=%d", list.darkDifferenceLimit));
    line(StrPrintf("#Image_Format=%d", window.imageFormat & 0xFF));
    line(StrPrintf("#StackOptions=%d", int16_t(list.stackOptions)));
    line(StrPrintf("#StackScaling=%d", list.stackScaling));
    line(StrPrintf("#ZeroOffset=%d", list.zeroOffset));
    line(StrPrintf("#RangeFirst=%d", list.rangeFirst));
    line(StrPrintf("#RangeLast=%d", list.rangeLast));
    line(StrPrintf("#VarianceClipHigh=%d", sigma ? list.kappa : list.deviationLimitHigh));
    line(StrPrintf("#VarianceClipLow=%d", list.varianceClipLow));
    line(StrPrintf("#MixLimitLow=%d", list.mixLimitLow));
    line(StrPrintf("#MixLimitHigh=%d", list.mixLimitHigh));
    line(StrPrintf("#MixWeight=%.8g", list.mixWeight));
    line(StrPrintf("#NormalGain=%.8g", double(list.normalGain)));
    line(StrPrintf("#SelectLimit=%.8g", double(list.selectLimit)));
    for (int32_t k = 0; k < 3; ++k) {
        line(StrPrintf("#Sub_Field_%d_X=", k) + Range(window.sections[k].x));
        line(StrPrintf("#Sub_Field_%d_Y=", k) + Range(window.sections[k].y));
    }
    line(kColumns);

    // Rows in position order.
    std::vector<uint32_t> slots(list.Count());
    std::iota(slots.begin(), slots.end(), 0u);
    std::stable_sort(slots.begin(), slots.end(), [&](uint32_t a, uint32_t b) {
        return list.Entry(a)->position < list.Entry(b)->position;
    });
    for (uint32_t slot : slots) {
        const ImageListEntry& e = *list.Entry(slot);
        // The quotes let a path contain commas, which would otherwise end it on reading.
        std::string row = "\"" + std::string(list.Name(slot)) + "\"";
        // Ten numbers follow the path, which makes the eleven columns named above. Shifts and
        // angle change sign here and again on import. The flags go out unsigned, so -1 becomes
        // 65535. A deviation of 1002 is printed as 3.91406, which the reader multiplies to
        // 1001.999 and rounds back to 1002.
        const double values[10] = {double(e.frame),           -double(e.shiftX) / 256.0,
                                   -double(e.shiftY) / 256.0, -double(e.angle) * kDegree,
                                   double(e.scaling),         double(e.aspect),
                                   double(e.preamp),          double(e.format),
                                   double(uint16_t(e.flags)), double(e.deviation) / 256.0};
        for (double v : values)
            row += StrPrintf(", %lG", v);
        const TRANS& tr = e.trans;
        // Without a transformation of order 1 or more and over 2 matches, the row ends after the
        // ten numbers, and the import derives a linear one from shift, angle and scaling.
        if (tr.order >= 1 && tr.N_match > 2) {
            row += StrPrintf(", %lG", double(tr.order));
            // By index: the record sits packed in the entry, unaligned for a
            // reference to double.
            for (size_t i = 0; i < sizeof tr.cx / sizeof(double); ++i)
                row += StrPrintf(", %lG", double(tr.cx[i]));
            for (size_t i = 0; i < sizeof tr.cy / sizeof(double); ++i)
                row += StrPrintf(", %lG", double(tr.cy[i]));
            // The reader finds these by fixed index: after 10 basic numbers, the order and 8
            // coefficients for each axis, the first six land at 27 to 32 and the star properties
            // at 33 to 39, 40 numbers in all.
            const double tail[13] = {double(tr.N_match),
                                     double(tr.N_ok),
                                     double(tr.N),
                                     tr.sig,
                                     tr.N_Master,
                                     tr.sy,
                                     double(e.stars),
                                     double(e.starsInSection),
                                     e.fwhm,
                                     e.eccentricity,
                                     e.ellipticityAngle,
                                     e.chi2,
                                     e.drift};
            for (double v : tail)
                row += StrPrintf(", %lG", v);
        }
        line(row);
    }
    return t;
}

bool WriteImageListText(const char* path, const ImageList& list, const ImageListTextWindow& window,
                        std::string& error) {
    const std::string text = ImageListToText(list, window);
    // The old file stays until the new one is complete.
    std::string temporary;
    const int fd = win::CreateTempBeside(path, temporary);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        // The message is taken before the descriptor is closed, since close may change errno.
        // Without a stream the descriptor still has to be closed here; later fclose does it.
        error = std::strerror(errno);
        ::close(fd);
        win::FinishTempBeside(temporary, path, false);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose may overwrite errno, so the reason for a short write is kept first. The result of
    // fclose counts as well, because buffered data may reach the disk only then and fail there.
    const int savedErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        error = std::strerror(written ? errno : savedErrno);
        win::FinishTempBeside(temporary, path, false);
        return false;
    }
    if (!win::FinishTempBeside(temporary, path, true)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool ReadTextFile(const char* path, std::string& text) {
    // Any nonzero kind refuses the path before it is opened.
    if (win::CheckFileKind(path) != 0) return false;
    std::ifstream in(win::PathToNative(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    // An empty file sets the fail bit of `s`, not of `in`, so it counts as read and gives an empty
    // text.
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

int32_t ImageListFromText(const std::string& text, ImageList& list, ImageListTextWindow& window,
                          ImageListTextHeader& header, bool replace) {
    // Clearing comes before any parsing, so a replacing import of a text without rows leaves the
    // list empty.
    if (replace) {
        list.Clear();
        window.description.clear();
    }
    bool given[kKeyCount] = {};
    double value[kKeyCount] = {};
    AxisRange ranges[3][2];
    bool inHeader = true;
    bool firstComment = true;
    int32_t rows = 0;
    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const std::string line = raw.substr(first);
        // The header ends at the first line that does not begin with "#". From then on such a line
        // is read as a row whose path starts with "#".
        if (inHeader && line[0] == '#') {
            if (StartsWithNoCase(line, kMagic11)) {
                header.version = 11;
            } else if (StartsWithNoCase(line, kMagic10)) {
                header.version = 10;
            } else if (StartsWithNoCase(line, "#Comment=")) {
                // The flag keeps an empty first comment line: "#Comment=" followed by "#Comment=b"
                // gives a line break and then "b". When appending, new comments follow the
                // existing description.
                if (!firstComment || !window.description.empty()) window.description += "\r\n";
                window.description += line.substr(9);
                firstComment = false;
            } else if (StartsWithNoCase(line, "#Sub_Field_") && line.size() > 14 &&
                       line[11] >= '0' && line[11] <= '2' && line[12] == '_' &&
                       (line[13] == 'X' || line[13] == 'x' || line[13] == 'Y' || line[13] == 'y') &&
                       line[14] == '=') {
                const int32_t k = line[11] - '0';
                const int32_t axis = (line[13] == 'Y' || line[13] == 'y') ? 1 : 0;
                int32_t numbers[3] = {0, 0, 1};
                const int32_t n = SectionNumbers(line.c_str() + 15, numbers);
                // Start and count are required, and a missing step means 1. A line with fewer
                // numbers changes nothing.
                if (n >= 2) {
                    const int32_t step = n == 2 ? 1 : numbers[2];
                    // The casts undo the signed output of Range, so a start above 2147483647,
                    // written as a negative number, returns to its old value.
                    ranges[k][axis] = AxisRange{uint32_t(numbers[0]), uint32_t(numbers[1]), step};
                    header.sectionGiven[k][axis] = step > 0;
                }
            } else {
                // Lines that match no key, such as the column description, are passed over. When a
                // key occurs twice, the later line decides, even if its value is unreadable and
                // `given` turns false.
                for (int32_t k = 0; k < kKeyCount; ++k) {
                    if (!StartsWithNoCase(line, kKeyNames[k])) continue;
                    const char* rest = line.c_str() + std::strlen(kKeyNames[k]);
                    // Integers too are read as numbers and converted where used.
                    given[k] = std::sscanf(rest, "%lf", &value[k]) == 1;
                    // Cutting here, before any scaling, matters for the dark limits of version 10:
                    // 1.5 becomes 1 and then 256, not 384.
                    if (k < kKeyMixWeight) value[k] = std::trunc(value[k]);
                    break;
                }
            }
            continue;
        }
        inHeader = false;

        // The path: inside double quotes up to the closing quote (a comma belongs
        // to the path there), else up to the first comma.
        std::string path;
        const char* p = line.c_str();
        // "a,b.fit" in quotes is one path; without quotes the path is just a, and the text after
        // the comma yields no numbers. If the closing quote is missing, the whole rest of the line
        // becomes the path.
        if (*p == '"') {
            const char* close = std::strchr(p + 1, '"');
            const char* end = close ? close : p + std::strlen(p);
            path.assign(p + 1, end);
            p = close ? close + 1 : end;
        } else {
            const char* end = std::strpbrk(p, ",");
            if (!end) end = p + std::strlen(p);
            path.assign(p, end);
            p = end;
        }
        while (!path.empty() && (path.back() == ' ' || path.back() == '\t'))
            path.pop_back();
        // A row without a path adds no entry and is not counted, though it has already ended the
        // header.
        if (path.empty()) continue;

        const std::vector<double> v = RowNumbers(p);
        // The slot just past the last one appends. The entry is fetched only after SetEntry has
        // created it, and reset before the columns are filled, so a short row keeps neutral values
        // for whatever it lacks; a bare file name is a complete row.
        const uint32_t slot = list.Count();
        list.SetEntry(slot, path.c_str());
        ImageListEntry& e = *list.Entry(slot);
        e.Reset();
        e.position = int32_t(slot);
        // Each column is taken only when the row reaches it. The shifts need both numbers: a row
        // that ends after X leaves both neutral.
        const size_t f = std::min<size_t>(v.size(), 11);
        if (f >= 1) e.frame = TextInt<uint32_t>(v[0]);
        if (f >= 3) {
            e.shiftX = float(-v[1] * 256.0);
            e.shiftY = float(-v[2] * 256.0);
        }
        if (f >= 4) e.SetAngle(-v[3] / kDegree);
        if (f >= 5) e.SetScaling(v[4]);
        if (f >= 6) e.aspect = float(v[5]);
        if (f >= 7) e.preamp = float(v[6]);
        // The detour over int64_t lets a negative number wrap to its 32 bits instead of being
        // raised to 0.
        if (f >= 8) e.format = uint32_t(TextInt<int64_t>(v[7]));
        // Reading into 32 bits first keeps an unsigned 65535 intact, and the narrowing turns it
        // back into -1; a direct conversion to int16_t would stop at 32767.
        if (f >= 9) e.flags = int16_t(TextInt<int32_t>(v[8]));
        // The text keeps six digits of deviation / 256: the nearest 1/256 is the
        // stored word (truncating would lose one unit on most values).
        if (f >= 10)
            e.deviation = uint16_t(std::clamp(std::floor(v[9] * 256.0 + 0.5), 0.0, 65535.0));
        const size_t extra = v.size() > 11 ? v.size() - 11 : 0;
        // Number 10 is the order, 11 to 18 are cx and 19 to 26 are cy. At least three cy values
        // are required, that is 22 numbers; a shorter cy leaves the remaining coefficients as
        // Reset set them. The match counts and star properties are taken only as whole groups,
        // from 33 and 40 numbers on.
        if (f == 11 && v[10] > 0 && extra >= 8 + 3) {
            TRANS& t = e.trans;
            t.order = TextInt<int32_t>(v[10]);
            for (size_t k = 0; k < 8; ++k)
                t.cx[k] = v[11 + k];
            for (size_t k = 0; k < 8 && 19 + k < v.size(); ++k)
                t.cy[k] = v[19 + k];
            if (v.size() >= 33) {
                t.N_match = TextInt<int32_t>(v[27]);
                t.N_ok = TextInt<int32_t>(v[28]);
                t.N = TextInt<int32_t>(v[29]);
                t.sig = v[30];
                t.N_Master = v[31];
                t.sy = v[32];
            }
            if (v.size() >= 40) {
                e.stars = TextInt<int32_t>(v[33]);
                e.starsInSection = TextInt<int32_t>(v[34]);
                e.fwhm = v[35];
                e.eccentricity = v[36];
                e.ellipticityAngle = v[37];
                e.chi2 = v[38];
                e.drift = v[39];
            }
        } else {
            // This has to follow the shift, angle and scaling above, from which the linear
            // transformation comes.
            e.DeriveLinearTrans();
        }
        ++rows;
    }
    // Without rows neither the settings nor the sections are applied, though the description and
    // parts of `header` may already have changed.
    if (rows == 0) return 0;
    list.active = true;
    // Appending ends here, so `header` then tells nothing about the master, the pixel resolution
    // or the image format.
    if (!replace) return rows;

    for (int32_t k = 0; k < 3; ++k) {
        if (header.sectionGiven[k][0]) window.sections[k].x = ranges[k][0];
        if (header.sectionGiven[k][1]) window.sections[k].y = ranges[k][1];
    }
    // The list takes over the first two sections even if the text gave none, so that it agrees
    // with the window.
    for (int32_t k = 0; k < 2; ++k)
        list.sections[k] = window.sections[k];
    header.hasMaster = given[kKeyMasterIndex];
    header.masterIndex = given[kKeyMasterIndex] ? TextInt<int32_t>(value[kKeyMasterIndex]) : -1;
    int32_t master = header.masterIndex;
    // With 5 rows, index 4 is accepted, 5 gives problem 2 and -1 gives problem 1. Position 0 can
    // stand in because at least one row exists here.
    header.masterProblem = master < 0 ? 1 : master >= rows ? 2 : 0;
    if (header.masterProblem != 0) master = 0;
    // SetMaster wants a slot, while the text gives a position.
    list.SetMaster(list.FindByNumber(master));

    // A NaN fails the comparison too, so it leaves the current setting in place just as a negative
    // value does.
    const auto take = [&](Key k) { return given[k] && value[k] >= 0; };
    // Version 10 counts the dark limits in units 256 times as large: 3 becomes 768, while 300
    // would be 76800 and ends at 65535.
    const double darkFactor = header.version == 10 ? 256.0 : 1.0;
    if (take(kKeyPixelResolution)) {
        window.pixelResolution = TextInt<int16_t>(value[kKeyPixelResolution]);
        header.hasPixelResolution = true;
    }
    if (take(kKeyImageFormat)) {
        window.imageFormat = uint16_t(TextInt<int32_t>(value[kKeyImageFormat]) & 0xFF);
        header.hasImageFormat = true;
    }
    if (take(kKeyDarkIntensity))
        list.darkIntensityLimit = TextInt<uint16_t>(value[kKeyDarkIntensity] * darkFactor);
    if (take(kKeyDarkDifference))
        list.darkDifferenceLimit = TextInt<uint16_t>(value[kKeyDarkDifference] * darkFactor);
    if (take(kKeyStackOptions)) list.stackOptions = TextInt<uint16_t>(value[kKeyStackOptions]);
    if (take(kKeyStackScaling)) list.stackScaling = TextInt<int16_t>(value[kKeyStackScaling]);
    if (take(kKeyZeroOffset)) list.zeroOffset = TextInt<uint16_t>(value[kKeyZeroOffset]);
    if (take(kKeyRangeFirst)) list.rangeFirst = TextInt<int32_t>(value[kKeyRangeFirst]);
    if (take(kKeyRangeLast)) list.rangeLast = TextInt<int32_t>(value[kKeyRangeLast]);
    if (take(kKeyVarianceHigh))
        list.kappa = list.deviationLimitHigh = TextInt<uint16_t>(value[kKeyVarianceHigh]);
    if (take(kKeyVarianceLow)) list.varianceClipLow = TextInt<uint16_t>(value[kKeyVarianceLow]);
    if (take(kKeyMixLow)) list.mixLimitLow = TextInt<uint16_t>(value[kKeyMixLow]);
    if (take(kKeyMixHigh)) list.mixLimitHigh = TextInt<uint16_t>(value[kKeyMixHigh]);
    if (take(kKeyMixWeight)) list.mixWeight = value[kKeyMixWeight];
    if (take(kKeyNormalGain)) list.normalGain = float(value[kKeyNormalGain]);
    if (take(kKeySelectLimit)) list.selectLimit = float(value[kKeySelectLimit]);
    return rows;
}
