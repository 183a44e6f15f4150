// Small FITS frames whose reading needs a decision: values that the 16-bit
// words of the image window cannot hold, below 0 or above 65535.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

// The header block of a 6 × 4 FITS frame with the bits per value given, and
// the zero of its values when `zero` is not null.
inline std::string FitsHeader(const char* bitpix, const char* zero = nullptr) {
    std::string header;
    const auto card = [&](const std::string& text) {
        header += text;
        header.append(80 - text.size(), ' ');
    };
    card("SIMPLE  =                    T");
    card(std::string("BITPIX  = ") + std::string(20 - std::strlen(bitpix), ' ') + bitpix);
    card("NAXIS   =                    2");
    card("NAXIS1  =                    6");
    card("NAXIS2  =                    4");
    if (zero) card(std::string("BZERO   = ") + std::string(20 - std::strlen(zero), ' ') + zero);
    card("END");
    header.append(2880 - header.size(), ' ');
    return header;
}

// A FITS frame of signed 16-bit values: 1000 everywhere, -500 in one corner.
inline void WriteSignedFits(const std::string& path) {
    const std::string header = FitsHeader("16");
    std::string data(2880, '\0');
    for (int i = 0; i < 24; ++i) {
        const uint16_t v = uint16_t(i == 0 ? -500 : 1000);
        data[size_t(2 * i)] = char(v >> 8); // big-endian
        data[size_t(2 * i + 1)] = char(v & 0xFF);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header << data;
}

// A FITS frame of 16- or 32-bit integers (`bits`) with the zero given: 1000
// everywhere, `odd` in one corner (stored values, before the zero).
inline void WriteIntegerFits(const std::string& path, int bits, const char* zero, int32_t odd) {
    const std::string header = FitsHeader(bits == 16 ? "16" : "32", zero);
    std::string data(2880, '\0');
    const int bytes = bits / 8;
    for (int i = 0; i < 24; ++i) {
        const auto v = uint32_t(i == 0 ? odd : 1000);
        for (int b = 0; b < bytes; ++b) // big-endian
            data[size_t(bytes * i + b)] = char((v >> (8 * (bytes - 1 - b))) & 0xFF);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header << data;
}
