// The tiles of a compressed FITS image, checked before cfitsio decodes them.
// cfitsio's tile decoders trust what they are given: the RICE decoder takes the
// tile's pixel count from the header and reads on past the tile's bytes, the
// HCOMPRESS decoder writes as many pixels as its stream names into a buffer of
// the tile's size and reads its input without a length, the PLIO decoder reads
// as many words as its line list names, and the GZIP inflate grows its buffer
// for as long as a cut-off stream leaves it waiting. So every tile is read here
// once and decoded (or, for HCOMPRESS and PLIO, walked through) by rules that
// never leave the tile's own bytes, and a tile that would make the library do
// any of these refuses the image. RICE tiles of whole rows of 8- or 16-bit
// integers are not handed to the library at all: the program's reads decode
// them here, by the same rule, once each.
#include "image/io/fits_tiles_p.h"
#include "image/io/fits_open.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstddef>
#include <limits>
#include <vector>

// cfitsio's RICE decoders, exported by the library but declared only in its
// internal header.
extern "C" {
int fits_rdecomp(unsigned char* c, int clen, unsigned int array[], int nx, int nblock);
int fits_rdecomp_short(unsigned char* c, int clen, unsigned short array[], int nx, int nblock);
int fits_rdecomp_byte(unsigned char* c, int clen, unsigned char array[], int nx, int nblock);
}

namespace {

// The most bytes a pixel of a decoded tile takes (64-bit integers and doubles).
constexpr int64_t kMostBytesPerPixel = 8;

std::atomic<int64_t> gTilesChecked{0};

// One tile's bytes of a byte column, read whole; false when they cannot be read.
bool ReadTileBytes(fitsfile* f, int column, int64_t row, LONGLONG length,
                   std::vector<unsigned char>& out) {
    out.assign(size_t(length), 0);
    int s = 0, anynul = 0;
    return fits_read_col_byt(f, column, row, 1, length, 0, out.data(), &anynul, &s) == 0;
}

// RICE: the tile is decoded from a copy followed by bytes that stop the
// decoder, so a tile whose decoding would leave its data fails here. The block
// size and bytes per pixel are those the library took from the header. The
// tile's stored integers go to `out` (room for `pixels` of the bytes a pixel
// the unit names), as the host holds them.
bool RiceTileDecodes(const FITSfile& unit, std::vector<unsigned char>& data, int length,
                     int64_t pixels, void* out) {
    const int block = unit.rice_blocksize, bytepix = unit.rice_bytepix;
    if (block <= 0 || block > 1 << 16 || (bytepix != 1 && bytepix != 2 && bytepix != 4))
        return false;
    const int64_t margin = std::min<int64_t>(block, pixels) * (bytepix + 2) + 16;
    data.resize(size_t(length + margin), 0xFF);
    const int n = int(pixels);
    if (bytepix == 1)
        return fits_rdecomp_byte(data.data(), length, static_cast<unsigned char*>(out), n, block) ==
               0;
    if (bytepix == 2)
        return fits_rdecomp_short(data.data(), length, static_cast<unsigned short*>(out), n,
                                  block) == 0;
    return fits_rdecomp(data.data(), length, static_cast<unsigned int*>(out), n, block) == 0;
}

bool RiceTileFits(const FITSfile& unit, std::vector<unsigned char>& data, int length,
                  int64_t pixels) {
    std::vector<unsigned int> out(static_cast<size_t>(pixels));
    return RiceTileDecodes(unit, data, length, pixels, out.data());
}

// GZIP (either shuffling): the tile's bytes are inflated here into a fixed
// window, counting what comes out. The library inflates a tile until its
// stream ends; a stream that does not end within the tile's bytes, or that
// gives more than the tile's pixels at their widest, is refused, so the
// library's inflate always finds the end before its buffer passes that size.
bool GzipTileFits(const std::vector<unsigned char>& data, size_t length, int64_t pixels) {
    z_stream z{};
    // The library reads the gzip form only.
    if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
    std::array<unsigned char, 1 << 16> window;
    const uint64_t most = uint64_t(pixels) * kMostBytesPerPixel;
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = uInt(length);
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = window.data();
        z.avail_out = uInt(window.size());
        result = inflate(&z, Z_NO_FLUSH);
        if (z.total_out > most) result = Z_DATA_ERROR;
        // No input left and the stream not ended: the library would wait for ever.
        if (result == Z_BUF_ERROR || (result == Z_OK && z.avail_in == 0 && z.avail_out != 0))
            result = Z_DATA_ERROR;
    }
    const uint64_t out = z.total_out;
    inflateEnd(&z);
    if (result != Z_STREAM_END) return false;
    const uint64_t n = uint64_t(pixels);
    return out == n || out == 2 * n || out == 4 * n || out == 8 * n;
}

// The bits of an HCOMPRESS stream, most significant first, never past its end.
class StreamBits {
public:
    StreamBits(const unsigned char* data, size_t size, size_t start)
        : data_(data), bits_(uint64_t(size) * 8), at_(uint64_t(start) * 8) {}
    // The next n (≤ 8) bits; false past the end.
    bool Take(int n, unsigned& v) {
        if (at_ + uint64_t(n) > bits_) return false;
        v = 0;
        for (int i = 0; i < n; ++i, ++at_)
            v = (v << 1) | ((data_[at_ >> 3] >> (7 - (at_ & 7))) & 1u);
        return true;
    }
    // On to the next whole byte, as the decoder does before the sign bits.
    void ToByte() { at_ = (at_ + 7) / 8 * 8; }
    // Whether n more bits are there.
    bool Holds(uint64_t n) const { return at_ + n <= bits_; }

private:
    const unsigned char* data_;
    uint64_t bits_;
    uint64_t at_;
};

// A four-bit value of the quadtree's fixed code (3 to 6 bits).
bool TreeCode(StreamBits& in, unsigned& v) {
    unsigned c = 0, bit = 0;
    if (!in.Take(3, c)) return false;
    if (c < 4) {
        v = 1u << c;
        return true;
    }
    if (!in.Take(1, bit)) return false;
    c = (c << 1) | bit;
    static const unsigned kFour[5] = {3, 5, 10, 12, 15};
    if (c >= 8 && c <= 12) {
        v = kFour[c - 8];
        return true;
    }
    if (!in.Take(1, bit)) return false;
    c = (c << 1) | bit;
    static const unsigned kFive[5] = {6, 7, 9, 11, 13};
    if (c >= 26 && c <= 30) {
        v = kFive[c - 26];
        return true;
    }
    if (!in.Take(1, bit)) return false;
    c = (c << 1) | bit;
    v = c == 62 ? 0 : 14;
    return true;
}

// The smallest power of two's exponent that covers n (n ≥ 1).
int CoveringPower(int64_t n) {
    int p = 0;
    while ((int64_t{1} << p) < n)
        ++p;
    return p;
}

// One quadrant of nqx × nqy pixels with `planes` bit planes, read from the
// stream as the decoder reads it; `nonzero` marks the pixels that get a bit.
bool WalkQuadrant(StreamBits& in, int64_t nqx, int64_t nqy, int planes,
                  std::vector<unsigned char>& nonzero) {
    nonzero.assign(size_t(nqx * nqy), 0);
    const int64_t hx = (nqx + 1) / 2, hy = (nqy + 1) / 2;
    std::vector<unsigned char> codes(size_t(hx * hy)), next;
    const int levels = CoveringPower(std::max(nqx, nqy));
    for (int plane = planes - 1; plane >= 0; --plane) {
        unsigned form = 0;
        if (!in.Take(4, form)) return false;
        if (form == 0) {
            // The plane's bits written directly, four pixels a value.
            for (unsigned char& c : codes) {
                unsigned v = 0;
                if (!in.Take(4, v)) return false;
                c = static_cast<unsigned char>(v);
            }
        } else if (form == 0xF) {
            // Quadtree coded: each level's non-zero values name the next
            // level's four, down to the values of the 2 × 2 blocks.
            unsigned v = 0;
            if (!TreeCode(in, v)) return false;
            codes[0] = static_cast<unsigned char>(v);
            int64_t nx = 1, ny = 1, fx = nqx, fy = nqy, c = int64_t{1} << levels;
            for (int k = 1; k < levels; ++k) {
                c >>= 1;
                nx <<= 1;
                ny <<= 1;
                if (fx <= c)
                    --nx;
                else
                    fx -= c;
                if (fy <= c)
                    --ny;
                else
                    fy -= c;
                const int64_t py = (ny + 1) / 2;
                next.assign(size_t(nx * ny), 0);
                for (int64_t i = 0; i < nx; ++i)
                    for (int64_t j = 0; j < ny; ++j)
                        next[size_t(i * ny + j)] =
                            (codes[size_t((i / 2) * py + j / 2)] >> (3 - 2 * (i & 1) - (j & 1))) &
                            1;
                for (int64_t i = nx * ny - 1; i >= 0; --i)
                    if (next[size_t(i)]) {
                        if (!TreeCode(in, v)) return false;
                        next[size_t(i)] = static_cast<unsigned char>(v);
                    }
                std::copy(next.begin(), next.end(), codes.begin());
            }
        } else {
            return false;
        }
        // The block values into the plane's pixels.
        for (int64_t i = 0; i < nqx; ++i)
            for (int64_t j = 0; j < nqy; ++j)
                if ((codes[size_t((i / 2) * hy + j / 2)] >> (3 - 2 * (i & 1) - (j & 1))) & 1)
                    nonzero[size_t(i * nqy + j)] = 1;
    }
    return true;
}

// HCOMPRESS: the stream's header must name the tile's pixels, and the stream
// must hold every bit the decoder will read: its quadtrees, its end mark and a
// sign bit for each non-zero value. The walk reads the stream as the decoder
// does, without the transform.
bool HcompressTileFits(const FITSfile& unit, const std::vector<unsigned char>& data, size_t length,
                       int64_t pixels) {
    constexpr size_t kHead = 2 + 4 + 4 + 4 + 8 + 3;
    if (length < kHead || data[0] != 0xDD || data[1] != 0x99) return false;
    const auto be32 = [&](size_t at) {
        return int32_t(uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                       uint32_t(data[at + 2]) << 8 | uint32_t(data[at + 3]));
    };
    const int64_t nx = be32(2), ny = be32(6);
    // Fewer than two pixels on a side leave an empty quadrant, which the
    // decoder cannot size.
    if (nx < 2 || ny < 2 || nx * ny != pixels) return false;
    const int planes[3] = {data[22], data[23], data[24]};
    // Values of 8 and 16 bits are decoded in 32-bit integers, the others in 64.
    const int mostPlanes = std::abs(unit.zbitpix) <= 16 ? 32 : 64;
    for (const int p : planes)
        if (p > mostPlanes) return false;
    StreamBits in(data.data(), length, kHead);
    const int64_t nx2 = (nx + 1) / 2, ny2 = (ny + 1) / 2;
    const struct {
        int64_t x, y;
        int planes;
    } quadrants[4] = {{nx2, ny2, planes[0]},
                      {nx2, ny / 2, planes[1]},
                      {nx / 2, ny2, planes[1]},
                      {nx / 2, ny / 2, planes[2]}};
    std::vector<unsigned char> nonzero;
    uint64_t signs = 0;
    for (const auto& q : quadrants) {
        if (!WalkQuadrant(in, q.x, q.y, q.planes, nonzero)) return false;
        signs += uint64_t(std::count(nonzero.begin(), nonzero.end(), 1));
    }
    unsigned end = 0;
    if (!in.Take(4, end) || end != 0) return false;
    in.ToByte();
    return in.Holds(signs);
}

// PLIO: the line list is walked as the decoder walks it (its header, then its
// words up to the length the header names, stopping once the tile's pixels are
// covered); every word it would read must be one of the tile's.
bool PlioTileFits(fitsfile* f, int column, int64_t row, LONGLONG length, int64_t pixels) {
    std::vector<short> list(static_cast<size_t>(length));
    int s = 0, anynul = 0;
    if (fits_read_col_sht(f, column, row, 1, length, 0, list.data(), &anynul, &s) != 0)
        return false;
    const int64_t n = length;
    // Words counted from 1, as the list's format counts them.
    const auto word = [&](int64_t i) { return int64_t(list[size_t(i - 1)]); };
    if (n < 3) return false;
    int64_t count = 0, first = 0;
    if (word(3) > 0) {
        count = word(3);
        first = 4;
    } else {
        if (n < 5) return false;
        count = (word(5) << 15) + word(4);
        first = word(2) + 1;
    }
    if (count <= 0) return true; // nothing is read
    if (first < 1) return false;
    int64_t x = 1;
    bool skip = false;
    for (int64_t i = first; i <= count && x <= pixels; ++i) {
        if (i > n) return false;
        if (skip) {
            skip = false;
            continue;
        }
        const int64_t opcode = word(i) / 4096, data = word(i) & 4095;
        switch (opcode) {
        case 0:
        case 4:
        case 5:
            x += data;
            break;
        case 1:
            // A value in two words.
            if (i + 1 > n) return false;
            skip = true;
            break;
        case 6:
        case 7:
            ++x;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

int64_t CompressedTilesCheckedForTesting() {
    return gTilesChecked.load(std::memory_order_relaxed);
}

bool CompressedTilesFitTheirData(fitsfile* f, int64_t fileSize) {
    const FITSfile& unit = *f->Fptr;
    const int method = unit.compress_type;
    if (method != RICE_1 && method != GZIP_1 && method != GZIP_2 && method != HCOMPRESS_1 &&
        method != PLIO_1)
        return false;
    // The tiles of more than three axes are not followed here: such images are refused.
    const int naxis = unit.zndim;
    if (naxis < 1 || naxis > 3) return false;
    const int column = unit.cn_compressed;
    int s = 0;
    long rows = 0;
    if (column <= 0 || fits_get_num_rows(f, &rows, &s) != 0) return false;
    int64_t grid[3] = {1, 1, 1}, tiles = 1;
    for (int d = 0; d < naxis; ++d) {
        if (unit.tilesize[d] <= 0 || unit.znaxis[d] <= 0) return false;
        grid[d] = (unit.znaxis[d] + unit.tilesize[d] - 1) / unit.tilesize[d];
        tiles *= grid[d];
    }
    std::vector<unsigned char> data;
    for (int64_t t = 0; t < std::min<int64_t>(tiles, rows); ++t) {
        // The tile's pixels: whole tiles, clipped at the image's edges.
        int64_t count = 1, rest = t;
        for (int d = 0; d < naxis; ++d) {
            const int64_t start = (rest % grid[d]) * unit.tilesize[d];
            rest /= grid[d];
            count *= std::min<int64_t>(unit.tilesize[d], unit.znaxis[d] - start);
        }
        if (count > std::numeric_limits<int>::max()) return false;
        const int64_t row = t + 1;
        LONGLONG length = 0, offset = 0;
        if (fits_read_descriptll(f, column, row, &length, &offset, &s) != 0) return false;
        const int64_t wordBytes = method == PLIO_1 ? 2 : 1;
        if (length < 0 || length > fileSize / wordBytes || length > std::numeric_limits<int>::max())
            return false;
        if (length == 0) {
            // Stored another way: raw, which the library reads by its
            // descriptor, or gzipped, which it inflates as above.
            const int gzipped = unit.cn_gzip_data;
            if (gzipped <= 0) continue;
            if (fits_read_descriptll(f, gzipped, row, &length, &offset, &s) != 0) return false;
            if (length < 0 || length > fileSize || length > std::numeric_limits<int>::max())
                return false;
            if (length == 0) continue;
            if (!ReadTileBytes(f, gzipped, row, length, data) ||
                !GzipTileFits(data, size_t(length), count))
                return false;
            continue;
        }
        bool fits = false;
        switch (method) {
        case PLIO_1:
            fits = PlioTileFits(f, column, row, length, count);
            break;
        case RICE_1:
            fits = ReadTileBytes(f, column, row, length, data) &&
                   RiceTileFits(unit, data, int(length), count);
            break;
        case HCOMPRESS_1:
            fits = ReadTileBytes(f, column, row, length, data) &&
                   HcompressTileFits(unit, data, size_t(length), count);
            break;
        default:
            fits = ReadTileBytes(f, column, row, length, data) &&
                   GzipTileFits(data, size_t(length), count);
            break;
        }
        gTilesChecked.fetch_add(1, std::memory_order_relaxed);
        if (!fits) return false;
    }
    return true;
}

bool FitsTilesReadable(fitsfile* f, int64_t dataBytes) {
    return CompressedTilesFitTheirData(f, dataBytes);
}

namespace {

// Whether the current unit is a RICE image of 8- or 16-bit integers whose
// tiles are whole rows of its planes (as the library and other programs write
// them by default), each tile's bytes in its compressed column alone, without
// columns of their own for undefined values or scaling, and whose tiles decode
// into integers of `rule`'s size.
bool RiceRowTiles(const FITSfile& unit, const FitsWordRule& rule) {
    const int naxis = unit.zndim;
    if (unit.compress_type != RICE_1 || (unit.zbitpix != 8 && unit.zbitpix != 16) ||
        rule.bits != unit.zbitpix || unit.rice_bytepix != unit.zbitpix / 8 || naxis < 2 ||
        naxis > 3 || unit.cn_compressed <= 0 || unit.cn_uncompressed > 0 || unit.cn_gzip_data > 0 ||
        unit.cn_zscale > 0 || unit.cn_zzero > 0 || unit.cn_zblank > 0)
        return false;
    for (int d = 0; d < naxis; ++d)
        if (unit.znaxis[d] <= 0) return false;
    return unit.tilesize[0] == unit.znaxis[0] && unit.tilesize[1] >= 1 &&
           (naxis < 3 || unit.tilesize[2] == 1) &&
           int64_t{unit.znaxis[0]} * unit.tilesize[1] <= std::numeric_limits<int>::max();
}

} // namespace

bool FitsTilesCheckedAsRead(fitsfile* f) {
    FitsWordRule rule;
    int s = 0;
    return f && fits_is_compressed_image(f, &s) && FitsUnitWordRule(f, rule) &&
           RiceRowTiles(*f->Fptr, rule);
}

int ReadRiceRowTiles(fitsfile* f, const FitsWordRule& rule, int64_t first, int64_t count,
                     uint16_t* out, uint32_t& cut) {
    const FITSfile& unit = *f->Fptr;
    if (!RiceRowTiles(unit, rule) || first < 1 || count < 0) return BAD_ELEM_NUM;
    const int64_t width = unit.znaxis[0], height = unit.znaxis[1];
    const int64_t planes = unit.zndim >= 3 ? unit.znaxis[2] : 1;
    const int64_t tileRows = unit.tilesize[1];
    const int64_t tilesPerPlane = (height + tileRows - 1) / tileRows;
    if (first - 1 + count > width * height * planes) return BAD_ELEM_NUM;
    int s = 0;
    long rows = 0;
    if (fits_get_num_rows(f, &rows, &s) != 0) return s;
    const int column = unit.cn_compressed;
    const int bytepix = unit.rice_bytepix;
    std::vector<unsigned char> data;
    std::vector<unsigned char> held(size_t(width * tileRows * bytepix));
    cut = 0;
    for (int64_t at = first - 1, end = first - 1 + count; at < end;) {
        const int64_t plane = at / (width * height);
        const int64_t tileInPlane = (at / width) % height / tileRows;
        const int64_t tileStart = plane * width * height + tileInPlane * tileRows * width;
        const int64_t tilePixels = width * std::min(tileRows, height - tileInPlane * tileRows);
        const int64_t row = plane * tilesPerPlane + tileInPlane + 1;
        if (row > rows) return BAD_ROW_NUM;
        // The tile is read and decoded as the damage check does: a tile that
        // does not fit its data refuses the read before the library sees it.
        LONGLONG length = 0, offset = 0;
        if (fits_read_descriptll(f, column, row, &length, &offset, &s) != 0)
            return kFitsTileDamaged;
        // A tile without bytes the library refuses to read.
        if (length == 0) return NO_COMPRESSED_TILE;
        if (length < 0 || length > unit.filesize || length > std::numeric_limits<int>::max() ||
            !ReadTileBytes(f, column, row, length, data) ||
            !RiceTileDecodes(unit, data, int(length), tilePixels, held.data()))
            return kFitsTileDamaged;
        gTilesChecked.fetch_add(1, std::memory_order_relaxed);
        const int64_t n = std::min(end, tileStart + tilePixels) - at;
        cut |= rule.HeldToWords(held.data() + size_t((at - tileStart) * bytepix), size_t(n),
                                out + (at - (first - 1)));
        at += n;
    }
    return 0;
}
