#include "image/io/fits_open.h"

#include "datafiles/file_identity.h"
#include "image/io/fits_tiles_p.h"
#include "image/io/raw_frame.h"
#include "platform/files/native_path.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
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

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The bytes of a gzipped file unpacked for the library, in one block of the
// bound's size that the system lends as address space: only the pages written
// take memory, and those never written read as zeros. The data of units that
// no reader of the program reads (tables other than compressed images) are
// passed over in it unwritten, so that a file takes in memory the size of its
// headers and images.
class UnpackedBytes {
public:
    UnpackedBytes() = default;
    ~UnpackedBytes() {
        if (data_) ::munmap(data_, kMost);
    }
    UnpackedBytes(const UnpackedBytes&) = delete;
    UnpackedBytes& operator=(const UnpackedBytes&) = delete;

    char* Data() const { return data_; }
    size_t Size() const { return size_; }
    // Room for `n` bytes more, within the bound; null when they pass it or the
    // system lends no address space.
    char* Grow(size_t n) {
        if (!data_) {
            void* block = ::mmap(nullptr, kMost, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (block == MAP_FAILED) return nullptr;
            data_ = static_cast<char*>(block);
        }
        if (n > kMost - size_) return nullptr;
        char* at = data_ + size_;
        size_ += n;
        return at;
    }
    // Keeps the first `n` bytes.
    void Shrink(size_t n) { size_ = std::min(size_, n); }

private:
    static constexpr size_t kMost = size_t(kFitsGzipUnpackedBound);
    char* data_ = nullptr;
    size_t size_ = 0;
};

// What the walk of a file's headers found. For a gzipped file it holds the
// bytes unpacked on the way: the units taken, whole (header and data).
struct FitsWalk {
    bool sane = true;
    bool packed = false;
    bool leftOut = false;
    bool tooLarge = false;
    // The bytes kept end behind the image units asked for (`images`).
    bool endedForImages = false;
    int32_t images = 0;
    // The identity of the bytes walked (with their digest), when known.
    FileIdentity identity;
    UnpackedBytes bytes;
};

constexpr int kBlock = 2880;
constexpr int kCard = 80;

// A file's bytes as the walk reads them, through zlib, which reads a plain
// file as it lies and unpacks a gzipped one: the blocks of a header, then the
// unit's data, skipped in a plain file and unpacked into the walk's bytes in a
// gzipped one as long as the walk keeps what it reads (passed over behind).
class WalkStream {
public:
    // `in`: the file opened by zlib, closed by the stream.
    WalkStream(gzFile in, FitsWalk& walk) : in_(in), walk_(walk) {
        // A large buffer lets zlib unpack straight into the bytes.
        if (in_) gzbuffer(in_, 1 << 17);
        walk_.packed = in_ && gzdirect(in_) == 0;
    }
    ~WalkStream() {
        if (in_) gzclose(in_);
    }
    WalkStream(const WalkStream&) = delete;
    WalkStream& operator=(const WalkStream&) = delete;

    bool Opened() const { return in_ != nullptr; }
    // The bytes of the file (unpacked) walked so far.
    int64_t At() const { return at_; }
    // The next block of a header, kept in the walk's bytes with `keep` (in a
    // gzipped file): its bytes read, fewer than a block where the stream
    // ends (the rest of `block` blanks), -1 when no memory is left for it.
    int ReadBlock(char* block, bool keep) {
        const int got = std::max(gzread(in_, block, kBlock), 0);
        if (got < kBlock) {
            std::memset(block + got, ' ', size_t(kBlock - got));
            return got;
        }
        at_ += kBlock;
        if (!walk_.packed || !keep) return got;
        char* into = walk_.bytes.Grow(kBlock);
        if (!into) return -1;
        std::memcpy(into, block, kBlock);
        return got;
    }
    // Passes over `n` bytes of data; false when it cannot.
    bool Skip(int64_t n) {
        at_ += n;
        return n == 0 || gzseek(in_, z_off_t(n), SEEK_CUR) >= 0;
    }
    // Unpacks `n` bytes of data into the walk's bytes, written there when
    // `kept`, else passed over; those the stream held.
    int64_t Unpack(int64_t n, bool kept) {
        const size_t start = walk_.bytes.Size();
        char* into = walk_.bytes.Grow(size_t(n));
        if (!into) return 0;
        std::vector<char> scratch(kept ? 0 : size_t(std::min<int64_t>(n, int64_t{1} << 20)));
        int64_t got = 0;
        while (got < n) {
            const int64_t room = kept ? int64_t{1} << 30 : int64_t(scratch.size());
            const unsigned part = unsigned(std::min(n - got, room));
            const int read = gzread(in_, kept ? into + got : scratch.data(), part);
            if (read <= 0) break;
            got += read;
        }
        walk_.bytes.Shrink(start + size_t(got));
        at_ += got;
        return got;
    }

private:
    gzFile in_;
    FitsWalk& walk_;
    int64_t at_ = 0;
};

// How the reading of a unit's header ended.
enum class HeaderEnd {
    kComplete,   // END found
    kStreamEnds, // the file ends before END (or no memory for the next block)
    kNotFits,    // the file's first card is none that opens a FITS file
    kEndless,    // no END within the most blocks a header may take
    kBeyondBound // a block would unpack beyond the bound
};

// Whether a card ends a header as the library finds its end: END (in upper
// case) followed by a blank, "=" or a NUL byte. A card "end" or "END" cut
// into a longer name is none, and the library reads the header on.
bool EndCard(std::string_view card) {
    return card.substr(0, 3) == "END" && (card[3] == ' ' || card[3] == '=' || card[3] == '\0');
}

// One unit's header as the walk read it: its cards as the library takes them
// apart, and the value of its first card (the kind of an extension).
struct UnitHeader {
    FitsKeys keys;
    std::string first;
};

// Reads a unit's header cards up to END into `header`, as the library takes
// them apart, keeping its blocks with `keep` (in a gzipped file); a header cut
// by the file's end holds the cards up to there, those of a last block cut
// short as well. `first`: the file's first unit, whose first card must be
// SIMPLE or XTENSION for the library to open the file (one packed by other
// means than gzip, which the library would unpack, shows other bytes there).
HeaderEnd ReadUnitHeader(WalkStream& in, const FitsWalk& walk, bool keep, bool first,
                         UnitHeader& header, int64_t& blocksRead) {
    constexpr int64_t kMaxHeaderBlocks = 10000;
    char block[kBlock];
    for (blocksRead = 0; blocksRead < kMaxHeaderBlocks; ++blocksRead) {
        if (walk.packed && in.At() + kBlock > kFitsGzipUnpackedBound)
            return HeaderEnd::kBeyondBound;
        const int got = in.ReadBlock(block, keep);
        if (got < 0) return HeaderEnd::kStreamEnds;
        for (int c = 0; c * kCard < got; ++c) {
            const std::string_view card(block + c * kCard, kCard);
            if (first && blocksRead == 0 && c == 0) {
                // The name of the first card ends at its first blank, as the
                // library takes it when it opens the file.
                std::string name(card.substr(0, std::min<size_t>(card.find(' '), 8)));
                for (char& ch : name)
                    ch = char(std::toupper(static_cast<unsigned char>(ch)));
                if (name != "SIMPLE" && name != "XTENSION") return HeaderEnd::kNotFits;
            }
            if (EndCard(card)) return HeaderEnd::kComplete;
            const FitsCard split = SplitCard(card.data());
            if (blocksRead == 0 && c == 0 && split.name == "XTENSION") header.first = split.value;
            if (split.valued) header.keys.emplace(split.name, split.value);
        }
        if (got < kBlock) return HeaderEnd::kStreamEnds;
    }
    return HeaderEnd::kEndless;
}

// What the library takes a unit for: an extension is a table when its first
// card names one exactly (the blanks around the name dropped, in upper case);
// every other unit, also one of a kind it does not know ('IUEIMAGE', 'image'),
// it reads as an image.
enum class UnitKind { kImage, kTable, kBinaryTable };

UnitKind KindOfUnit(const UnitHeader& header) {
    std::string kind = header.first.size() >= 2 && header.first.front() == '\''
                           ? header.first.substr(1, header.first.size() - 2)
                           : header.first;
    kind.erase(0, kind.find_first_not_of(' '));
    kind.erase(kind.find_last_not_of(' ') + 1);
    if (kind == "TABLE") return UnitKind::kTable;
    if (kind == "BINTABLE" || kind == "A3DTABLE" || kind == "3DTABLE")
        return UnitKind::kBinaryTable;
    return UnitKind::kImage;
}

// Whether a unit's key `key` is the logical value T (the first given, as the
// library searches a key by its name).
bool KeyTrue(const FitsKeys& keys, const char* key) {
    const auto it = keys.find(key);
    return it != keys.end() && !it->second.empty() && it->second[0] == 'T';
}

// Whether the primary unit holds random groups: NAXIS1 is 0 and counts no
// axis, and each group has its parameters.
bool RandomGroups(const FitsKeys& keys, bool primary) {
    const auto naxis1 = keys.find("NAXIS1");
    return primary && KeyTrue(keys, "GROUPS") && naxis1 != keys.end() &&
           IntegerValue(naxis1->second) == 0;
}

// Whether cfitsio can be given a header's keys: a compressed image's keys must
// be sound (CompressedKeysFitTheLibrary; the library looks for one only in a
// binary table), and a table's column keys (TTYPEn and the other T keys, a
// compressed image's own table as well) must fit the fields of 70 bytes the
// library copies them into (69 characters and the end mark): a value without
// quotes can fill a card's 70 or more value columns. An image's samples must
// begin where its data begin (PCOUNT 0, as the standard asks): the library
// reads them behind as many parameters, a reader of the bytes from the data's
// start, so that such a file has no one reading.
bool HeaderFitsTheLibrary(const FitsKeys& keys, UnitKind kind, bool primary) {
    for (const auto& [name, value] : keys)
        if (name[0] == 'T' && CopiedLength(value) >= 70) return false;
    if (kind == UnitKind::kImage && !RandomGroups(keys, primary)) {
        const auto [least, most] = KeyRange(keys, "PCOUNT", 0);
        if (least != 0 || most != 0) return false;
    }
    return kind != UnitKind::kBinaryTable || !KeyTrue(keys, "ZIMAGE") ||
           CompressedKeysFitTheLibrary(keys);
}

// What a unit's data are to the program's readers: `pixels` when the library
// reads them as an image's samples or a compressed image's tiles (the only data
// the readers read), `frame` when they hold a frame (an image of at least two
// axes, or one compressed in a binary table).
struct UnitData {
    bool pixels = false;
    bool frame = false;
};

UnitData DataOfUnit(const FitsKeys& keys, UnitKind kind, bool primary) {
    const auto axes = [&](const char* key) {
        const auto it = keys.find(key);
        return it == keys.end() ? int64_t{0} : IntegerValue(it->second);
    };
    if (kind == UnitKind::kBinaryTable && KeyTrue(keys, "ZIMAGE"))
        return {true, axes("ZNAXIS") >= 2};
    if (kind != UnitKind::kImage) return {};
    return {true, !RandomGroups(keys, primary) && axes("NAXIS") >= 2};
}

// The bytes a unit's data take, padded to whole blocks, as its keys declare
// them; -1 for sizes the walk cannot read, which the library may read its own
// way and move on: the walk cannot vouch for the units behind them.
int64_t UnitDataBytes(const FitsKeys& keys, bool primary) {
    const auto integer = [&](const std::string& key, int64_t fallback) {
        const auto it = keys.find(key);
        return it == keys.end() ? fallback : IntegerValue(it->second);
    };
    const int64_t bitpix = integer("BITPIX", 8);
    const int64_t axes = integer("NAXIS", 0);
    const int64_t pcount = integer("PCOUNT", 0);
    const int64_t gcount = integer("GCOUNT", 1);
    // Each factor is bounded before the product, so that no header's values
    // can overflow it.
    constexpr int64_t kMost = int64_t{1} << 50;
    if (axes < 0 || axes > 999 || pcount < 0 || pcount > kMost || gcount < 0 || gcount > kMost)
        return -1;
    const bool grouped = RandomGroups(keys, primary);
    int64_t elements = axes > 0 ? 1 : 0;
    for (int64_t d = grouped ? 2 : 1; d <= axes && elements > 0; ++d) {
        const int64_t n = integer("NAXIS" + std::to_string(d), 0);
        if (n < 0 || (n > 0 && elements > kMost / n)) return -1;
        elements *= n;
    }
    const int64_t perGroup = pcount + elements;
    if (bitpix < -64 || bitpix > 64 || (gcount > 0 && perGroup > kMost / gcount)) return -1;
    const int64_t bytesOfData = std::abs(bitpix) / 8 * gcount * perGroup;
    const int64_t padded = (bytesOfData + kBlock - 1) / kBlock * kBlock;
    if (padded > kMost) return -1;
    return padded;
}

// Walks the file's headers, whether every one of them can be handed to
// cfitsio, which parses each unit's header into fixed fields as soon as it
// moves to the unit (counting the units moves to all of them): each must pass
// HeaderFitsTheLibrary, a header cut by the file's end (without END, or with
// its END where the library finds none) with the cards it holds, which the
// library parses just the same. The headers are walked here from the file's
// blocks, unit after unit as the library finds them. A walk that runs out of
// file ends without a further verdict, since the library then finds no
// further unit either, while a file that does not begin with a header (one
// packed by other means than gzip, which the library would unpack), a unit
// whose sizes the walk cannot read, or a header without end, refuses the file.
// A gzipped file is unpacked as it is walked, in one pass: the units up to the
// one that holds image unit `images` - 1 into `walk.bytes` (the data no reader
// reads passed over there, reading as zeros), those behind passed over
// (`leftOut`) with their headers walked all the same, so that the verdict on a
// file is the same however far it is unpacked, and the same as on its plain
// twin. The walk stops before a unit whose data would end beyond the bound
// (`leftOut`; `tooLarge` when no image came before it). The library then reads
// the bytes kept; the data are never unpacked beyond what the headers declare.
void WalkHeaders(gzFile file, int32_t images, FitsWalk& walk) {
    WalkStream in(file, walk);
    walk.images = images;
    if (!in.Opened()) return; // the library's open reports it
    constexpr int64_t kMaxUnits = 10000;
    int64_t imagesTaken = 0;
    // Whether the units read are still kept for the library.
    bool keep = walk.packed;
    // Units after those kept are left out; none was kept without an image.
    const auto leaveOut = [&](size_t unitStart) {
        if (!keep) return;
        walk.bytes.Shrink(unitStart);
        walk.leftOut = true;
        walk.tooLarge = imagesTaken == 0;
    };
    for (int64_t unit = 0; unit < kMaxUnits && walk.sane; ++unit) {
        if (keep && imagesTaken >= images) {
            keep = false;
            walk.leftOut = walk.endedForImages = true;
        }
        const size_t unitStart = walk.bytes.Size();
        UnitHeader header;
        int64_t blocks = 0;
        const bool primary = unit == 0;
        switch (ReadUnitHeader(in, walk, keep, primary, header, blocks)) {
        case HeaderEnd::kComplete:
            break;
        case HeaderEnd::kStreamEnds:
            // Without a first header the walk read nothing it can vouch for. A
            // header cut short is no unit for the library, which parses its
            // cards all the same as it looks for its end.
            walk.sane = (unit > 0 || blocks > 0) &&
                        HeaderFitsTheLibrary(header.keys, KindOfUnit(header), primary);
            if (keep) walk.bytes.Shrink(unitStart);
            return;
        case HeaderEnd::kNotFits:
        case HeaderEnd::kEndless:
            walk.sane = false;
            return;
        case HeaderEnd::kBeyondBound:
            leaveOut(unitStart);
            return;
        }
        const UnitKind kind = KindOfUnit(header);
        walk.sane = HeaderFitsTheLibrary(header.keys, kind, primary);
        const int64_t data = UnitDataBytes(header.keys, primary);
        if (data < 0) {
            walk.sane = false;
            return;
        }
        if (!walk.packed) {
            if (!in.Skip(data)) return;
            continue;
        }
        if (in.At() + data > kFitsGzipUnpackedBound) {
            leaveOut(unitStart);
            return;
        }
        if (!keep) {
            if (!in.Skip(data)) return;
            continue;
        }
        // The data declared, as far as the stream holds them; the library
        // finds data that end early cut short.
        const UnitData what = DataOfUnit(header.keys, kind, primary);
        const int64_t got = in.Unpack(data, what.pixels);
        if (what.frame) ++imagesTaken;
        if (got < data) return;
    }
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
    std::shared_ptr<const FitsWalk> walk; // whose bytes they are
    void* memory = nullptr;
    size_t size = 0;
};
std::mutex gUnpackedLock;
std::map<fitsfile*, std::unique_ptr<UnpackedFile>> gUnpacked;
// The plain files open through OpenFitsChecked, each with a descriptor of the
// program's own, opened with the library's, by which its bytes are read where
// they lie.
std::map<fitsfile*, int> gPlain;

// The descriptor of a plain file of OpenFitsChecked; -1 for another file.
int PlainDescriptor(fitsfile* f) {
    const std::lock_guard lock(gUnpackedLock);
    const auto it = gPlain.find(f);
    return it == gPlain.end() ? -1 : it->second;
}

// The walk of the gzipped file unpacked last, kept for the next open of the
// same file: one open of a picture in the program reads the file several
// times (its frames counted, the frame read, its information), and each would
// unpack it again. It holds what the walk wrote, the headers and images. It
// serves an open only when the file's bytes are those it was walked from: its
// identity with the digest of all its bytes (the time and size of a file
// written anew can be those of the last, a time given back as copies and
// archives do; a last gzip member that packs nothing keeps its last bytes
// whatever the members before pack), its bytes cannot.
std::mutex gLastWalkLock;
FileIdentity gLastWalkOf;
std::shared_ptr<const FitsWalk> gLastWalk;

// A descriptor that closes itself.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Release() { return std::exchange(fd, -1); }
};

// Whether the open file begins as a gzipped one does.
bool Gzipped(int fd) {
    unsigned char magic[2] = {0, 0};
    return ::pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
}

// The walk kept, when the open gzipped file `fd` is the one it was walked from
// (its bytes digested only when its size and time are those of the kept
// one) and it reached as far as image unit `images` - 1; null otherwise.
std::shared_ptr<const FitsWalk> KeptWalkOf(int fd, int32_t images) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return nullptr;
    {
        const std::lock_guard lock(gLastWalkLock);
        if (!gLastWalk || gLastWalkOf.inode != uint64_t(st.st_ino) ||
            gLastWalkOf.device != uint64_t(st.st_dev) || gLastWalkOf.size != int64_t(st.st_size) ||
            gLastWalkOf.modifiedNs !=
                int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec) ||
            (gLastWalk->endedForImages && images > gLastWalk->images))
            return nullptr;
    }
    const FileIdentity id = DigestedIdentityOf(fd);
    const std::lock_guard lock(gLastWalkLock);
    if (gLastWalk && id.exists && gLastWalkOf == id &&
        (!gLastWalk->endedForImages || images <= gLastWalk->images))
        return gLastWalk;
    return nullptr;
}

// The walk of a file's headers up to image unit `images` - 1 (WalkHeaders):
// the last one when it is of the same file, unchanged, and reached as far.
// A gzipped file is read once: its bytes are digested (KeptWalkOf), or, when
// the walk kept cannot be its own, digested as they are copied into memory of
// the process's own, and the walk reads that copy, so that the walk kept is of
// the bytes of the identity it is kept under.
std::shared_ptr<const FitsWalk> WalkOf(const std::string& native, int32_t images) {
    auto walk = std::make_shared<FitsWalk>();
    Descriptor file(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    // The library's open reports a file that cannot be opened.
    if (file.fd < 0) return walk;
    if (!Gzipped(file.fd)) {
        // A plain file is read where it lies and never kept.
        if (gzFile in = gzdopen(file.fd, "rb")) {
            file.Release();
            WalkHeaders(in, images, *walk);
        }
        return walk;
    }
    // The walk kept is served when the file's bytes are those it was walked
    // from; where its size and time are those of the kept one, the bytes are
    // only digested, else copied as well for the walk.
    if (const std::shared_ptr<const FitsWalk> kept = KeptWalkOf(file.fd, images)) return kept;
    Descriptor copy(::memfd_create("velquo-fits-gz", MFD_CLOEXEC));
    bool copied = copy.fd >= 0;
    const FileIdentity id = DigestedIdentityOf(file.fd, [&](const unsigned char* bytes, size_t n) {
        for (size_t done = 0; copied && done < n;) {
            const ssize_t put = ::write(copy.fd, bytes + done, n - done);
            if (put < 0 && errno == EINTR) continue;
            copied = put > 0;
            done += copied ? size_t(put) : 0;
        }
    });
    const bool known = id.exists && copied;
    // Without a copy of the bytes digested (no memory for it, or the file
    // written while it was read) the file is walked as it lies, and not kept.
    Descriptor& source = known ? copy : file;
    if (known) ::lseek(copy.fd, 0, SEEK_SET);
    if (!known) ::lseek(file.fd, 0, SEEK_SET);
    gzFile in = gzdopen(source.fd, "rb");
    if (!in) return walk;
    source.Release();
    if (known) walk->identity = id;
    WalkHeaders(in, images, *walk);
    if (known && walk->packed) {
        const std::lock_guard lock(gLastWalkLock);
        gLastWalkOf = id;
        gLastWalk = walk;
    }
    return walk;
}

// The verdicts of the tile check (CompressedTilesFitTheirData) on the
// compressed images of the files checked last, each under its file's identity
// with the digest of all its bytes and the unit's number: a picture opened
// again (its frames counted, the frame read, its information) is not decoded
// again for its check, while a file written anew, even with its size and time
// given back, is checked anew.
struct TileVerdict {
    FileIdentity file;
    int unit = 0;
    // The bytes the file's data could take (of a gzipped file: those unpacked,
    // which bound the tiles as well).
    int64_t dataBytes = 0;
    bool fits = false;
};
std::mutex gTileVerdictsLock;
std::vector<TileVerdict> gTileVerdicts;
constexpr size_t kTileVerdictsKept = 64;

FileIdentity UnpackedIdentity(fitsfile* f);

// The identity of the file the library reads for `f`, with its digest: of a
// gzipped file that of the bytes unpacked, else read once from the file
// itself. Not `exists` when it cannot be told.
FileIdentity ReadIdentity(fitsfile* f) {
    if (Unpacked(f)) return UnpackedIdentity(f);
    char name[FLEN_FILENAME] = "";
    int s = 0;
    if (fits_file_name(f, name, &s) != 0) return {};
    Descriptor file(::open(name, O_RDONLY | O_CLOEXEC));
    return DigestedIdentityOf(file.fd);
}

// CompressedTilesFitTheirData, its verdict kept for the file's identity.
bool TilesFitTheirDataKept(fitsfile* f, int64_t dataBytes) {
    int unit = 0;
    fits_get_hdu_num(f, &unit);
    const FileIdentity file = ReadIdentity(f);
    if (file.exists) {
        const std::lock_guard lock(gTileVerdictsLock);
        for (const TileVerdict& v : gTileVerdicts)
            if (v.unit == unit && v.dataBytes == dataBytes && v.file == file) return v.fits;
    }
    const bool fits = CompressedTilesFitTheirData(f, dataBytes);
    // Kept only when the bytes checked are those of the identity: unchanged
    // since it was taken.
    if (file.exists && ReadIdentity(f) == file) {
        const std::lock_guard lock(gTileVerdictsLock);
        if (gTileVerdicts.size() >= kTileVerdictsKept) gTileVerdicts.erase(gTileVerdicts.begin());
        gTileVerdicts.push_back({file, unit, dataBytes, fits});
    }
    return fits;
}

} // namespace

fitsfile* OpenFitsChecked(std::string_view path, int64_t& dataBytes, int& status,
                          FitsUnpacking* unpacking) {
    status = 0;
    dataBytes = 0;
    if (unpacking) unpacking->leftOut = unpacking->packed = false;
    const std::string native = win::PathToNative(path);
    // A named pipe or device would hold the library's open.
    if (win::CheckFileKind(path) != 0) {
        status = FILE_NOT_OPENED;
        return nullptr;
    }
    std::shared_ptr<const FitsWalk> walk =
        WalkOf(native, unpacking ? unpacking->images : std::numeric_limits<int32_t>::max());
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
        const int own = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        const std::lock_guard lock(gUnpackedLock);
        gPlain[f] = own;
        return f;
    }
    // The library is given the part unpacked, never the file, which it would
    // unpack whole.
    if (unpacking) {
        unpacking->leftOut = walk->leftOut;
        unpacking->packed = true;
    }
    if (walk->bytes.Size() == 0) return nullptr;
    auto unpacked = std::make_unique<UnpackedFile>();
    // The library keeps the addresses of the block's pointer and size; it
    // only reads the block, which other opens of the file may share.
    unpacked->memory = walk->bytes.Data();
    unpacked->size = walk->bytes.Size();
    unpacked->walk = std::move(walk);
    if (fits_open_memfile(&f, "gzip", READONLY, &unpacked->memory, &unpacked->size, 0, nullptr,
                          &s) != 0 ||
        !f) {
        status = s ? s : FILE_NOT_OPENED;
        return nullptr;
    }
    dataBytes = int64_t(unpacked->size);
    const std::lock_guard lock(gUnpackedLock);
    gUnpacked[f] = std::move(unpacked);
    return f;
}

namespace {

bool Unpacked(fitsfile* f) {
    const std::lock_guard lock(gUnpackedLock);
    return gUnpacked.count(f) != 0;
}

FileIdentity UnpackedIdentity(fitsfile* f) {
    const std::lock_guard lock(gUnpackedLock);
    const auto it = gUnpacked.find(f);
    return it == gUnpacked.end() ? FileIdentity{} : it->second->walk->identity;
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
    if (const auto it = gPlain.find(f); it != gPlain.end()) {
        if (it->second >= 0) ::close(it->second);
        gPlain.erase(it);
    }
}

uint16_t FitsValueWord(double value, uint32_t& cut) {
    if (std::isnan(value)) return 0;
    if (value < 0.0) {
        cut |= kFitsCutBelow;
        return 0;
    }
    if (value > 65535.0) {
        cut |= kFitsCutAbove;
        return 65535;
    }
    return uint16_t(std::lround(value));
}

bool FitsWordRule::Whole() const {
    return scale == 1.0 && zero == std::trunc(zero) && !blankSet;
}

namespace {

// The stored integer `i` (16-bit words big-endian as the file holds them, or
// as the host holds them, or bytes).
template <int Bits, bool Big> int32_t StoredAt(const unsigned char* stored, size_t i) {
    if constexpr (Bits == 8) {
        return stored[i];
    } else {
        uint16_t word = 0;
        std::memcpy(&word, stored + 2 * i, 2);
        return int16_t(Big ? __builtin_bswap16(word) : word);
    }
}

template <int Bits, bool Big>
uint32_t StoredToWordsOf(const FitsWordRule& rule, const unsigned char* stored, size_t n,
                         uint16_t* out) {
    uint32_t cut = 0;
    // The common forms of camera frames without a multiplication: unsigned
    // 16-bit words stored with the offset 32768, and the values as they lie.
    if (!rule.blankSet && rule.scale == 1.0 && rule.zero == 32768.0 && Bits == 16) {
        for (size_t i = 0; i < n; ++i)
            out[i] = uint16_t(StoredAt<Bits, Big>(stored, i) + 32768);
        return cut;
    }
    if (!rule.blankSet && rule.scale == 1.0 && rule.zero == 0.0) {
        for (size_t i = 0; i < n; ++i) {
            const int32_t v = StoredAt<Bits, Big>(stored, i);
            if (v < 0) cut |= kFitsCutBelow;
            out[i] = uint16_t(std::max(v, 0));
        }
        return cut;
    }
    // As cfitsio scales: in doubles, stored × scale + zero.
    for (size_t i = 0; i < n; ++i) {
        const int32_t v = StoredAt<Bits, Big>(stored, i);
        out[i] = rule.blankSet && v == rule.blank
                     ? 0
                     : FitsValueWord(double(v) * rule.scale + rule.zero, cut);
    }
    return cut;
}

} // namespace

uint32_t FitsWordRule::StoredToWords(const void* stored, size_t n, uint16_t* out) const {
    const auto* bytes = static_cast<const unsigned char*>(stored);
    return bits == 16 ? StoredToWordsOf<16, true>(*this, bytes, n, out)
                      : StoredToWordsOf<8, true>(*this, bytes, n, out);
}

uint32_t FitsWordRule::HeldToWords(const void* held, size_t n, uint16_t* out) const {
    const auto* bytes = static_cast<const unsigned char*>(held);
    return bits == 16 ? StoredToWordsOf<16, false>(*this, bytes, n, out)
                      : StoredToWordsOf<8, false>(*this, bytes, n, out);
}

namespace {

// A key of the current unit read as a number through the library's search by
// name: `fallback` when the unit has none; false when it cannot be read.
template <class T> bool KeyNumber(fitsfile* f, const char* key, int type, T fallback, T& value) {
    int s = 0;
    value = fallback;
    if (fits_read_key(f, type, key, &value, nullptr, &s) == 0) return true;
    value = fallback;
    return s == KEY_NO_EXIST;
}

// Whether the library's search of BSCALE, BZERO and BLANK by name reads the
// values its own parse of the unit's header applies: each key stands at most
// once, in its standard card (the name in upper case, "= " in columns 9 and
// 10) with a value without quotes. Given twice, the parse applies the last
// and the search finds the first; a number in quotes, or a key in lower case
// or another form, the parse does not take and the search does.
bool ScalingKeysPlain(fitsfile* f) {
    int s = 0, keys = 0, more = 0;
    if (fits_get_hdrspace(f, &keys, &more, &s) != 0) return false;
    static const char* const kScaling[] = {"BSCALE", "BZERO", "BLANK"};
    int seen[std::size(kScaling)] = {};
    char record[FLEN_CARD];
    for (int i = 1; i <= keys; ++i) {
        if (fits_read_record(f, i, record, &s) != 0) return false;
        std::string card(record);
        card.resize(80, ' ');
        const FitsCard split = SplitCard(card.c_str());
        for (size_t k = 0; k < std::size(kScaling); ++k) {
            if (split.name != kScaling[k]) continue;
            std::string standard = kScaling[k];
            standard.resize(8, ' ');
            standard += "= ";
            if (++seen[k] > 1 || !card.starts_with(standard) || !split.valued ||
                split.value[0] == '\'')
                return false;
        }
    }
    return true;
}

} // namespace

bool FitsUnitWordRule(fitsfile* f, FitsWordRule& rule) {
    rule = FitsWordRule{};
    int s = 0, bitpix = 0, type = 0;
    if (!f) return false;
    const bool compressed = CompressedUnit(f);
    if ((!compressed && (fits_get_hdu_type(f, &type, &s) != 0 || type != IMAGE_HDU)) ||
        fits_get_img_type(f, &bitpix, &s) != 0 || (bitpix != 8 && bitpix != 16))
        return false;
    // The library applies the scaling and undefined value it took from the
    // unit's header; its search by name gives them where that search and its
    // parse of the header agree (ScalingKeysPlain). Of a compressed image it
    // takes them by that search itself, from the keys of the image's table,
    // and a column of undefined values (ZBLANK), when the table has one, gives
    // each tile its own.
    if (!compressed && !ScalingKeysPlain(f)) return false;
    long long blank = 0;
    if (!KeyNumber(f, "BSCALE", TDOUBLE, 1.0, rule.scale) ||
        !KeyNumber(f, "BZERO", TDOUBLE, 0.0, rule.zero))
        return false;
    int column = 0;
    if (compressed &&
        fits_get_colnum(f, CASEINSEN, const_cast<char*>("ZBLANK"), &column, &s) == 0) {
        rule.blankSet = true;
    } else {
        s = 0;
        for (const char* key : {"ZBLANK", "BLANK"}) {
            if (!compressed && key[0] == 'Z') continue;
            if (fits_read_key(f, TLONGLONG, key, &blank, nullptr, &s) == 0) {
                rule.blankSet = true;
                rule.blank = blank;
                break;
            }
            if (s != KEY_NO_EXIST) return false;
            s = 0;
        }
    }
    rule.bits = bitpix;
    return true;
}

namespace {

// The scaling the library applies to the current image now into `rule`: that
// of its header unless a reader set another (fits_set_bscale, as the RAW zero
// offset does); false when the library holds none.
bool AppliedScaling(fitsfile* f, FitsWordRule& rule) {
    const FITSfile& unit = *f->Fptr;
    if (CompressedUnit(f)) {
        rule.scale = unit.cn_bscale;
        rule.zero = unit.cn_bzero;
        return true;
    }
    // The library keeps an image as a table of two columns, the parameters of
    // random groups and the array, with the array's scaling.
    if (unit.hdutype != IMAGE_HDU || unit.tfield != 2 || !unit.tableptr) return false;
    rule.scale = unit.tableptr[1].tscale;
    rule.zero = unit.tableptr[1].tzero;
    return true;
}

// Reads `count` 16-bit samples of the current plain image from element `first`
// straight from its file, each part read into `out` and turned into words by
// `rule` there while it is in the cache (cfitsio swaps the bytes in one pass
// and converts them in another); false, nothing promised of `out`, when the
// image is read from memory, its bytes are not all in the file's whole blocks
// or cannot be read (the library's read then names the failure).
bool ReadPlainWords(fitsfile* f, const FitsWordRule& rule, int64_t first, int64_t count,
                    uint16_t* out, bool& clipped) {
    LONGLONG head = 0, data = 0, end = 0;
    char name[FLEN_FILENAME] = "";
    int s = 0;
    if (Unpacked(f) || !RangeInFile(f, first, count) ||
        fits_get_hduaddrll(f, &head, &data, &end, &s) != 0 || fits_file_name(f, name, &s) != 0)
        return false;
    // The file's own descriptor, kept while the library's file is open (a
    // frame stored top row first is read a row at a time); opened for this
    // read alone for a file not opened by OpenFitsChecked.
    Descriptor own(-1);
    int fd = PlainDescriptor(f);
    if (fd < 0) {
        own.fd = ::open(name, O_RDONLY | O_CLOEXEC);
        fd = own.fd;
    }
    if (fd < 0) return false;
    constexpr int64_t kPart = int64_t{1} << 16;
    uint32_t cut = 0;
    int64_t at = int64_t(data) + (first - 1) * 2;
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(kPart, count - done);
        auto* into = reinterpret_cast<unsigned char*>(out + done);
        for (int64_t got = 0; got < n * 2;) {
            const ssize_t r = ::pread(fd, into + got, size_t(n * 2 - got), off_t(at + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            got += r;
        }
        cut |= rule.StoredToWords(into, size_t(n), out + done);
        done += n;
        at += n * 2;
    }
    clipped = cut != 0;
    return true;
}

} // namespace

int ReadFitsDoubles(fitsfile* f, int64_t first, int64_t count,
                    const std::function<void(int64_t, const double*, int64_t)>& take) {
    return ReadAsDoubles(f, first, count, std::numeric_limits<double>::quiet_NaN(), take);
}

int ReadFitsWords(fitsfile* f, int64_t first, int64_t count, uint16_t* out, bool& clipped) {
    clipped = false;
    FitsWordRule rule;
    // RICE tiles of whole rows are decoded here once each, checked as they
    // are decoded, and turned into words in the same pass.
    if (FitsTilesCheckedAsRead(f) && FitsUnitWordRule(f, rule) && AppliedScaling(f, rule)) {
        uint32_t cut = 0;
        const int s = ReadRiceRowTiles(f, rule, first, count, out, cut);
        clipped = s == 0 && cut != 0;
        return s;
    }
    // A plain image of 16-bit integers on disk: its bytes read where they lie
    // and turned into words in one pass.
    const bool compressed = CompressedUnit(f);
    if (!compressed && FitsUnitWordRule(f, rule) && rule.bits == 16 && AppliedScaling(f, rule) &&
        ReadPlainWords(f, rule, first, count, out, clipped))
        return 0;
    if (!compressed && FitsUnitWordRule(f, rule) && rule.Whole()) {
        int s = 0, anynul = 0;
        uint16_t nul = 0;
        fits_read_img(f, TUSHORT, LONGLONG(first), LONGLONG(count), &nul, out, &anynul, &s);
        if (s != NUM_OVERFLOW) return s;
        clipped = true;
        return RangeInFile(f, first, count) ? 0 : READ_ERROR;
    }
    uint32_t cut = 0;
    const int s = ReadAsDoubles(f, first, count, std::numeric_limits<double>::quiet_NaN(),
                                [&](int64_t at, const double* v, int64_t n) {
                                    for (int64_t i = 0; i < n; ++i)
                                        out[at + i] = FitsValueWord(v[i], cut);
                                });
    if (s != 0) return s;
    clipped = cut != 0;
    return CompressedUnit(f) || RangeInFile(f, first, count) ? 0 : READ_ERROR;
}

int ReadFitsFloats(fitsfile* f, int64_t first, int64_t count, float* out) {
    int s = 0, anynul = 0;
    float nul = std::numeric_limits<float>::quiet_NaN();
    fits_read_img(f, TFLOAT, LONGLONG(first), LONGLONG(count), &nul, out, &anynul, &s);
    const bool compressed = CompressedUnit(f);
    // A GZIP_2 tile reports the value it cut as OVERFLOW_ERR.
    if (s != NUM_OVERFLOW && !(compressed && s == OVERFLOW_ERR)) return s;
    if (!compressed) return RangeInFile(f, first, count) ? 0 : READ_ERROR;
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

bool FitsImageReadable(fitsfile* f, int64_t dataBytes, FitsImageShape& shape, bool tilesNow) {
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
        return !tilesNow || TilesFitTheirDataKept(f, dataBytes);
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
