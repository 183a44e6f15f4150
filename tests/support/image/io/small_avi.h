// Small uncompressed AVI files made by the tests: a stream of 24-bit colour
// frames (bitmap rows, bottom first) or of grey "Y800" frames (top row first),
// each byte chosen by the test, with an index that marks the given frames as key
// frames.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace smallavi {

inline void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}
inline void Put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
inline std::string Chunk(const char* id, const std::string& data) {
    std::string s(id, 4);
    Put32(s, uint32_t(data.size()));
    s += data;
    if (data.size() & 1) s += '\0';
    return s;
}
inline std::string List(const char* type, const std::string& data) {
    return Chunk("LIST", std::string(type, 4) + data);
}

// The byte of frame f at picture pixel (x, y) (y counted from the picture's
// top) in channel c (0 blue, 1 green, 2 red; always 0 for grey frames).
using FrameByte = std::function<uint8_t(int32_t f, int32_t x, int32_t y, int32_t c)>;

// Writes the video: w × h pixels, `frames` frames, `keys` marked as key frames.
inline void Write(const std::string& path, int32_t w, int32_t h, bool grey, int32_t frames,
                  const std::vector<int32_t>& keys, const FrameByte& byte) {
    const int32_t channels = grey ? 1 : 3;
    // Bitmap rows are padded to four bytes; a Y800 frame holds its pixels only.
    const int32_t stride = grey ? w : (w * 3 + 3) / 4 * 4;
    const uint32_t bytes = uint32_t(stride * h);
    std::string avih;
    for (uint32_t v : {40000u, 0u, 0u, 0x10u, uint32_t(frames), 0u, 1u, bytes, uint32_t(w),
                       uint32_t(h), 0u, 0u, 0u, 0u})
        Put32(avih, v);
    std::string strh = "vids";
    Put32(strh, 0);
    for (uint32_t v : {0u, 0u, 0u, 1u, 25u, 0u, uint32_t(frames), bytes, 0u, 0u})
        Put32(strh, v);
    for (int i = 0; i < 4; ++i)
        Put16(strh, 0);
    std::string strf;
    for (uint32_t v : {40u, uint32_t(w), uint32_t(h)})
        Put32(strf, v);
    Put16(strf, 1);
    Put16(strf, uint16_t(8 * channels));
    const uint32_t y800 =
        uint32_t('Y') | uint32_t('8') << 8 | uint32_t('0') << 16 | uint32_t('0') << 24;
    for (uint32_t v : {grey ? y800 : 0u, bytes, 0u, 0u, 0u, 0u})
        Put32(strf, v);
    std::string movi, idx1;
    for (int32_t f = 0; f < frames; ++f) {
        std::string data(bytes, '\0');
        for (int32_t y = 0; y < h; ++y) {
            // Grey frames run from the top row, bitmap rows from the bottom.
            const int32_t row = grey ? y : h - 1 - y;
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < channels; ++c)
                    data[size_t(row * stride + x * channels + c)] = char(byte(f, x, y, c));
        }
        const uint32_t offset = uint32_t(4 + movi.size());
        movi += Chunk("00db", data);
        idx1 += "00db";
        bool key = false;
        for (int32_t k : keys)
            key = key || k == f;
        Put32(idx1, key ? 0x10 : 0);
        Put32(idx1, offset);
        Put32(idx1, bytes);
    }
    const std::string hdrl =
        List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
    const std::string body = "AVI " + hdrl + List("movi", movi) + Chunk("idx1", idx1);
    std::string file = "RIFF";
    Put32(file, uint32_t(body.size()));
    file += body;
    std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
}

} // namespace smallavi
