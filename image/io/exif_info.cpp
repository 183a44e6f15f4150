// The JPEG section reader, the EXIF, GPS and Canon maker-note directories, and the
// description of the metadata with its IPTC and XMP lines.
#include "image/io/exif_info.h"

#include "core/strings/str_printf.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <set>

namespace {

// JPEG markers.
enum : int32_t {
    // The frame headers lie between kSof0 and kSof15, but kDht, kJpg and kDac fall inside the same
    // range without describing a frame, so ReadJpegSections has to exclude these three by name
    // before it takes a size from the section.
    kSof0 = 0xC0,
    kSof15 = 0xCF,
    kDht = 0xC4,
    kJpg = 0xC8,
    kDac = 0xCC,
    kSos = 0xDA,
    kEoi = 0xD9,
    kApp0 = 0xE0,
    kApp1 = 0xE1,
    kApp13 = 0xED,
    kCom = 0xFE,
};

// Bytes per component of the EXIF formats 1 … 12 (index = format code).
constexpr uint32_t kFormatBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Directories of one section at the most: a real file has half a dozen; the cap
// ends walks that hostile offsets would make endless.
constexpr size_t kMaxDirectories = 128;

// The attribute lets the compiler check the arguments against the format string, which is argument
// 2 with its values from argument 3 on. The text is appended, never replaced, so calls can build
// up one description.
void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    text += StrPrintfV(format, args);
    va_end(args);
}

// Copies at most size - 1 bytes up to the first NUL and terminates.
void CopyText(char* target, size_t size, const uint8_t* source, size_t available) {
    // The terminator is written in every case, so size must be at least 1. Bytes of the target
    // behind the terminator keep their old content. With size 20 and 25 bytes of text available,
    // 19 are copied and target[19] becomes 0.
    size_t n = 0;
    while (n + 1 < size && n < available && source[n] != 0) {
        target[n] = char(source[n]);
        ++n;
    }
    target[n] = 0;
}

// A value read from the file as an integer: 0 where it is not finite or lies
// outside the int32 range, so no damaged value reaches a conversion.
int32_t ToInt32(double value) {
    // Converting a double that does not fit is undefined in C++, hence the test before the cast.
    // The cast truncates towards zero, so the limits are exclusive and lie one beyond the range:
    // -2147483648.5 still gives -2147483648, and 2147483647.5 gives 2147483647, while 2147483648.0
    // gives 0.
    return std::isfinite(value) && value > -2147483649.0 && value < 2147483648.0 ? int32_t(value)
                                                                                 : 0;
}

// Reads one EXIF block (the TIFF header at `base`, `length` bytes from there) in
// its byte order; every access is checked by the callers against `length`.
class ExifReader {
public:
    // Nothing is read here. The caller must set `motorola` from the header before the first
    // multi-byte read, and `base` must outlive the reader, since the block is not copied.
    ExifReader(ExifInfo& info, const uint8_t* base, uint32_t length, int32_t sectionOffset)
        : info(info), base(base), length(length), sectionOffset(sectionOffset) {}

    // True for high byte first. Every Get16 and Get32 consults it at the time of the call, so
    // switching it in the middle of a walk changes how the rest of that walk is read; the
    // maker-note case of ExifTag therefore puts it back.
    bool motorola = false;

    // The number is put together byte by byte, so neither the alignment of `at` nor the byte order
    // of the host matters. The bytes 01 02 give 258 with `motorola` set and 513 without. There is
    // no range check: at + 1 must be below `length`.
    uint32_t Get16(uint32_t at) const {
        const uint8_t* p = base + at;
        return motorola ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
    }
    uint32_t Get32(uint32_t at) const {
        const uint8_t* p = base + at;
        return motorola ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                        : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // A value of `format` at `at` as a double; rationals as signed numerator over
    // signed denominator (0 when the denominator is 0), unknown formats 0.
    double ConvertFormat(uint32_t at, uint32_t format) const {
        // The formats not listed, text (2) among them, give 0. ExifTag converts every entry before
        // it looks at the tag, so a text entry simply carries a value of 0 that its case ignores.
        switch (format) {
        case 1:
        case 7:
            return base[at];
        case 6:
            return int8_t(base[at]);
        case 3:
            return Get16(at);
        case 8:
            return int16_t(Get16(at));
        case 4:
            return Get32(at);
        case 9:
            return int32_t(Get32(at));
        case 5:
        case 10: {
            const int32_t num = int32_t(Get32(at));
            const int32_t den = int32_t(Get32(at + 4));
            // The division is done in double, so even the most negative numerator over -1 cannot
            // overflow. The pair 1 and 250 gives 0.004.
            return den == 0 ? 0.0 : double(num) / den;
        }
        case 11: {
            float f;
            const uint32_t bits = Get32(at);
            // Copying the bits is the defined way to reinterpret them as a float. The result may
            // be infinite or not a number, which is why integer fields take their value through
            // ToInt32.
            std::memcpy(&f, &bits, 4);
            return f;
        }
        case 12: {
            // The half with the sign and exponent comes first in Motorola order and second in
            // Intel order. Get32 orders the bytes within each half, and this choice orders the
            // halves.
            const uint64_t hi = Get32(motorola ? at : at + 4);
            const uint64_t lo = Get32(motorola ? at + 4 : at);
            double d;
            const uint64_t bits = hi << 32 | lo;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        default:
            return 0.0;
        }
    }

    void ProcessExifDir(uint32_t dirStart, int32_t level);
    void ProcessGpsInfo(uint32_t dirStart);
    void ProcessCanonMakerNote(uint32_t dirStart);

private:
    struct Entry;
    // Hands every readable entry of the directory at dirStart to `f`; false (and
    // nothing read) for a directory already read or one that does not fit.
    // `linkAt` receives the offset of the link, 0 when there is none.
    template <class F> bool WalkDirectory(uint32_t dirStart, F&& f, uint32_t* linkAt = nullptr) {
        // The offset is recorded before the directory is checked, so one that does not fit also
        // counts as visited and is not tried again.
        if (!FirstVisit(dirStart)) return false;
        uint32_t count;
        uint32_t end;
        bool hasLink;
        if (!Directory(dirStart, count, end, hasLink)) return false;
        // Entries are handed over in file order, which matters to handlers that look at earlier
        // results: the maker note is read only if the camera make has already been stored. `f` may
        // start another walk, because the count, the end and the entry are local to this call.
        for (uint32_t i = 0; i < count; ++i) {
            Entry e;
            if (ReadEntry(dirStart, i, e)) f(e);
        }
        // The caller gets the position of the link, not its value. 0 can stand for no link because
        // a link lies at least two bytes after the start of a directory.
        if (linkAt) *linkAt = hasLink ? end : 0;
        return true;
    }
    void ExifTag(const Entry& e, int32_t level);
    void CanonTag(const Entry& e);
    void GpsTag(const Entry& e);

    struct Entry {
        uint32_t tag;
        uint32_t format;
        uint32_t components;
        uint32_t value; // offset of the value from base
        uint32_t bytes;
    };
    // The entry count of the directory at dirStart and where its entries end; false
    // when the directory does not fit. `hasLink` tells whether a link follows.
    bool Directory(uint32_t dirStart, uint32_t& count, uint32_t& end, bool& hasLink) const {
        // The sums are made in 64 bits, because an offset near the top of the 32-bit range would
        // wrap around and pass the test.
        if (uint64_t{dirStart} + 2 > length) return false;
        count = Get16(dirStart);
        const uint64_t entriesEnd = uint64_t{dirStart} + 2 + uint64_t{count} * 12;
        // A directory at 8 with 10 entries has them at 10 to 129 and its link at 130, so it needs
        // a length of at least 134. A block that ends at exactly 130 or 132 is accepted as a
        // directory without a link; other shorter lengths are refused.
        if (entriesEnd + 4 <= length) {
            hasLink = true;
        } else if (entriesEnd == length || entriesEnd + 2 == length) {
            hasLink = false;
        } else {
            return false;
        }
        end = uint32_t(entriesEnd);
        return true;
    }
    // Entry i of a directory; false when it is to be skipped.
    bool ReadEntry(uint32_t dirStart, uint32_t i, Entry& e) {
        // Each entry takes 12 bytes: tag at 0, format at 2, component count at 4, and at 8 either
        // the value or its offset. Directory has already shown that all of them lie inside the
        // block, so these reads need no check.
        const uint32_t at = dirStart + 2 + 12 * i;
        e.tag = Get16(at);
        e.format = Get16(at + 2);
        e.components = Get32(at + 4);
        // Format 0 names no format; an entry without components has no value to read.
        if (e.format == 0 || e.format >= 13 || e.components == 0 || e.components > 65536)
            return false;
        const uint64_t bytes = uint64_t{e.components} * kFormatBytes[e.format];
        e.bytes = uint32_t(bytes);
        // Up to four bytes are stored in the entry itself, and more lie elsewhere in the block.
        // Two shorts (4 bytes) are read at at + 8, while three (6 bytes) are looked up through the
        // offset. Either way at least four bytes can be read at e.value, which ExifTag relies on
        // when it fetches a directory offset without looking at the format.
        if (bytes > 4) {
            const uint32_t offset = Get32(at + 8);
            if (uint64_t{offset} + bytes > length) return false;
            // Records how far the values reach, counted from `base` and not from the start of the
            // section. Values stored inside an entry do not count.
            info.largestOffset = std::max<int32_t>(info.largestOffset, int32_t(offset + bytes));
            e.value = offset;
        } else {
            e.value = at + 8;
        }
        return true;
    }
    bool FirstVisit(uint32_t dirStart) {
        // The set is shared by the EXIF, GPS and maker-note walks of one reader, so a directory
        // that points back to itself or to an ancestor is refused on the second visit and the
        // recursion ends.
        if (visited.size() >= kMaxDirectories) return false;
        return visited.insert(dirStart).second;
    }
    void UserComment(const Entry& e);
    void Date(const Entry& e, bool always);

    ExifInfo& info;
    const uint8_t* base;
    uint32_t length;
    int32_t sectionOffset; // base's offset within the section
    // Start offsets, counted from `base`, of the directories tried so far.
    std::set<uint32_t> visited;
    // The thumbnail's offset and length come as two separate tags in either order, so they are
    // collected here and passed to `info` when ProcessExifDir finishes a directory.
    int32_t thumbnailOffset = 0;
    int32_t thumbnailLength = 0;
    bool thumbnailFound = false;
};

void ExifReader::Date(const Entry& e, bool always) {
    // Without `always` the date is a fallback: it is stored only while the present one does not
    // begin with a digit. Tag 36867 passes true and so replaces a date taken from 306 or 36868,
    // whichever comes first in the file.
    if (!always && info.dateTime[0] >= '0' && info.dateTime[0] <= '9') return;
    CopyText(info.dateTime, 20, base + e.value, std::min<uint32_t>(e.bytes, 19));
    // Notes where the date text stands, so that it can be found again in the stored section.
    // Values count from `base`, hence the added sectionOffset: with 8, a date at 200 is recorded
    // as 208. After ten entries the text is still taken but its place is not.
    if (info.dateTimeCount < 10)
        info.dateTimeOffsets[info.dateTimeCount++] = int32_t(e.value) + sectionOffset;
}

void ExifReader::UserComment(const Entry& e) {
    const uint8_t* v = base + e.value;
    uint32_t n = e.bytes;
    // Trailing blanks are padding. Only the count shrinks, and a comment made of blanks alone ends
    // with n = 0 and leaves `info` untouched.
    while (n > 0 && v[n - 1] == ' ')
        --n;
    uint32_t from = 0;
    // The text may follow a character code padded with NULs or blanks. For "ASCII", three NULs and
    // "Sunset" the search starts at 5 and stops at 8, so "Sunset" is stored. Without the code the
    // whole value is the text.
    if (n >= 6 && std::memcmp(v, "ASCII", 5) == 0) {
        from = n; // nothing unless a character follows
        for (uint32_t a = 5; a < 10 && a < n; ++a) {
            if (v[a] != 0 && v[a] != ' ') {
                from = a;
                break;
            }
        }
    }
    if (from >= n) return;
    CopyText(info.comment, 2000, v + from, std::min<uint32_t>(n - from, 1999));
    info.commentLength = int32_t(std::strlen(info.comment));
}

void ExifReader::ExifTag(const Entry& e, int32_t level) {
    // Both forms are prepared once for all cases: `value` for the fractional fields, `number` for
    // codes and counts. Text cases use neither and read the bytes at e.value.
    const double value = ConvertFormat(e.value, e.format);
    const int32_t number = ToInt32(value);
    switch (e.tag) {
    case 271:
        CopyText(info.cameraMake, 32, base + e.value, e.bytes);
        break;
    case 272:
        CopyText(info.cameraModel, 40, base + e.value, e.bytes);
        break;
    case 274:
        // The first orientation wins, since a later directory may carry its own for the thumbnail.
        // The count goes on to 2, which tells a reader of `info` that there was more than one.
        if (info.orientationCount < 2) {
            if (info.orientationCount == 0)
                info.orientation = (value < 0 || value > 8) ? 0 : number;
            ++info.orientationCount;
        }
        break;
    case 282:
        // Linked directories and subdirectories run at level 1 or deeper, so the resolution of a
        // thumbnail's directory does not replace that of the main image.
        if (level == 0) info.xResolution = float(value);
        break;
    case 283:
        if (level == 0) info.yResolution = float(value);
        break;
    case 296:
        if (level == 0) info.resolutionUnit = number;
        break;
    case 306:
    case 36868:
        Date(e, false);
        break;
    case 36867:
        Date(e, true);
        break;
    case 513:
        thumbnailOffset = number;
        thumbnailFound = true;
        break;
    case 514:
        thumbnailLength = number;
        break;
    case 33434:
        info.exposureTime = float(value);
        break;
    case 33437:
        info.aperture = float(value);
        break;
    case 34665:
    case 40965: {
        const uint32_t sub = Get32(e.value);
        // Offsets outside the block are ignored. The call returns into the walk of the outer
        // directory, which then goes on with its next entry.
        if (sub < length) ProcessExifDir(sub, level + 1);
        break;
    }
    case 34850:
        info.exposureProgram = number;
        break;
    case 34853: {
        const uint32_t sub = Get32(e.value);
        if (sub < length) ProcessGpsInfo(sub);
        break;
    }
    case 34855:
        // Small values are in units of 200 (older cameras).
        info.isoEquivalent = number >= 0 && number < 50 ? number * 200 : number;
        break;
    case 37377:
        // The value is the base-2 logarithm of the speed: 7 gives 1/128 s. It is used only while
        // no exposure time is known, and tag 33434 overwrites it, so the direct value wins in
        // either order.
        if (info.exposureTime == 0) info.exposureTime = float(1.0 / std::exp2(value));
        break;
    case 37378:
    case 37381:
        // The value is twice the base-2 logarithm of the f-number: 4 gives f/4 and 6 gives f/8.
        // Like the shutter speed, it only fills a gap, and tag 33437 replaces it.
        if (info.aperture == 0) info.aperture = float(std::exp2(value / 2));
        break;
    case 37380:
        info.exposureBias = float(value);
        break;
    case 37382:
        info.distance = float(value);
        break;
    case 37383:
        info.meteringMode = number;
        break;
    case 37384:
        info.lightSource = number;
        break;
    case 37385:
        info.flash = number;
        break;
    case 37386:
        info.focalLength = float(value);
        break;
    case 37500:
        // The layout of a maker note depends on the maker, so the directory is read only when the
        // make already stored contains "Canon". It is read in Intel order whatever the block uses,
        // and the block's order must be restored before the outer walk reads its next entry.
        if (std::strstr(info.cameraMake, "Canon")) {
            const bool order = motorola;
            motorola = false;
            ProcessCanonMakerNote(e.value);
            motorola = order;
        }
        break;
    case 37510:
        if (info.comment[0] == 0) UserComment(e);
        break;
    case 40092:
        // The text is kept as raw 16-bit characters and can contain zero bytes, so its length is a
        // byte count and strlen must not be used on it. Describe checks commentIsUnicode for this
        // reason.
        if (info.comment[0] == 0 && e.bytes >= 2) {
            const uint32_t n = std::min<uint32_t>(e.bytes, 2000);
            std::memcpy(info.comment, base + e.value, n);
            info.commentLength = int32_t(n);
            info.commentIsUnicode = 1;
        }
        break;
    case 40962:
    case 40963:
        // Width and height both end up here and the larger one stays, so the longer side is used
        // for the sensor width even when the picture is upright: 3000 and 4000 give 4000.
        info.exifImageWidth = std::max(info.exifImageWidth, float(value));
        break;
    case 41486:
        info.focalPlaneXResolution = float(value);
        break;
    case 41488:
        // Stores the unit as its length in millimetres: inch, centimetre, millimetre and
        // micrometre. An unknown code leaves the earlier value.
        switch (number) {
        case 1:
        case 2:
            info.focalPlaneUnits = 25.4f;
            break;
        case 3:
            info.focalPlaneUnits = 10.0f;
            break;
        case 4:
            info.focalPlaneUnits = 1.0f;
            break;
        case 5:
            info.focalPlaneUnits = 0.001f;
            break;
        default:
            break;
        }
        break;
    case 41493:
        // A fallback for files without tag 34855, which writes the field without this test.
        if (info.isoEquivalent == 0) info.isoEquivalent = number;
        break;
    case 41986:
        info.exposureMode = number;
        break;
    case 41987:
        info.whiteBalance = number;
        break;
    case 41988:
        info.digitalZoomRatio = float(value);
        break;
    case 41989:
        info.focalLength35mm = number;
        break;
    case 41996:
        info.distanceRange = number;
        break;
    default:
        break;
    }
}

void ExifReader::ProcessExifDir(uint32_t dirStart, int32_t level) {
    // Subdirectories and links both add a level, so levels 0 to 4 are read and the call depth
    // stays small.
    if (level > 4) return;
    uint32_t linkAt = 0;
    if (!WalkDirectory(
            dirStart, [&](const Entry& e) { ExifTag(e, level); }, &linkAt))
        return;
    if (linkAt != 0) {
        const uint32_t link = Get32(linkAt);
        // A link of 0 ends the chain. The linked directory is read before the thumbnail is settled
        // below, and that is where its tags usually stand.
        if (link != 0 && link < length) ProcessExifDir(link, level + 1);
    }
    // The offset is tested first, so that the upper limit of the clamp cannot be negative. With a
    // block of 5000 bytes, an offset of 4000 and a stated length of 2000, the size becomes 1000.
    // The offset counts from `base`, without sectionOffset.
    if (thumbnailFound && thumbnailOffset >= 0 && uint32_t(thumbnailOffset) <= length) {
        info.thumbnailOffset = thumbnailOffset;
        info.thumbnailSize =
            std::clamp<int32_t>(thumbnailLength, 0, int32_t(length) - thumbnailOffset);
    }
}

void ExifReader::ProcessCanonMakerNote(uint32_t dirStart) {
    WalkDirectory(dirStart, [&](const Entry& e) { CanonTag(e); });
}

void ExifReader::CanonTag(const Entry& e) {
    // The value is an array, and element 16 is the one wanted. The byte count is tested as well as
    // the components, because an entry of one-byte format would have 17 elements in only 17 bytes.
    if (e.tag == 1 && e.components > 16 && e.bytes >= 2 * 17) {
        const uint32_t c = Get16(e.value + 2 * 16);
        // Each step doubles the sensitivity from 50: 16 gives 50, 18 gives 200 and 24 gives 12800.
        // Values outside 16 to 24 are ignored, which also keeps the shift in range.
        if (c >= 16 && c <= 24 && info.isoEquivalent == 0) info.isoEquivalent = 50 << (c - 16);
    } else if (e.tag == 4 && e.format == 3) {
        if (e.components > 7) {
            // Translates the camera's own numbering into the light-source codes that Describe
            // prints: 1 and 2 become daylight, 3 incandescent, 4 fluorescent and 5 flash. Other
            // values leave the field alone.
            switch (Get16(e.value + 2 * 7)) {
            case 1:
            case 2:
                info.lightSource = 1;
                break;
            case 3:
                info.lightSource = 3;
                break;
            case 4:
                info.lightSource = 2;
                break;
            case 5:
                info.lightSource = 4;
                break;
            default:
                break;
            }
        }
        if (e.components >= 20 && info.distance == 0) {
            const uint32_t d = Get16(e.value + 2 * 19);
            // Element 19 is in hundredths of a metre, so 250 gives 2.5. The largest value means
            // infinity and is stored as -1, which Describe prints as "Infinite".
            info.distance = d == 65535 ? -1.0f : float(d) / 100.0f;
        }
    }
}

// The precision of a rational's printed value: how often its denominator divides
// by 10 before it falls below 2, at most 6.
int32_t RationalPrecision(int64_t denominator) {
    // A denominator of 1 gives 0 places, 10 gives 1 and 100 gives 2. It need not be a power of
    // ten: 60 goes to 6 and then 0, giving 2. Zero and negative denominators give 0.
    int32_t p = 0;
    while (denominator >= 2 && p < 6) {
        denominator /= 10;
        ++p;
    }
    return p;
}

void ExifReader::ProcessGpsInfo(uint32_t dirStart) {
    info.gpsPresent = 1;
    // The placeholders come before the walk, so a missing coordinate or an unreadable directory
    // still leaves printable text. GpsTag then fills in the hemisphere letter at index 0 and the
    // numbers from index 2, in whichever order the tags come.
    std::strcpy(info.gpsLatitude, "? ?");
    std::strcpy(info.gpsLongitude, "? ?");
    info.gpsAltitude[0] = 0;
    WalkDirectory(dirStart, [&](const Entry& e) { GpsTag(e); });
}

void ExifReader::GpsTag(const Entry& e) {
    switch (e.tag) {
    case 1:
    case 3:
        (e.tag == 1 ? info.gpsLatitude : info.gpsLongitude)[0] = char(base[e.value]);
        break;
    case 2:
    case 4: {
        // Degrees, minutes and seconds are three components. ReadEntry has checked the bytes of
        // all components, so with three of them the reads below stay inside the block.
        if (e.components < 3) break;
        const uint32_t step = kFormatBytes[e.format];
        double v[3];
        int32_t p[3];
        for (int32_t k = 0; k < 3; ++k) {
            const uint32_t at = e.value + uint32_t(k) * step;
            v[k] = ConvertFormat(at, e.format);
            p[k] =
                (e.format == 5 || e.format == 10) ? RationalPrecision(int32_t(Get32(at + 4))) : 0;
        }
        char* text = e.tag == 2 ? info.gpsLatitude : info.gpsLongitude;
        text[1] = ' ';
        // The field width is the decimals plus a point and two digits, or just 2 without decimals.
        // Latitude 52/1, 30/1, 1234/100 gives "52d 30m 12.34s". The limit of 29 follows from the
        // two characters already used at the front.
        std::snprintf(text + 2, 29, "%*.*fd %*.*fm %*.*fs", p[0] ? p[0] + 3 : 2, p[0], v[0],
                      p[1] ? p[1] + 3 : 2, p[1], v[1], p[2] ? p[2] + 3 : 2, p[2], v[2]);
        break;
    }
    case 5:
        // The sign sits in front of the number, and the two altitude tags write separate parts of
        // the text. Tag 6 supplies a blank only if no sign is there yet, so they may come in
        // either order.
        info.gpsAltitude[0] = base[e.value] ? '-' : ' ';
        break;
    case 6:
        if (info.gpsAltitude[0] == 0) info.gpsAltitude[0] = ' ';
        std::snprintf(info.gpsAltitude + 1, sizeof info.gpsAltitude - 1, "%.2fm",
                      ConvertFormat(e.value, e.format));
        break;
    default:
        break;
    }
}

void ProcessComment(ExifInfo& info, const uint8_t* data, uint32_t length) {
    // The text begins after the two length bytes.
    const uint32_t n = std::min<uint32_t>(length > 2 ? length - 2 : 0, 2000);
    std::string out;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = data[2 + i];
        if (c == '\n' || c == '\r') {
            out += "\r\n";
            const uint8_t other = c == '\n' ? '\r' : '\n';
            // A pair of different break characters counts as one line break, while two equal ones
            // count as two: CR LF gives one "\r\n" and LF LF gives two.
            if (c == '\n' && i + 1 < n && data[3 + i] == other) ++i;
            if (c == '\r' && i + 1 < n && data[3 + i] == other) ++i;
        } else if (c == '\t' || (c >= 0x20 && c != 0x7F)) {
            out += char(c);
        } else {
            out += '?';
        }
    }
    const size_t kept = std::min<size_t>(out.size(), 1999);
    std::memcpy(info.comment, out.data(), kept);
    info.comment[kept] = 0;
    info.commentLength = int32_t(kept);
}

} // namespace

// Brings the object to the state the readers rely on. Many tags write only while their field is
// still 0 or empty, so values left from an earlier picture would block those of the next.
void ExifInfo::Reset() {
    std::memset(cameraMake, 0, sizeof cameraMake);
    std::memset(cameraModel, 0, sizeof cameraModel);
    std::memset(dateTime, 0, sizeof dateTime);
    height = width = orientation = isColour = process = 0;
    // These three start at -1 because 0 is a real value in the file, such as flash not fired or
    // automatic white balance. Describe prints nothing for them while they are negative.
    flash = whiteBalance = meteringMode = -1;
    focalLength = exposureTime = aperture = distance = ccdWidth = 0;
    exposureBias = digitalZoomRatio = 0;
    focalLength35mm = exposureProgram = exposureMode = isoEquivalent = 0;
    lightSource = distanceRange = 0;
    xResolution = yResolution = 0;
    resolutionUnit = 0;
    std::memset(comment, 0, sizeof comment);
    commentLength = commentIsUnicode = 0;
    thumbnailOffset = thumbnailSize = 0;
    jfifPresent = 0;
    densityUnit = xDensity = yDensity = 0;
    gpsPresent = 0;
    std::memset(gpsLatitude, 0, sizeof gpsLatitude);
    std::memset(gpsLongitude, 0, sizeof gpsLongitude);
    std::memset(gpsAltitude, 0, sizeof gpsAltitude);
    std::memset(dateTimeOffsets, 0, sizeof dateTimeOffsets);
    dateTimeCount = largestOffset = 0;
    exifImageWidth = focalPlaneXResolution = focalPlaneUnits = 0;
    orientationCount = 0;
    sections.clear();
    sections.reserve(5);
}

void ProcessExifSection(ExifInfo& info, const uint8_t* data, uint32_t length) {
    // The section starts with its two length bytes and the six bytes "Exif\0\0", followed by a
    // TIFF header of eight, so 16 is the least that can be read. Offsets in the block count from
    // the TIFF header, hence data + 8.
    if (length < 16) return;
    const uint8_t* base = data + 8;
    const uint32_t blockLength = length - 8;
    ExifReader reader(info, base, blockLength, 8);
    if (std::memcmp(base, "II", 2) == 0) {
        reader.motorola = false;
    } else if (std::memcmp(base, "MM", 2) == 0) {
        reader.motorola = true;
    } else {
        return;
    }
    if (reader.Get16(2) != 42) return;
    const uint32_t first = reader.Get32(4);
    // The first directory usually follows the header at 8. Offsets up to 16 are accepted whatever
    // the length, since WalkDirectory still checks that the directory fits; larger ones must lie
    // at least 16 bytes before the end of the section.
    const bool accepted = (first >= 8 && first <= 16) || (first >= 16 && first <= length - 16);
    if (!accepted) return;
    reader.ProcessExifDir(first, 0);
    // If just one of the two resolutions was given, it serves for both.
    if (info.xResolution == 0) info.xResolution = info.yResolution;
    if (info.yResolution == 0) info.yResolution = info.xResolution;
    if (info.focalPlaneXResolution != 0) {
        // Pixels divided by pixels per unit, times the unit in millimetres: 3000 * 25.4 / 3810
        // gives a sensor 20 mm wide. This must wait until all directories are read, because the
        // three values can stand in different places.
        info.ccdWidth = info.exifImageWidth * info.focalPlaneUnits / info.focalPlaneXResolution;
        // Scales the focal length to the 36 mm width of small-format film and rounds: 50 mm on a
        // 20 mm sensor gives 90. A value from the file takes precedence. A sensor width of 0, as
        // when the unit is missing, must be excluded because it is the divisor.
        if (info.focalLength != 0 && info.focalLength35mm == 0 && info.ccdWidth != 0)
            info.focalLength35mm = ToInt32(info.focalLength / info.ccdWidth * 36 + 0.5);
    }
}

bool ReadJpegSections(ExifInfo& info, std::FILE* file) {
    if (!file) return false;
    // Every JPEG file starts with FF D8. The two reads are made in order because || evaluates its
    // left side first.
    if (std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8) return false;
    bool commentRead = false;
    for (;;) {
        int marker = std::fgetc(file);
        if (marker != 0xFF) return false;
        // Any number of FF bytes may stand before a marker as filling.
        while (marker == 0xFF)
            marker = std::fgetc(file);
        if (marker == EOF) return false;
        const int hi = std::fgetc(file);
        const int lo = std::fgetc(file);
        if (hi == EOF || lo == EOF) return false;
        const uint32_t length = uint32_t(hi) << 8 | uint32_t(lo);
        // The length includes its own two bytes, so a smaller one is impossible and would make
        // length - 2 wrap around. The two bytes are kept in the section, which is why all offsets
        // into the data below begin with them.
        if (length < 2) return false;
        JpegSection section;
        section.type = marker;
        section.data.resize(length);
        section.data[0] = uint8_t(hi);
        section.data[1] = uint8_t(lo);
        if (std::fread(section.data.data() + 2, 1, length - 2, file) != length - 2) return false;
        const uint8_t* d = section.data.data();
        switch (marker) {
        case kSos:
            // The compressed picture follows this header. Returning here leaves the file
            // positioned at its first byte, and this is the one successful way out. On a false
            // return the sections and values read so far remain in `info`.
            info.sections.push_back(std::move(section));
            return true;
        case kEoi:
            return false;
        case kApp0:
            // The density fields end at byte 13: two length bytes, five of identifier and two of
            // version come before the unit at 9.
            if (length >= 16) {
                info.jfifPresent = 1;
                info.densityUnit = d[9];
                info.xDensity = int16_t(d[10] << 8 | d[11]);
                info.yDensity = int16_t(d[12] << 8 | d[13]);
            }
            break;
        case kApp1:
            if (length >= 8 && std::memcmp(d + 2, "Exif\0\0", 6) == 0) {
                ProcessExifSection(info, d, length);
            } else if (length >= 7 && std::memcmp(d + 2, "http", 4) == 0 && d[6] == ':') {
                // EXIF and XMP share one marker. Giving the section its own type lets Describe
                // find the XMP text without examining the data again.
                section.type = kXmpSection;
            }
            break;
        case kCom:
            // The first comment section supplies the text and replaces one taken from an earlier
            // EXIF section. Later ones are still stored as sections.
            if (!commentRead) {
                ProcessComment(info, d, length);
                commentRead = true;
            }
            break;
        default:
            if (marker >= kSof0 && marker <= kSof15 && marker != kDht && marker != kJpg &&
                marker != kDac && length >= 8) {
                // Byte 2 holds the sample precision, then follow height, width and the number of
                // components. Height comes before width in the file. Three components count as
                // colour.
                info.height = d[3] << 8 | d[4];
                info.width = d[5] << 8 | d[6];
                info.isColour = d[7] == 3;
                info.process = marker;
            }
            break;
        }
        info.sections.push_back(std::move(section));
    }
}

namespace {

const char* ProcessName(int32_t process) {
    switch (process) {
    case 0xC0:
        return "Baseline";
    case 0xC1:
        return "Extended sequential";
    case 0xC2:
        return "Progressive";
    case 0xC3:
        return "Lossless";
    case 0xC5:
        return "Differential sequential";
    case 0xC6:
        return "Differential progressive";
    case 0xC7:
        return "Differential lossless";
    case 0xC9:
        return "Extended sequential, arithmetic coding";
    case 0xCA:
        return "Progressive, arithmetic coding";
    case 0xCB:
        return "Lossless, arithmetic coding";
    case 0xCD:
        return "Differential sequential, arithmetic coding";
    case 0xCE:
        return "Differential progressive, arithmetic coding";
    case 0xCF:
        return "Differential lossless, arithmetic coding";
    default:
        return nullptr;
    }
}

// Describe calls this after testing bit 0, so the listed codes are all odd. An unlisted code adds
// nothing to the line.
const char* FlashDetail(int32_t flash) {
    switch (flash) {
    case 5:
        return " (Strobe light not detected)";
    case 7:
        return " (Strobe light detected) ";
    case 9:
        return " (manual)";
    case 13:
        return " (manual, return light not detected)";
    case 15:
        return " (manual, return light  detected)";
    case 25:
        return " (auto)";
    case 29:
        return " (auto, return light not detected)";
    case 31:
        return " (auto, return light detected)";
    case 65:
        return " (red eye reduction mode)";
    case 69:
        return " (red eye reduction mode return light not detected)";
    case 71:
        return " (red eye reduction mode return light  detected)";
    case 73:
        return " (manual, red eye reduction mode)";
    case 77:
        return " (manual, red eye reduction mode, return light not detected)";
    case 79:
        return " (red eye reduction mode, return light detected)";
    case 89:
        return " (auto, red eye reduction mode)";
    case 93:
        return " (auto, red eye reduction mode, return light not detected)";
    case 95:
        return " (auto, red eye reduction mode, return light detected)";
    default:
        return "";
    }
}

void DescribeXmp(std::string& text, const std::vector<uint8_t>& data) {
    std::string line;
    bool lastWritten = false;
    auto flush = [&] {
        // A blank line is written only directly after a line with text, so leading blank lines
        // vanish and a run of them shrinks to one. This matters because XMP packets are commonly
        // padded with long stretches of blanks.
        const bool blank = line.find_first_not_of(' ') == std::string::npos;
        if (!blank || lastWritten) {
            text += "XMP: ";
            text += line;
            text += "\r\n";
        }
        lastWritten = !blank;
        line.clear();
    };
    // Starts behind the two length bytes. Long lines are split at 100 characters, so 250
    // characters without a break give pieces of 100, 100 and 50, the last of them written after
    // the loop.
    for (size_t i = 2; i < data.size(); ++i) {
        const uint8_t c = data[i];
        if (c == '\n') {
            flush();
            continue;
        }
        line += c < ' ' ? '?' : char(c);
        if (line.size() >= 100) flush();
    }
    if (!line.empty()) flush();
}

} // namespace

void ExifInfo::Describe(std::string& text) const {
    // The model is printed together with the make, so a file with a model alone shows neither.
    if (cameraMake[0]) {
        Append(text, "Camera make  : %s\r\n", cameraMake);
        Append(text, "Camera model : %s\r\n", cameraModel);
    }
    if (dateTime[0]) Append(text, "Date/Time  : %s\r\n", dateTime);
    Append(text, "Resolution   : %d x %d\r\n", width, height);
    static const char* const kOrientation[9] = {"Undefined",  "Normal",        "flip horizontal",
                                                "rotate 180", "flip vertical", "transpose",
                                                "rotate 90",  "transverse",    "rotate 270"};
    // 0 and 1 need no line, and the upper limit protects the index into the table.
    if (orientation > 1 && orientation <= 8)
        Append(text, "Orientation  : %s\r\n", kOrientation[orientation]);
    if (!isColour) text += "Color/bw   : Black and white\r\n";
    if (flash >= 0) {
        // Bit 0 tells whether the flash fired. The remaining bits are described by FlashDetail for
        // the fired case; of the others only 24 has its own text.
        if (flash & 1) {
            text += "Flash used   : Yes";
            text += FlashDetail(flash);
        } else {
            text += "Flash used   : No";
            if (flash == 24) text += " (auto)";
        }
        text += "\r\n";
    }
    if (focalLength != 0) {
        Append(text, "Focal length : %4.1fmm", double(focalLength));
        if (focalLength35mm) Append(text, "  (35mm equivalent: %dmm)", focalLength35mm);
        text += "\r\n";
    }
    if (digitalZoomRatio > 1) Append(text, "Digital Zoom : %1.3fx\r\n", double(digitalZoomRatio));
    if (ccdWidth != 0) Append(text, "CCD width  : %4.2fmm\r\n", double(ccdWidth));
    if (exposureTime != 0) {
        // Short times need the fourth decimal: 1/2500 s prints as 0.0004 here, while three
        // decimals would show 0.000.
        if (exposureTime < 0.01f) {
            Append(text, "Exposure time: %6.4f s ", double(exposureTime));
        } else {
            Append(text, "Exposure time: %5.3f s ", double(exposureTime));
        }
        text += "\r\n";
    }
    if (aperture != 0) Append(text, "Aperture   : f/%3.1f\r\n", double(aperture));
    if (distance != 0) {
        if (distance < 0) {
            text += "Focus dist.  : Infinite\r\n";
        } else {
            Append(text, "Focus dist.  : %4.2fm\r\n", double(distance));
        }
    }
    if (isoEquivalent) Append(text, "ISO equiv.   : %2d\r\n", isoEquivalent);
    if (exposureBias != 0) Append(text, "Exposure bias: %4.2f\r\n", double(exposureBias));
    if (whiteBalance == 0) text += "Whitebalance : Auto\r\n";
    if (whiteBalance == 1) text += "Whitebalance : Manual\r\n";
    switch (lightSource) {
    case 1:
        text += "Light Source : Daylight\r\n";
        break;
    case 2:
        text += "Light Source : Fluorescent\r\n";
        break;
    case 3:
        text += "Light Source : Incandescent\r\n";
        break;
    case 4:
        text += "Light Source : Flash\r\n";
        break;
    case 9:
        text += "Light Source : Fine weather\r\n";
        break;
    case 11:
        text += "Light Source : Shade\r\n";
        break;
    default:
        break;
    }
    if (meteringMode > 0) {
        text += "Metering Mode: ";
        static const char* const kMetering[7] = {"",           "average", "center weight", "spot",
                                                 "multi spot", "pattern", "partial"};
        // The table ends at 6, so the range is tested before it is indexed. 255 is the code for a
        // method outside the list.
        if (meteringMode <= 6) {
            text += kMetering[meteringMode];
            text += "\r\n";
        } else if (meteringMode == 255) {
            text += "other\r\n";
        } else {
            Append(text, "unknown (%d)\r\n", meteringMode);
        }
    }
    static const char* const kProgram[9] = {
        nullptr,
        "Exposure   : Manual\r\n",
        "Exposure   : program (auto)\r\n",
        "Exposure   : aperture priority (semi-auto)\r\n",
        "Exposure   : shutter priority (semi-auto)\r\n",
        "Exposure   : Creative Program (based towards depth of field)\r\n",
        "Exposure   : Action program (based towards fast shutter speed)\r\n",
        "Exposure   : Portrait Mode\r\n",
        "Exposure   : LandscapeMode \r\n"};
    if (exposureProgram >= 1 && exposureProgram <= 8) text += kProgram[exposureProgram];
    if (exposureMode == 1) text += "Exposure Mode: Manual\r\n";
    if (exposureMode == 2) text += "Exposure Mode: Auto bracketing\r\n";
    if (distanceRange != 0) {
        text += "Focus range  : ";
        if (distanceRange == 1) text += "macro";
        if (distanceRange == 2) text += "close";
        if (distanceRange == 3) text += "distant";
        text += "\r\n";
    }
    // Baseline is the ordinary case and is not mentioned. If no frame header was read, the field
    // is still 0 and prints as "Unknown".
    if (process != 0xC0) {
        const char* name = ProcessName(process);
        Append(text, "Jpeg process : %s\r\n", name ? name : "Unknown");
    }
    if (gpsPresent) {
        Append(text, "GPS Latitude : %s\r\n", gpsLatitude);
        Append(text, "GPS Longitude: %s\r\n", gpsLongitude);
        if (gpsAltitude[0]) Append(text, "GPS Altitude : %s\r\n", gpsAltitude);
    }
    // A 16-bit comment may start with a zero byte, so its first character says nothing about
    // whether it is empty; the length decides there.
    if (commentLength > 0 && (commentIsUnicode || comment[0])) {
        text += "Comment    : ";
        if (commentIsUnicode) {
            text += "(Unicode-String!)\r\n";
        } else {
            bool endedWithLineFeed = false;
            for (int32_t i = 0; i < commentLength && comment[i]; ++i) {
                if (comment[i] == '\n') {
                    // Each further line gets the label again, and a break at the very end does not
                    // start an empty one. Carriage returns are copied as they come, so "a\r\nb"
                    // prints as two labelled lines, with the final break added after the loop.
                    if (i + 1 < commentLength && comment[i + 1]) {
                        text += "\nComment    : ";
                    } else {
                        text += "\n";
                        endedWithLineFeed = true;
                    }
                } else {
                    text += comment[i];
                }
            }
            if (!endedWithLineFeed) text += "\r\n";
        }
    }
    for (const JpegSection& s : sections) {
        if (s.type == kApp13) {
            // Only the first section of this type is described, and likewise for XMP below. The
            // data is passed with its two length bytes, which DescribeIptc expects.
            DescribeIptc(text, s.data.data(), uint32_t(s.data.size()));
            break;
        }
    }
    for (const JpegSection& s : sections) {
        if (s.type == kXmpSection) {
            DescribeXmp(text, s.data);
            break;
        }
    }
}

void DescribeIptc(std::string& text, const uint8_t* data, uint32_t length) {
    if (length <= 24 || std::memcmp(data + 2, "Photoshop 3.0", 13) != 0 ||
        std::memcmp(data + 16, "8BIM", 4) != 0)
        return;
    // The Photoshop resource blocks up to the IPTC one (type 0x0404).
    uint64_t at = 16;
    uint64_t blockEnd = 0;
    for (;;) {
        if (at + 7 > length || std::memcmp(data + at, "8BIM", 4) != 0) return;
        const uint32_t type = uint32_t(data[at + 4]) << 8 | data[at + 5];
        const uint32_t nameLength = data[at + 6];
        // An empty name takes 2 bytes, a name of 3 takes 4 and one of 4 takes 6, counting the
        // length byte.
        at += 6 + ((nameLength + 2) & ~1u); // length byte and name, padded to even
        if (at + 4 > length) return;
        const uint64_t size = uint64_t(data[at]) << 24 | uint64_t(data[at + 1]) << 16 |
                              uint64_t(data[at + 2]) << 8 | data[at + 3];
        at += 4;
        if (type == 0x0404) {
            // Limiting the end to the section means the record loop needs to compare only with
            // blockEnd.
            blockEnd = std::min<uint64_t>(at + size, length);
            break;
        }
        // Block data is padded to an even size, and the stated size leaves out the padding byte: 7
        // bytes of data advance by 8.
        at += size + (size & 1);
    }
    text += "======= IPTC data: =======\r\n";
    struct Named {
        uint8_t dataset;
        const char* label;
    };
    static const Named kNames[] = {
        {5, "Object Name"},
        {10, "(C)Flag"},
        {15, "Category"},
        {20, "SuplementalCategories"},
        {25, "Keywords"},
        {40, "Spec. Instr."},
        {45, "Country Code"},
        {55, "DateCreated"},
        {60, "Time Created"},
        {80, "Byline"},
        {85, "Byline Title"},
        {90, "City"},
        {92, "Sub Location"},
        {95, "State"},
        {100, "Ref. Service"},
        {101, "Country"},
        {103, "OriginalTransmissionReference"},
        {105, "Headline"},
        {110, "Credit"},
        {115, "Source"},
        {116, "(C)Notice"},
        {120, "Caption"},
        {122, "Author"},
        {130, "Image type"},
    };
    while (at + 5 <= blockEnd) {
        // Each record starts with the byte 1C, a record number, the dataset, and a size of two
        // bytes. The list ends at the first position that does not look like this, and also at a
        // value reaching past the block; what was printed before stays.
        if (data[at] != 0x1C || (data[at + 1] != 1 && data[at + 1] != 2)) break;
        const uint8_t dataset = data[at + 2];
        const uint32_t size = uint32_t(data[at + 3]) << 8 | data[at + 4];
        at += 5;
        if (at + size > blockEnd) break;
        const char* value = reinterpret_cast<const char*>(data + at);
        if (dataset == 0) {
            // Dataset 0 holds a binary version number, high byte first, and not text.
            if (size >= 2)
                Append(text, "Record vers.  : %d\r\n",
                       int(uint8_t(value[0]) << 8 | uint8_t(value[1])));
        } else {
            // Datasets without a name in the table are skipped without a line, and the walk
            // continues behind their value.
            for (const Named& n : kNames) {
                if (n.dataset != dataset) continue;
                char label[64];
                std::snprintf(label, sizeof label, "%-14s:", n.label);
                // The value has no terminating NUL, so the precision must stop the output after
                // `size` bytes. The label is padded to 14 characters before the colon, and longer
                // labels are kept whole.
                Append(text, "%s %*.*s\r\n", label, int(size), int(size), value);
                break;
            }
        }
        at += size;
    }
}
