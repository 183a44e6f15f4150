#include "image/io/fits_open.h"

#include "image/io/fits_tiles_p.h"
#include "image/io/raw_frame.h"
#include "platform/files/native_path.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Compressed images cannot expand beyond this ratio of the file (deflate's
// limit is about 1032).
constexpr int64_t kCompressedExpansion = 1100;

// The most that gzip packs data: the bound for the size of a gzipped file's
// unpacked data.
constexpr int64_t kGzipExpansion = 1100;

// The most planes of an image's third axis that are taken.
constexpr int64_t kMostPlanes = 65536;

// The most characters a number of a compressed image's keys may take: cfitsio
// writes a value it cannot read as a number into an error text of 81 bytes,
// which a value of 29 characters overruns (abort), and no sound number needs
// more than 20.
constexpr size_t kLongestNumber = 24;

// The block sizes cfitsio's RICE decoder reads sound data with; others make it
// read past a tile's words.
constexpr int64_t kRiceBlockSizes[] = {16, 32};

// One card as cfitsio takes it apart when it reads a unit's header: the name as
// its keyword search compares it (upper case; "HIERARCH " dropped; ending at the
// first blank or "=", so that "TTYPE1 = …" and "TTYPE1= …" are the long form of
// TTYPE1) and the value text, quotes kept. The library's own card functions
// split it, so that the walk sees the header as the library will. `valued` is
// false for commentary cards and cards the library cannot split.
struct FitsCard {
    std::string name;
    std::string value;
    bool valued = false;
};

FitsCard SplitCard(const char* raw) {
    char card[FLEN_CARD];
    std::memcpy(card, raw, FLEN_CARD - 1);
    card[FLEN_CARD - 1] = '\0';
    char name[FLEN_KEYWORD] = "", value[FLEN_VALUE] = "", comment[FLEN_COMMENT] = "";
    int length = 0, s = 0;
    FitsCard split;
    if (fits_get_keyname(card, name, &length, &s) != 0) return split;
    split.name = name;
    for (char& ch : split.name)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (fits_parse_value(card, value, comment, &s) != 0 || !value[0]) return split;
    split.value = value;
    split.valued = true;
    return split;
}

// The length of a value as the library copies it into a field: a quoted text
// without its quotes, any other value as it stands.
size_t CopiedLength(const std::string& value) {
    return value.size() >= 2 && value.front() == '\'' ? value.size() - 2 : value.size();
}

// A value as the library reads it into an integer: the number, a fraction cut
// off; -1 when it is no number or out of range.
int64_t IntegerValue(const std::string& value) {
    const char* first = value.c_str();
    char* rest = nullptr;
    const double v = std::strtod(first, &rest);
    if (rest == first || !(v > -1e15 && v < 1e15)) return -1;
    return int64_t(v);
}

// A text value without its quotes and trailing blanks, upper case.
std::string TextValue(const std::string& value) {
    std::string text =
        value.size() >= 2 && value.front() == '\'' ? value.substr(1, value.size() - 2) : value;
    text.erase(text.find_last_not_of(' ') + 1);
    for (char& ch : text)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

using FitsKeys = std::multimap<std::string, std::string>;

// A key given more than once may be read in any of its forms (the library
// searches on from the card it read last): the least and the greatest of them.
std::pair<int64_t, int64_t> KeyRange(const FitsKeys& keys, const std::string& key,
                                     int64_t fallback) {
    const auto [first, last] = keys.equal_range(key);
    if (first == last) return {fallback, fallback};
    std::pair r{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
    for (auto it = first; it != last; ++it) {
        const int64_t v = IntegerValue(it->second);
        r = {std::min(r.first, v), std::max(r.second, v)};
    }
    return r;
}

// Whether a compressed image's keys are ones cfitsio can be given: it reads
// them as numbers into fixed fields and divides by the tile sizes (an absent
// one is the axis length) and the RICE block size as soon as it moves to the
// unit or decodes a tile, before any check of ours could run. The bytes a
// pixel of the tiles takes (BYTEPIX) must be those of the image's sample type
// (ZBITPIX; 4 for floats and 64-bit integers, as the library writes them):
// otherwise the tiles decode into other values by each road that reads them.
bool CompressedKeysFitTheLibrary(const FitsKeys& keys) {
    // The keys the library reads as numbers (an axis, tile or parameter key
    // with its number as well).
    static const char* const kNumbers[] = {"ZBITPIX", "ZBLANK",  "ZSCALE", "ZZERO", "ZDITHER0",
                                           "ZPCOUNT", "ZGCOUNT", "ZTHEAP", "BLANK"};
    static const char* const kNumbered[] = {"ZNAXIS", "ZTILE", "ZVAL"};
    const auto number = [&](const std::string& name) {
        if (std::find(std::begin(kNumbers), std::end(kNumbers), name) != std::end(kNumbers))
            return true;
        for (const char* root : kNumbered)
            if (name.starts_with(root) &&
                name.find_first_not_of("0123456789", std::strlen(root)) == std::string::npos)
                return true;
        return false;
    };
    for (const auto& [name, value] : keys) {
        if (number(name) && value.size() > kLongestNumber) return false;
        // A complex value "(…" there overruns the library's buffer.
        if (name[0] == 'Z' && value[0] == '(') return false;
    }
    const auto [fewest, most] = KeyRange(keys, "ZNAXIS", -1);
    if (fewest < 1 || most > MAX_COMPRESS_DIM) return false;
    for (int64_t d = 1; d <= most; ++d) {
        const int64_t length = KeyRange(keys, "ZNAXIS" + std::to_string(d), -1).first;
        const int64_t tile = KeyRange(keys, "ZTILE" + std::to_string(d), d == 1 ? length : 1).first;
        if (length < 1 || tile < 1) return false;
    }
    // The parameters of the method, named by ZNAMEn and given by ZVALn.
    const auto [bitpixLeast, bitpixMost] = KeyRange(keys, "ZBITPIX", 0);
    if (bitpixLeast != bitpixMost) return false;
    const int64_t pixelBytes = bitpixLeast == 8 ? 1 : bitpixLeast == 16 ? 2 : 4;
    for (const auto& [name, value] : keys) {
        if (!name.starts_with("ZNAME")) continue;
        const std::string parameter = TextValue(value);
        const auto [least, most] = KeyRange(keys, "ZVAL" + name.substr(5), -1);
        if (parameter == "BLOCKSIZE" &&
            (least != most || std::find(std::begin(kRiceBlockSizes), std::end(kRiceBlockSizes),
                                        least) == std::end(kRiceBlockSizes)))
            return false;
        if (parameter == "BYTEPIX" && (least != most || least != pixelBytes)) return false;
    }
    return true;
}

// Whether every header of the file can be handed to cfitsio, which parses each
// unit's header into fixed fields as soon as it moves to the unit (counting the
// units moves to all of them):
// - a compressed image's keys must be sound (CompressedKeysFitTheLibrary);
// - a table's column keys (TTYPEn and the other T keys, a compressed image's
//   own table as well) must fit the 70-byte fields the library copies them
//   into: a value without quotes can fill a card's 70 or more value columns.
// The cards are read as the library reads them, in every form it accepts. The
// headers are walked here from the file's blocks (a gzipped file unpacked on
// the fly), unit after unit as the library finds them. A walk that runs out of
// file ends without a verdict, since the library then finds no further unit
// either, while a file that does not begin with a header (one packed by other
// means than gzip, which the library would unpack), a unit whose sizes the walk
// cannot read, or a header without end, refuses the file.
bool HeadersFitTheLibrary(const std::string& native) {
    const gzFile in = gzopen(native.c_str(), "rb");
    if (!in) return true; // the library's open reports it
    constexpr int kBlock = 2880, kCard = 80;
    constexpr int64_t kMaxUnits = 10000, kMaxHeaderBlocks = 10000;
    char block[kBlock];
    bool sane = true;
    for (int64_t unit = 0; unit < kMaxUnits && sane; ++unit) {
        // The header's cards up to END.
        FitsKeys keys;
        bool end = false;
        for (int64_t b = 0; b < kMaxHeaderBlocks && !end; ++b) {
            if (gzread(in, block, kBlock) != kBlock) {
                gzclose(in);
                // Without a first header the walk read nothing it can vouch for.
                return sane && (unit > 0 || b > 0);
            }
            for (int c = 0; c < kBlock / kCard && !end; ++c) {
                const std::string_view card(block + c * kCard, kCard);
                // The name of the first card and of END ends at its first blank,
                // as the library takes them when it looks for a header's limits.
                std::string first(card.substr(0, std::min<size_t>(card.find(' '), 8)));
                for (char& ch : first)
                    ch = char(std::toupper(static_cast<unsigned char>(ch)));
                // The library opens only a file whose first card is one of these
                // (packed by other means than gzip, the walk reads them not).
                if (unit == 0 && b == 0 && c == 0 && first != "SIMPLE" && first != "XTENSION") {
                    gzclose(in);
                    return false;
                }
                if (first == "END") {
                    end = true;
                    continue;
                }
                const FitsCard split = SplitCard(card.data());
                if (!split.valued) continue;
                keys.emplace(split.name, split.value);
                // The library's column fields hold 69 characters and the end mark.
                if (split.name[0] == 'T' && CopiedLength(split.value) >= 70) sane = false;
            }
        }
        if (!end) {
            sane = false;
            break;
        }
        const auto integer = [&](const std::string& key, int64_t fallback) {
            const auto it = keys.find(key);
            return it == keys.end() ? fallback : IntegerValue(it->second);
        };
        const auto zimage = keys.find("ZIMAGE");
        if (zimage != keys.end() && zimage->second[0] == 'T' && !CompressedKeysFitTheLibrary(keys))
            sane = false;
        // The unit's data, padded to whole blocks, are skipped.
        const int64_t bitpix = integer("BITPIX", 8);
        const int64_t axes = integer("NAXIS", 0);
        const int64_t pcount = integer("PCOUNT", 0);
        const int64_t gcount = integer("GCOUNT", 1);
        // Sizes the walk cannot read, which the library may read its own way
        // and move on: the walk cannot vouch for the units behind them.
        if (axes < 0 || axes > 999 || pcount < 0 || gcount < 0) {
            sane = false;
            break;
        }
        // Random groups in the primary unit: NAXIS1 is 0 and counts no axis.
        const auto groups = keys.find("GROUPS");
        const bool grouped = unit == 0 && groups != keys.end() && integer("NAXIS1", -1) == 0 &&
                             groups->second[0] == 'T';
        int64_t elements = axes > 0 ? 1 : 0;
        for (int64_t d = grouped ? 2 : 1; d <= axes && elements > 0; ++d) {
            const int64_t n = integer("NAXIS" + std::to_string(d), 0);
            if (n < 0 || (n > 0 && elements > (int64_t{1} << 50) / n)) {
                elements = -1;
                break;
            }
            elements *= n;
        }
        if (elements < 0) {
            sane = false;
            break;
        }
        const int64_t bytes = std::abs(bitpix) / 8 * gcount * (pcount + elements);
        const int64_t skip = (bytes + kBlock - 1) / kBlock * kBlock;
        if (bytes < 0 || skip > (int64_t{1} << 50)) {
            sane = false;
            break;
        }
        if (skip > 0 && gzseek(in, z_off_t(skip), SEEK_CUR) < 0) break;
    }
    gzclose(in);
    return sane;
}

} // namespace

fitsfile* OpenFitsChecked(std::string_view path, int64_t& dataBytes, int& status) {
    status = 0;
    dataBytes = 0;
    const std::string native = win::PathToNative(path);
    // A named pipe or device would hold the library's open.
    if (win::CheckFileKind(path) != 0) {
        status = FILE_NOT_OPENED;
        return nullptr;
    }
    if (!HeadersFitTheLibrary(native)) return nullptr;
    fitsfile* f = nullptr;
    int s = 0;
    if (fits_open_diskfile(&f, native.c_str(), READONLY, &s) != 0 || !f) {
        status = s ? s : FILE_NOT_OPENED;
        return nullptr;
    }
    // A gzipped file is unpacked by cfitsio: its data may be many times the
    // size on disk.
    dataBytes = int64_t(win::StatFile(path).size);
    char magic[2] = {0, 0};
    if (const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        if (::read(fd, magic, 2) == 2 && magic[0] == '\x1f' && magic[1] == '\x8b')
            dataBytes *= kGzipExpansion;
        ::close(fd);
    }
    return f;
}

bool FitsImageTooLarge(std::string_view path, int64_t& width, int64_t& height) {
    int64_t dataBytes = 0;
    int status = 0;
    fitsfile* f = OpenFitsChecked(path, dataBytes, status);
    if (!f) return false;
    bool found = false;
    int hdus = 0, s = 0;
    if (fits_get_num_hdus(f, &hdus, &s) == 0) {
        for (int h = 1; h <= hdus && !found; ++h) {
            s = 0;
            if (fits_movabs_hdu(f, h, nullptr, &s) != 0) break;
            int bitpix = 0, naxis = 0;
            long n[2] = {0, 0};
            // A unit that is no image has no parameters and is passed over.
            if (fits_get_img_param(f, 2, &bitpix, &naxis, n, &s) != 0 || naxis < 2 || n[0] <= 0 ||
                n[1] <= 0)
                continue;
            // Only a frame that the file holds is named: sizes beyond the file
            // are a damaged header, not a frame too large.
            const int64_t pixels = int64_t{n[0]} * n[1];
            const int64_t expansion = fits_is_compressed_image(f, &s) ? kCompressedExpansion : 1;
            found = pixels > kMaxImagePixels &&
                    pixels / expansion * (std::abs(bitpix) / 8) <= dataBytes;
            if (found) width = n[0], height = n[1];
        }
    }
    s = 0;
    fits_close_file(f, &s);
    return found;
}

bool FitsImageReadable(fitsfile* f, int64_t dataBytes, FitsImageShape& shape) {
    shape = FitsImageShape{};
    int s = 0, type = 0;
    if (fits_get_hdu_type(f, &type, &s) != 0) return false;
    const bool compressed = fits_is_compressed_image(f, &s) != 0;
    if (type != IMAGE_HDU && !compressed) return false;
    s = 0;
    if (fits_get_img_param(f, 3, &shape.bitpix, &shape.naxis, shape.naxes, &s) != 0) return false;
    const long* n = shape.naxes;
    if (shape.naxis < 2 || n[0] <= 0 || n[1] <= 0) return false;
    const int64_t depth = shape.naxis >= 3 ? n[2] : 1;
    if (depth <= 0 || depth > kMostPlanes) return false;
    // Sizes from the header are checked against the file before any frame is
    // listed: a damaged header cannot ask for more than the file holds, nor a
    // compressed one for more than its data can expand to.
    const int64_t sampleBytes = std::abs(shape.bitpix) / 8;
    const int64_t expansion = compressed ? kCompressedExpansion : 1;
    if (!ImageSizeAllowed(n[0], n[1], 1, sampleBytes, 0, 1) ||
        int64_t{n[0]} * n[1] * depth * sampleBytes / expansion > dataBytes)
        return false;
    return !compressed || CompressedTilesFitTheirData(f, dataBytes);
}
