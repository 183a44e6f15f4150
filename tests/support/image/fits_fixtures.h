// Small FITS files of one grey frame, written byte by byte, for the cases a
// reader of such frames meets: the bits per value (8, 16 and 32-bit integers,
// 32 and 64-bit floats), the scaling of BZERO and BSCALE, and header cards
// such as a Bayer pattern or the row order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// The physical value a fixture file holds for the 16-bit sample v at (x, y).
using FixtureValueFn = double (*)(uint16_t v, int32_t x, int32_t y);
inline double SameValue(uint16_t v, int32_t, int32_t) {
    return v;
}

struct FitsFixture {
    const char* name;
    int32_t bitpix;
    double bzero = 0;
    double bscale = 1;
    // Further header cards as they stand, e.g. "BAYERPAT= 'RGGB'".
    std::vector<std::string> cards;
    FixtureValueFn value = SameValue;
};

// Writes the w × h samples sample(x, y) (y = 0 the file's first row) as the
// fixture holds them: integers stored as (value − BZERO) / BSCALE rounded,
// floats as that quotient.
inline void WriteFitsFixture(const std::string& path, const FitsFixture& f, int32_t w, int32_t h,
                             const std::function<uint16_t(int32_t, int32_t)>& sample) {
    std::string head;
    const auto card = [&head](const std::string& text) {
        head += text.substr(0, 80);
        head.append(80 - std::min<size_t>(text.size(), 80), ' ');
    };
    const auto number = [](const char* key, const std::string& v) {
        std::string k = key;
        k.resize(8, ' ');
        return k + "= " + std::string(v.size() < 20 ? 20 - v.size() : 0, ' ') + v;
    };
    card(number("SIMPLE", "T"));
    card(number("BITPIX", std::to_string(f.bitpix)));
    card(number("NAXIS", "2"));
    card(number("NAXIS1", std::to_string(w)));
    card(number("NAXIS2", std::to_string(h)));
    char text[32];
    if (f.bzero != 0) {
        std::snprintf(text, sizeof text, "%.6f", f.bzero);
        card(number("BZERO", text));
    }
    if (f.bscale != 1) {
        std::snprintf(text, sizeof text, "%.6f", f.bscale);
        card(number("BSCALE", text));
    }
    for (const std::string& c : f.cards)
        card(c);
    card("END");
    head.resize((head.size() + 2879) / 2880 * 2880, ' ');
    std::string data;
    const auto bigEndian = [&data](uint64_t bits, int32_t bytes) {
        for (int32_t shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            data += char((bits >> shift) & 0xFF);
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double stored = (f.value(sample(x, y), x, y) - f.bzero) / f.bscale;
            switch (f.bitpix) {
            case 8:
                bigEndian(uint8_t(std::lround(stored)), 1);
                break;
            case 16:
                bigEndian(uint16_t(int16_t(std::lround(stored))), 2);
                break;
            case 32:
                bigEndian(uint32_t(int32_t(std::lround(stored))), 4);
                break;
            case -32: {
                const float v = float(stored);
                uint32_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                bigEndian(bits, 4);
                break;
            }
            default: {
                uint64_t bits;
                std::memcpy(&bits, &stored, sizeof bits);
                bigEndian(bits, 8);
                break;
            }
            }
        }
    data.resize((data.size() + 2879) / 2880 * 2880, '\0');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << head << data;
}

// The grey frames a master may come as, for samples below 32768: each file
// holds the samples as its kind can (the 8-bit one their high bytes, the
// unit-range one the samples / 65535).
inline std::vector<FitsFixture> GreyMasterFixtures() {
    const auto highByte = [](uint16_t v, int32_t, int32_t) { return double(v >> 8); };
    const auto fraction = [](uint16_t v, int32_t x, int32_t y) {
        return v + 0.25 + 0.125 * ((x + y) % 4);
    };
    const auto unit = [](uint16_t v, int32_t, int32_t) { return v / 65535.0; };
    const auto even = [](uint16_t v, int32_t, int32_t) { return double(v - v % 2); };
    return {
        {"16-bit unsigned (BZERO 32768)", 16, 32768, 1, {}, SameValue},
        {"16-bit signed, no scaling", 16, 0, 1, {}, SameValue},
        {"16-bit with BZERO 1000", 16, 1000, 1, {}, SameValue},
        {"16-bit with BZERO and BSCALE 2", 16, 1000, 2, {}, even},
        {"16-bit with a fractional BZERO", 16, 0.5, 1, {}, SameValue},
        {"8-bit", 8, 0, 1, {}, highByte},
        {"32-bit integers", 32, 0, 1, {}, SameValue},
        {"floats of whole numbers", -32, 0, 1, {}, SameValue},
        {"floats with fractions", -32, 0, 1, {}, fraction},
        {"floats in 0..1", -32, 0, 1, {}, unit},
        {"doubles with fractions", -64, 0, 1, {}, fraction},
        {"Bayer pattern in the header", 16, 32768, 1, {"BAYERPAT= 'RGGB'"}, SameValue},
        {"rows stored top first", 16, 32768, 1, {"ROWORDER= 'TOP-DOWN'"}, SameValue},
    };
}
