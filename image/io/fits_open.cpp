#include "image/io/fits_open.h"

#include "image/io/fits_tiles_p.h"
#include "image/io/raw_frame.h"
#include "platform/files/native_path.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// Compressed images cannot expand beyond this ratio of the file (deflate's
// limit is about 1032).
constexpr int64_t kCompressedExpansion = 1100;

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

// What the walk of a file's headers found. For a gzipped file it holds the
// bytes unpacked on the way: the units taken, whole (header and data).
struct FitsWalk {
    bool sane = true;
    bool packed = false;
    bool leftOut = false;
    bool tooLarge = false;
    std::vector<char> bytes;
};

// Whether a unit's keys describe an image (of a unit of the file, or one
// compressed in a table) with at least two axes.
bool UnitHoldsImage(const FitsKeys& keys, bool primary) {
    const auto flag = [&](const char* key) {
        const auto it = keys.find(key);
        return it != keys.end() && !it->second.empty() && it->second[0] == 'T';
    };
    const auto axes = [&](const char* key) {
        const auto it = keys.find(key);
        return it == keys.end() ? int64_t{0} : IntegerValue(it->second);
    };
    if (flag("ZIMAGE")) return axes("ZNAXIS") >= 2;
    if (!primary) {
        const auto it = keys.find("XTENSION");
        if (it == keys.end() || TextValue(it->second) != "IMAGE") return false;
    }
    return axes("NAXIS") >= 2;
}

// Walks the file's headers, whether every one of them can be handed to
// cfitsio, which parses each unit's header into fixed fields as soon as it
// moves to the unit (counting the units moves to all of them):
// - a compressed image's keys must be sound (CompressedKeysFitTheLibrary);
// - a table's column keys (TTYPEn and the other T keys, a compressed image's
//   own table as well) must fit the 70-byte fields the library copies them
//   into: a value without quotes can fill a card's 70 or more value columns.
// The cards are read as the library reads them, in every form it accepts. The
// headers are walked here from the file's blocks, unit after unit as the
// library finds them. A walk that runs out of file ends without a verdict,
// since the library then finds no further unit either, while a file that does
// not begin with a header (one packed by other means than gzip, which the
// library would unpack), a unit whose sizes the walk cannot read, or a header
// without end, refuses the file.
// A gzipped file is unpacked as it is walked, into `walk.bytes`, and only as far
// as it is read: the walk ends behind the unit that holds image unit
// `images` - 1, or before a unit whose data would take the bytes beyond the
// bound (`leftOut`; `tooLarge` when no image came before it). The library then
// reads those bytes; the data are never unpacked beyond what the headers
// declare.
void WalkHeaders(const std::string& native, int32_t images, FitsWalk& walk) {
    const gzFile in = gzopen(native.c_str(), "rb");
    if (!in) return; // the library's open reports it
    walk.packed = gzdirect(in) == 0;
    constexpr int kBlock = 2880, kCard = 80;
    constexpr int64_t kMaxUnits = 10000, kMaxHeaderBlocks = 10000;
    char block[kBlock];
    int64_t imagesTaken = 0;
    std::vector<char>& bytes = walk.bytes;
    for (int64_t unit = 0; unit < kMaxUnits && walk.sane; ++unit) {
        if (walk.packed && imagesTaken >= images) {
            walk.leftOut = true;
            break;
        }
        const size_t unitStart = bytes.size();
        // The header's cards up to END.
        FitsKeys keys;
        bool end = false;
        for (int64_t b = 0; b < kMaxHeaderBlocks && !end; ++b) {
            if (gzread(in, block, kBlock) != kBlock) {
                gzclose(in);
                // Without a first header the walk read nothing it can vouch for.
                walk.sane = walk.sane && (unit > 0 || b > 0);
                // A header cut short is no unit for the library.
                bytes.resize(unitStart);
                return;
            }
            if (walk.packed) {
                if (int64_t(bytes.size()) + kBlock > kFitsGzipUnpackedBound) {
                    gzclose(in);
                    bytes.resize(unitStart);
                    walk.leftOut = true;
                    walk.tooLarge = imagesTaken == 0;
                    return;
                }
                bytes.insert(bytes.end(), block, block + kBlock);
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
                    walk.sane = false;
                    return;
                }
                if (first == "END") {
                    end = true;
                    continue;
                }
                const FitsCard split = SplitCard(card.data());
                if (!split.valued) continue;
                keys.emplace(split.name, split.value);
                // The library's column fields hold 69 characters and the end mark.
                if (split.name[0] == 'T' && CopiedLength(split.value) >= 70) walk.sane = false;
            }
        }
        if (!end) {
            walk.sane = false;
            break;
        }
        const auto integer = [&](const std::string& key, int64_t fallback) {
            const auto it = keys.find(key);
            return it == keys.end() ? fallback : IntegerValue(it->second);
        };
        const auto zimage = keys.find("ZIMAGE");
        if (zimage != keys.end() && zimage->second[0] == 'T' && !CompressedKeysFitTheLibrary(keys))
            walk.sane = false;
        // The unit's data, padded to whole blocks, are skipped.
        const int64_t bitpix = integer("BITPIX", 8);
        const int64_t axes = integer("NAXIS", 0);
        const int64_t pcount = integer("PCOUNT", 0);
        const int64_t gcount = integer("GCOUNT", 1);
        // Sizes the walk cannot read, which the library may read its own way
        // and move on: the walk cannot vouch for the units behind them.
        if (axes < 0 || axes > 999 || pcount < 0 || gcount < 0) {
            walk.sane = false;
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
            walk.sane = false;
            break;
        }
        const int64_t bytesOfData = std::abs(bitpix) / 8 * gcount * (pcount + elements);
        const int64_t skip = (bytesOfData + kBlock - 1) / kBlock * kBlock;
        if (bytesOfData < 0 || skip > (int64_t{1} << 50)) {
            walk.sane = false;
            break;
        }
        if (!walk.packed) {
            if (skip > 0 && gzseek(in, z_off_t(skip), SEEK_CUR) < 0) break;
            continue;
        }
        const bool image = !grouped && UnitHoldsImage(keys, unit == 0);
        // The data declared, as far as the stream holds them.
        if (int64_t(bytes.size()) + skip > kFitsGzipUnpackedBound) {
            bytes.resize(unitStart);
            walk.leftOut = true;
            walk.tooLarge = imagesTaken == 0;
            break;
        }
        const size_t dataStart = bytes.size();
        bytes.resize(dataStart + size_t(skip));
        int64_t got = 0;
        while (got < skip) {
            const unsigned part = unsigned(std::min<int64_t>(skip - got, int64_t{1} << 30));
            const int n = gzread(in, bytes.data() + dataStart + got, part);
            if (n <= 0) break;
            got += n;
        }
        if (image) ++imagesTaken;
        if (got < skip) {
            // The stream ends inside the data: the library finds them cut short.
            bytes.resize(dataStart + size_t(got));
            break;
        }
    }
    gzclose(in);
}

// The bytes of a file's whole blocks of 2880: cfitsio reads a file a block at a
// time and fails on a block the file holds only in part (a file whose last
// block lacks its padding); its value conversion may then report values cut
// instead, depending on what its buffer held.
int64_t WholeBlocks(int64_t bytes) {
    return bytes / 2880 * 2880;
}

bool CompressedUnit(fitsfile* f) {
    int s = 0;
    return fits_is_compressed_image(f, &s) != 0 && s == 0;
}

bool Unpacked(fitsfile* f);

// Whether the file still holds every byte of the samples [first, first +
// count) of the current (plain) image: read from memory, or from a file
// that is not shorter now. A read of cfitsio past the file's end fails, but
// the conversion of what it had read may then report values cut instead; and
// once a read failed, the library takes its buffer for read, so that a read
// again "succeeds" with what the buffer held.
bool RangeInFile(fitsfile* f, int64_t first, int64_t count) {
    if (Unpacked(f)) return true;
    int s = 0, bitpix = 0;
    LONGLONG head = 0, data = 0, end = 0;
    char name[FLEN_FILENAME] = "";
    if (fits_get_img_type(f, &bitpix, &s) != 0 ||
        fits_get_hduaddrll(f, &head, &data, &end, &s) != 0 || fits_file_name(f, name, &s) != 0)
        return false;
    struct stat st {};
    if (::stat(name, &st) != 0) return false;
    return int64_t(data) + (first - 1 + count) * (std::abs(bitpix) / 8) <=
           WholeBlocks(int64_t(st.st_size));
}

// Reads `count` samples from element `first` as doubles, a part at a time,
// each part handed to `take` (its first index within the range, the values,
// their count); undefined pixels as `undefined` (0: not looked for, as the
// 16-bit reads do not). cfitsio's status.
template <class Take>
int ReadAsDoubles(fitsfile* f, int64_t first, int64_t count, double undefined, Take take) {
    constexpr int64_t kPart = int64_t{1} << 16;
    std::vector<double> part(size_t(std::min(count, kPart)));
    for (int64_t at = 0; at < count; at += kPart) {
        const int64_t n = std::min(kPart, count - at);
        int s = 0, anynul = 0;
        double nul = undefined;
        if (fits_read_img(f, TDOUBLE, LONGLONG(first + at), LONGLONG(n), &nul, part.data(), &anynul,
                          &s) != 0)
            return s;
        take(at, part.data(), n);
    }
    return 0;
}

// The bytes unpacked for a file open from memory, with the pointer and size
// the library reads them through, until the file is closed.
struct UnpackedFile {
    std::vector<char> bytes;
    void* memory = nullptr;
    size_t size = 0;
};
std::mutex gUnpackedLock;
std::map<fitsfile*, std::unique_ptr<UnpackedFile>> gUnpacked;

} // namespace

fitsfile* OpenFitsChecked(std::string_view path, int64_t& dataBytes, int& status,
                          FitsUnpacking* unpacking) {
    status = 0;
    dataBytes = 0;
    if (unpacking) unpacking->leftOut = false;
    const std::string native = win::PathToNative(path);
    // A named pipe or device would hold the library's open.
    if (win::CheckFileKind(path) != 0) {
        status = FILE_NOT_OPENED;
        return nullptr;
    }
    auto walk = std::make_unique<FitsWalk>();
    WalkHeaders(native, unpacking ? unpacking->images : std::numeric_limits<int32_t>::max(), *walk);
    if (!walk->sane) return nullptr;
    if (walk->tooLarge) {
        status = kFitsUnpackedTooLarge;
        return nullptr;
    }
    fitsfile* f = nullptr;
    int s = 0;
    if (!walk->packed) {
        if (fits_open_diskfile(&f, native.c_str(), READONLY, &s) != 0 || !f) {
            status = s ? s : FILE_NOT_OPENED;
            return nullptr;
        }
        dataBytes = int64_t(win::StatFile(path).size);
        return f;
    }
    // The library is given the part unpacked, never the file, which it would
    // unpack whole.
    if (unpacking) unpacking->leftOut = walk->leftOut;
    auto unpacked = std::make_unique<UnpackedFile>();
    unpacked->bytes = std::move(walk->bytes);
    walk.reset();
    if (unpacked->bytes.empty()) return nullptr;
    // The library keeps the addresses of the block's pointer and size.
    unpacked->memory = unpacked->bytes.data();
    unpacked->size = unpacked->bytes.size();
    if (fits_open_memfile(&f, "gzip", READONLY, &unpacked->memory, &unpacked->size, 0, nullptr,
                          &s) != 0 ||
        !f) {
        status = s ? s : FILE_NOT_OPENED;
        return nullptr;
    }
    dataBytes = int64_t(unpacked->bytes.size());
    const std::lock_guard lock(gUnpackedLock);
    gUnpacked[f] = std::move(unpacked);
    return f;
}

namespace {

bool Unpacked(fitsfile* f) {
    const std::lock_guard lock(gUnpackedLock);
    return gUnpacked.count(f) != 0;
}

} // namespace

void CloseFitsChecked(fitsfile* f) {
    if (!f) return;
    int s = 0;
    fits_close_file(f, &s);
    std::unique_ptr<UnpackedFile> unpacked;
    const std::lock_guard lock(gUnpackedLock);
    if (const auto it = gUnpacked.find(f); it != gUnpacked.end()) {
        unpacked = std::move(it->second);
        gUnpacked.erase(it);
    }
}

int ReadFitsWords(fitsfile* f, int64_t first, int64_t count, uint16_t* out, bool& clipped) {
    clipped = false;
    int s = 0, anynul = 0;
    uint16_t nul = 0;
    fits_read_img(f, TUSHORT, LONGLONG(first), LONGLONG(count), &nul, out, &anynul, &s);
    if (s != NUM_OVERFLOW) return s;
    clipped = true;
    if (!CompressedUnit(f)) return RangeInFile(f, first, count) ? 0 : READ_ERROR;
    s = ReadAsDoubles(f, first, count, 0.0, [&](int64_t at, const double* v, int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            const double x = v[i];
            out[at + i] = !(x > 0.0) ? 0 : x >= 65535.0 ? 65535 : uint16_t(x);
        }
    });
    return s;
}

int ReadFitsFloats(fitsfile* f, int64_t first, int64_t count, float* out) {
    int s = 0, anynul = 0;
    float nul = std::numeric_limits<float>::quiet_NaN();
    fits_read_img(f, TFLOAT, LONGLONG(first), LONGLONG(count), &nul, out, &anynul, &s);
    if (s != NUM_OVERFLOW) return s;
    if (!CompressedUnit(f)) return RangeInFile(f, first, count) ? 0 : READ_ERROR;
    constexpr double kMost = std::numeric_limits<float>::max();
    return ReadAsDoubles(f, first, count, std::numeric_limits<double>::quiet_NaN(),
                         [&](int64_t at, const double* v, int64_t n) {
                             for (int64_t i = 0; i < n; ++i)
                                 out[at + i] = std::isnan(v[i])
                                                   ? float(v[i])
                                                   : float(std::clamp(v[i], -kMost, kMost));
                         });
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
    CloseFitsChecked(f);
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
    if (compressed) {
        shape.planesInFile = depth;
        return CompressedTilesFitTheirData(f, dataBytes);
    }
    // The planes whose bytes lie in the file's whole blocks from where the
    // unit's data begin: the library reads the others past the file's end or
    // from a block cut short, and what it then gives is no sample of the file.
    LONGLONG head = 0, data = 0, end = 0;
    if (fits_get_hduaddrll(f, &head, &data, &end, &s) != 0 || data < 0) return false;
    const int64_t planeBytes = int64_t{n[0]} * n[1] * sampleBytes;
    shape.planesInFile =
        std::min<int64_t>(depth, std::max<int64_t>(WholeBlocks(dataBytes) - data, 0) / planeBytes);
    return shape.planesInFile > 0;
}
