#include "image/io/fits_open.h"

#include "image/io/fits_tiles_p.h"
#include "image/io/raw_frame.h"
#include "platform/files/native_path.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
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

// The length of a card's value as cfitsio takes it out of the card for a
// table's column keys: a quoted text is at most 68 characters, any other value
// runs from its first character to the blank or "/" after it (a complex value
// to its ")"), up to the card's end.
size_t UnquotedValueLength(std::string_view card) {
    const size_t first = card.find_first_not_of(' ', 9);
    if (first == std::string_view::npos || card[first] == '\'') return 0;
    const size_t last =
        card[first] == '(' ? card.find(')', first) : card.find_first_of(" /", first);
    return (last == std::string_view::npos ? card.size() : last + (card[first] == '(')) - first;
}

// Whether every header of the file can be handed to cfitsio, which parses each
// unit's header into fixed fields as soon as it moves to the unit (counting the
// units moves to all of them):
// - a compressed image must describe its tiles: the library divides by the tile
//   sizes (an absent one is the axis length) before any check of ours could
//   run, so a size of zero would stop the program;
// - a table's column keys (TTYPEn and the other T keys, a compressed image's
//   own table as well) must fit the 70-byte fields the library copies them
//   into: a value without quotes can fill the card's 70 or 71 value columns.
// The headers are walked here from the file's blocks (a gzipped file unpacked on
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
        std::multimap<std::string, std::string> keys;
        bool end = false;
        for (int64_t b = 0; b < kMaxHeaderBlocks && !end; ++b) {
            if (gzread(in, block, kBlock) != kBlock) {
                gzclose(in);
                // Without a first header the walk read nothing it can vouch for.
                return sane && (unit > 0 || b > 0);
            }
            for (int c = 0; c < kBlock / kCard && !end; ++c) {
                const std::string_view card(block + c * kCard, kCard);
                // The name ends at its first blank, as the library takes it.
                std::string name(card.substr(0, std::min<size_t>(card.find(' '), 8)));
                for (char& ch : name)
                    ch = char(std::toupper(static_cast<unsigned char>(ch)));
                // The library opens only a file whose first card is one of these
                // (packed by other means than gzip, the walk reads them not).
                if (unit == 0 && b == 0 && c == 0 && name != "SIMPLE" && name != "XTENSION") {
                    gzclose(in);
                    return false;
                }
                if (name == "END") {
                    end = true;
                } else if (card[8] == '=') {
                    keys.emplace(name, card.substr(9));
                    // The library's column fields hold 69 characters and the end mark.
                    if (name[0] == 'T' && UnquotedValueLength(card) >= 70) sane = false;
                }
            }
        }
        if (!end) {
            sane = false;
            break;
        }
        // A value as the library reads it into an integer: the number after the
        // "=", a fraction cut off; -1 when it is no number or out of range.
        const auto number = [](const std::string& value) {
            const char* first = value.c_str();
            char* rest = nullptr;
            const double v = std::strtod(first, &rest);
            if (rest == first || !(v > -1e15 && v < 1e15)) return int64_t{-1};
            return int64_t(v);
        };
        const auto integer = [&](const std::string& key, int64_t fallback) {
            const auto it = keys.find(key);
            return it == keys.end() ? fallback : number(it->second);
        };
        // A key given more than once may be read in any of its forms (the
        // library searches on from the card it read last): the least and the
        // greatest of them.
        const auto range = [&](const std::string& key, int64_t fallback) {
            const auto [first, last] = keys.equal_range(key);
            if (first == last) return std::pair{fallback, fallback};
            std::pair r{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
            for (auto it = first; it != last; ++it) {
                const int64_t v = number(it->second);
                r = {std::min(r.first, v), std::max(r.second, v)};
            }
            return r;
        };
        const auto zimage = keys.find("ZIMAGE");
        const size_t flag =
            zimage == keys.end() ? std::string::npos : zimage->second.find_first_not_of(' ');
        if (flag != std::string::npos && zimage->second[flag] == 'T') {
            const auto [fewest, most] = range("ZNAXIS", -1);
            if (fewest < 1 || most > 999) sane = false;
            // The library reads the compression keys as numbers, and a complex
            // value "(…" there overruns its buffer: no such value is a sane one.
            for (const auto& [name, value] : keys) {
                const size_t at = value.find_first_not_of(' ');
                if (name[0] == 'Z' && at != std::string::npos && value[at] == '(') sane = false;
            }
            for (int64_t d = 1; sane && d <= most; ++d) {
                const int64_t length = range("ZNAXIS" + std::to_string(d), -1).first;
                const int64_t tile = range("ZTILE" + std::to_string(d), d == 1 ? length : 1).first;
                if (length < 1 || tile < 1) sane = false;
            }
        }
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
                             groups->second.find_first_not_of(' ') != std::string::npos &&
                             groups->second[groups->second.find_first_not_of(' ')] == 'T';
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
