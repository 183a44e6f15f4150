// Small FITS frames whose reading needs a decision: signed values that the
// 16-bit words of the image window cannot hold below 0.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

// The header block of a 6 × 4 FITS frame with the bits per value given.
inline std::string FitsHeader(const char* bitpix) {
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
