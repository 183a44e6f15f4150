// Helpers of the record tests that read arrays back: the values of a double array
// and an owner of the three slots a data-set reader fills.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<double> Values(const Arry* a) {
    std::vector<double> values;
    if (!a) return values;
    for (int32_t i = 0; i < a->Count(); ++i) {
        double v = 0;
        std::memcpy(&v, a->Data() + 8 * static_cast<size_t>(i), sizeof v);
        values.push_back(v);
    }
    return values;
}

// Owns the three slots a reader fills.
struct Slots {
    Arry* a[3] = {};
    Slots() = default;
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
    ~Slots() {
        for (Arry* p : a)
            delete p;
    }
};
