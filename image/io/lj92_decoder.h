// Lossless JPEG (process 14: SOF3, Huffman-coded differences of predicted samples)
// decoded from memory into 16-bit samples: one Huffman table for all
// components, predictors 1 to 7, no restart intervals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Lj92Decoder {
public:
    // The stream from its start-of-image marker.
    Lj92Decoder(const uint8_t* data, size_t size) : data(data), end(data + size), at(data) {}

    // Walks the markers up to the start of scan: 0, -1 for truncated or damaged
    // headers.
    int32_t ParseHeaders();
    // Decodes the scan into `out` (room for width × height × components samples,
    // rows one after the other): 0, or -1 for an unsupported predictor or when the
    // data end before every sample was decoded.
    int32_t Decode(uint16_t* out, size_t room);

    int32_t width = 0;
    int32_t height = 0;
    int32_t precision = 0;
    int32_t components = 0;

private:
    int32_t NextDiff();
    bool Fill();

    const uint8_t* data;
    const uint8_t* end;
    const uint8_t* at;
    const uint8_t* scan = nullptr;
    std::vector<uint16_t> table; // (category << 8) | code length, by the next M bits
    int32_t maxLength = 0;
    uint64_t bits = 0;
    int32_t bitCount = 0;
    int32_t padded = 0;     // zero bits added after the data's end
    bool exhausted = false; // bits were asked beyond the data's end
};
