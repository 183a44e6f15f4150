// The name of a master kind as the image window's texts put it in ("Master-%s").
// Texts name the kinds they concern: some only flats and darks, where every
// other kind is called a dark; some flats, biases and darks; some all four.
#pragma once

#include <cstdint>
#include <string>

// Which kinds a text names; the kinds it does not name read as "Dark".
enum class MasterNaming {
    FlatDark,     // "Flat", else "Dark"
    FlatBiasDark, // "Flat", "Bias", else "Dark"
    Every,        // "Flat", "Bias", "Badpixel", else "Dark"
};

const char* MasterKindName(int32_t kind, MasterNaming naming);
// The format with the kind's name put in for its one %s.
std::string MasterKindText(int32_t kind, MasterNaming naming, const char* format);
