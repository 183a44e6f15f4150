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

    // Inserts a copy of `peak` (a default peak for null) as peak i; a negative i or
    // one beyond the count appends. Returns the new peak's index; AnyError "Kann
    // Gauss-Daten nicht erzeugen!" when the set cannot grow (65535 peaks or no
    // memory), the set unchanged.
    int32_t Insert(int32_t i, const GaussPeak* peak);
    // Deletes peak i; false for an index out of range.
    bool Delete(int32_t i);
    // Sets the kind of peak i; false for an index out of range.
    bool SetKind(int32_t i, int16_t kind);
    // Peak i exists and its kind is not 0 (inactive).
    bool IsActive(int32_t i) const;
    // Sorts by amplitude (byAmplitude) or position, descending for a negative
    // direction, else ascending; peaks with a NaN key go last in either direction,
    // and peaks of equal keys keep their order.
    void Sort(bool byAmplitude, int32_t direction);
    // The 34 stored bytes are equal.
    static bool Equals(const GaussPeak& a, const GaussPeak& b);

    // Amplitude 0, width 100, position 1000, fraction 0, kind 0 (inactive).
    static GaussPeak DefaultPeak();

    uint16_t Count() const { return count; }
    GaussPeak* Peaks() { return peaks.get(); }
    const GaussPeak* Peaks() const { return peaks.get(); }

private:
    uint16_t count = 0;
    std::unique_ptr<GaussPeak[]> peaks;
};
