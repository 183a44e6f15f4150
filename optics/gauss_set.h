// GaussPeak, one absorption peak of a layer as it is stored (34 bytes), and
// GaussSet, a layer's peaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#pragma pack(push, 1)
struct GaussPeak {
    double amplitude;
    double width;
    double position;
    double fraction; // 1 minus the shown Lorentz share or broadening
    int16_t kind;    // 0 inactive, 1 Gauss/Lorentz mix, 2 Lorentz, 3 Drude, 4 free carriers
};
#pragma pack(pop)
static_assert(sizeof(GaussPeak) == 34);
static_assert(offsetof(GaussPeak, width) == 8);
static_assert(offsetof(GaussPeak, position) == 16);
static_assert(offsetof(GaussPeak, fraction) == 24);
static_assert(offsetof(GaussPeak, kind) == 32);

class GaussSet {
public:
    GaussSet() = default;
    GaussSet(const GaussSet& other);
    GaussSet& operator=(const GaussSet& other);
    GaussSet(GaussSet&&) noexcept = default;
    GaussSet& operator=(GaussSet&&) noexcept = default;

    // Replaces the peaks by n zeroed ones; false (and the set unchanged) when the
    // memory cannot be had.
    bool Resize(uint16_t n);

    uint16_t Count() const { return count; }
    GaussPeak* Peaks() { return peaks.get(); }
    const GaussPeak* Peaks() const { return peaks.get(); }

private:
    uint16_t count = 0;
    std::unique_ptr<GaussPeak[]> peaks;
};
