// The vocabulary of the optics evaluation: units, measurement data types, display
// quantities, how quantity selectors resolve per series, and the flags that say
// which measured series can be combined.
#pragma once

#include <cstdint>

// Photon energy in eV to wavenumber in 1/cm, and back.
inline constexpr double kEvToWavenumber = 8065.752010388688;
inline constexpr double kWavenumberToEv = 0.00012398419843;

// A measurement data type: its name, the category that decides which series can
// be combined, and its natural display quantity (1-based).
struct OpticsDataType {
    const char* name;
    int16_t category;
    int16_t quantity;
};

inline constexpr int32_t kOpticsDataTypeCount = 15;
extern const OpticsDataType OpticsDataTypes[kOpticsDataTypeCount];
// Data type `index`; an index outside 0..14 is taken as 14.
const OpticsDataType& OpticsDataTypeAt(int32_t index);

// Display quantities, numbered from 1.
enum OpticsQuantity : int32_t {
    kQtyAlpha = 1,
    kQtyLogAlpha = 2,
    kQtyIndex = 3,
    kQtyExt = 4,
    kQtyAbs = 5,
    kQtyRfl = 6,
    kQtyTrn = 7,
    kQtyK = 8,
    kQtyEps1 = 9,
    kQtyEps2 = 10,
    kQtyMeasuredIndex = 11,
    kQtyAlphaE = 12,
    kQtySqrtAlphaE = 13,
    kQtyInvAlphaNE = 14,
    kQtyLogAbs = 15,
    kQtyAlphaE2 = 16,
    kQtyR2 = 17,
    kQtyPhase = 18,
    kQtyIntensity = 19,
    kQtySignal = 20,
    kQtyLnRT = 21,
    kQtyPsi = 22,
    kQtyDelta = 23,
    kQtyTanPsi = 24,
    kQtyCosDelta = 25,
    kQtyRs = 26,
    kQtyRp = 27,
    kQtyDelta2 = 28,
};
inline constexpr int32_t kOpticsQuantityCount = 28;
// Short names of quantities 1..28 (index 0 is quantity 1).
extern const char* const OpticsQuantityNames[kOpticsQuantityCount];
// The short name of quantity q (1-based); "" outside 1..28.
const char* OpticsQuantityName(int32_t q);

// Transmission-, reflection- and absorption-like data (categories 0, 1, 3).
bool IsIntensityCategory(int32_t category);

// Series combination flags: bit 0 / bit 1 series 1 / 2 is transmission-,
// reflection- or absorption-like; bit 7 the two series form a pair.
inline constexpr int32_t kSeriesPaired = 0x80;
// The flag word for the series present (0, 1 or 2), their data types and their
// ambient indexes.
int32_t SeriesCombinationFlags(int32_t seriesCount, int32_t type1, int32_t type2, double ambient1,
                               double ambient2);

// Resolves a quantity selector for series 0 or 1 into a display quantity, given
// the series' data type and the combination flags.
int32_t ResolveQuantity(int32_t selector, int32_t series, int32_t dataType, int32_t flags);
// The quantity a resolved one is computed as: the index shown beside alpha
// ("n, Alpha") is the refractive index.
inline int32_t ComputedQuantity(int32_t q) {
    return q == kQtyIndex ? int32_t(kQtyMeasuredIndex) : q;
}
