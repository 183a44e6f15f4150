// The lossless JPEG decoder of compressed raw video frames.
#include "image/io/lj92_decoder.h"

#include <new>

namespace {

// Turns a lossless JPEG stream into samples in two steps that must run in order. ParseHeaders
// fills the frame size and the lookup table and remembers the scan header; Decode then predicts
// each sample from its neighbours and adds the difference NextDiff takes from the bit buffer. Fill
// stocks that buffer from the read position the header walk left behind. Running out of data is
// collected in a flag, which Decode tests after each row.
int32_t Be16(const uint8_t* p) {
    return p[0] << 8 | p[1];
}

} // namespace

// Each segment is stepped over by its length, which counts its own two bytes but not the marker.
// An end-of-image marker before the scan gives 0 too, but leaves `scan` null, so that Decode
// refuses.
int32_t Lj92Decoder::ParseHeaders() {
    for (;;) {
        while (at < end && *at != 0xFF)
            ++at;
        // Fill bytes 0xFF before a marker.
        while (at + 1 < end && at[1] == 0xFF)
            ++at;
        if (at + 1 >= end) return -1;
        const uint8_t marker = at[1];
        at += 2;
        if (marker == 0xD8) continue; // start of image: no segment
        if (marker == 0xD9) return 0;
        if (at + 2 > end) return -1;
        const int32_t length = Be16(at);
        if (length < 2 || at + length > end) return -1;
        const uint8_t* segment = at;
        if (marker == 0xC3) {
            if (length < 8) return -1;
            precision = segment[2];
            height = Be16(segment + 3);
            width = Be16(segment + 5);
            components = segment[7];
            if (precision < 2 || precision > 16 || components < 1 || components > 4) return -1;
        } else if (marker == 0xC4) {
            if (length < 19) return -1;
            const uint8_t* counts = segment + 3;
            int32_t total = 0, longest = 0;
            for (int32_t l = 1; l <= 16; ++l) {
                total += counts[l - 1];
                if (counts[l - 1]) longest = l;
            }
            if (longest == 0 || 19 + total > length) return -1;
            try {
                // Entries stay 0 where no code leads, and NextDiff takes a length of 0 as damaged
                // data.
                table.assign(size_t(1) << longest, 0);
            } catch (const std::bad_alloc&) {
                return -2;
            }
            maxLength = longest;
            const uint8_t* symbol = counts + 16;
            uint32_t code = 0;
            for (int32_t l = 1; l <= longest; ++l) {
                for (int32_t i = 0; i < counts[l - 1]; ++i, ++code) {
                    // A code shorter than the longest fills every index that begins with it: with
                    // longest 3, the 2-bit code 10 gives first 4 and n 2, so entries 4 and 5 both
                    // hold it and one lookup finds it.
                    const uint32_t first = code << (longest - l);
                    const uint32_t n = 1u << (longest - l);
                    // A table with more codes than its lengths allow is damaged.
                    if (first + n > table.size()) return -1;
                    for (uint32_t k = 0; k < n; ++k)
                        table[first + k] = uint16_t(*symbol << 8 | l);
                    ++symbol;
                }
                // The next length goes on from the code after the last one with a zero bit
                // appended, the canonical Huffman order.
                code <<= 1;
            }
        } else if (marker == 0xDA) {
            scan = segment;
            at = segment + length;
            return 0;
        }
        at = segment + length;
    }
}

// Leaves 49 to 56 bits in the buffer, enough for a code of 16 bits and the up to 15 bits behind
// it. Used bits are not cleared but shift out at the top, so readers mask what they take.
bool Lj92Decoder::Fill() {
    while (bitCount <= 48) {
        if (at >= end) {
            // Missing bits read as zeros, and the decoder notes the shortage.
            bits <<= 8;
            bitCount += 8;
            padded += 8;
            continue;
        }
        const uint8_t b = *at++;
        // A stuffed zero after 0xFF carries no bits.
        if (b == 0xFF && at < end && *at == 0x00) ++at;
        bits = bits << 8 | b;
        bitCount += 8;
    }
    return true;
}

int32_t Lj92Decoder::NextDiff() {
    Fill();
    const uint32_t index = uint32_t(bits >> (bitCount - maxLength)) & ((1u << maxLength) - 1);
    const uint16_t entry = table[index];
    const int32_t length = entry & 0xFF;
    const int32_t category = entry >> 8;
    if (length == 0 || category > 16) { // not a code of the table, or a damaged one
        exhausted = true;
        return 0;
    }
    bitCount -= length;
    // Padded zeros lie behind the real bits, so fewer bits left than padded means one was used: 5
    // real bits are padded with 48 to 53, and a 6-bit code leaves 47.
    if (bitCount < padded) exhausted = true;
    if (category == 0) return 0;
    if (category == 16) return 32768;
    Fill();
    int32_t v = int32_t(bits >> (bitCount - category)) & ((1 << category) - 1);
    bitCount -= category;
    if (bitCount < padded) exhausted = true;
    // The lower half of a category stands for negative differences: in category 3 the bits 101
    // give 5, while 010 give 2 + 1 - 8 = -5.
    if (v < (1 << (category - 1))) v = v + 1 - (1 << category);
    return v;
}

// Goes on from where ParseHeaders left the read position and does not set it back, so one decoder
// serves one call.
int32_t Lj92Decoder::Decode(uint16_t* out, size_t room) {
    if (!scan || table.empty() || width <= 0 || height <= 0) return -1;
    const int32_t ns = scan[2];
    if (3 + 2 * ns + 1 > Be16(scan)) return -1;
    const int32_t predictor = scan[3 + 2 * ns];
    if (predictor < 1 || predictor > 7) return -1;
    const int32_t rowLength = width * components;
    const size_t total = size_t(rowLength) * size_t(height);
    if (room < total) return -1;
    bits = 0;
    bitCount = 0;
    padded = 0;
    exhausted = false;
    uint16_t* prev = nullptr;
    for (int32_t y = 0; y < height; ++y) {
        uint16_t* row = out + size_t(y) * size_t(rowLength);
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < components; ++c) {
                const int32_t i = x * components + c;
                int32_t p;
                if (y == 0 && x == 0) {
                    p = 1 << (precision - 1);
                } else if (y == 0) {
                    p = row[i - components];
                } else if (x == 0) {
                    p = prev[i];
                } else {
                    const int32_t ra = row[i - components], rb = prev[i], rc = prev[i - components];
                    switch (predictor) {
                    case 1:
                        p = ra;
                        break;
                    case 2:
                        p = rb;
                        break;
                    case 3:
                        p = rc;
                        break;
                    case 4:
                        p = ra + rb - rc;
                        break;
                    case 5:
                        p = ra + ((rb - rc) >> 1);
                        break;
                    case 6:
                        p = rb + ((ra - rc) >> 1);
                        break;
                    default:
                        p = (ra + rb) >> 1;
                        break;
                    }
                }
                // The sum is kept modulo 65536, as lossless JPEG counts differences: 40000 + 32768
                // is stored as 7232.
                row[i] = uint16_t(p + NextDiff());
            }
        // The data must hold every sample: a cut stream is an error, not zeros.
        if (exhausted) return -1;
        prev = row;
    }
    return 0;
}
