// Data types, display quantities and series combination of the optics evaluation.
#include "optics/optics_types.h"

// Holds the tables of data types and quantity names, decides which series belong together and
// turns selectors into quantities. Both decisions go through the clamped table lookup, so a data
// type index out of range still yields a row. The flag word from the series combination is what
// the paired selectors depend on. Row order matters: the first row of each category sits at the
// index equal to that category.
const OpticsDataType OpticsDataTypes[kOpticsDataTypeCount] = {
    {"Transmission", 0, 7}, {"Reflexion", 1, 6},        {"R²", 1, 17},
    {"Absorption", 3, 5},   {"log(Absorption)", 3, 15}, {"Extinktion", 0, 4},
    {"Phase", 6, 18},       {"Intensität", 7, 19},      {"Messsignal", 8, 20},
    {"Epsilon 1,2", 9, 9},  {"Epsilon 1,2", 10, 10},    {"n, k", 9, 11},
    {"n, k", 10, 8},        {"Psi, Delta", 9, 22},      {"Psi, Delta", 10, 23},
};

const char* const OpticsQuantityNames[kOpticsQuantityCount] = {
    "Alpha",    "Log(Alpha)", "Index",    "Ext",        "Abs",     "Rfl",    "Trn",
    "k",        "Eps1",       "Eps2",     "Index",      "Alpha*E", "W(a*E)", "1/(a*n*E)",
    "Log(Abs)", "(Alpha*E)²", "R²",       "Phase",      "Intens.", "Signal", "ln ((1 - R) / T)",
    "Psi",      "Delta",      "tan(Psi)", "cos(Delta)", "Rs",      "Rp",     "Delta",
};

const OpticsDataType& OpticsDataTypeAt(int32_t index) {
    if (index < 0 || index >= kOpticsDataTypeCount) index = kOpticsDataTypeCount - 1;
    return OpticsDataTypes[index];
}

const char* OpticsQuantityName(int32_t q) {
    if (q < 1 || q > kOpticsQuantityCount) return "";
    return OpticsQuantityNames[q - 1];
}

bool IsIntensityCategory(int32_t category) {
    return category == 0 || category == 1 || category == 3;
}

// Transmission with reflection in the same ambient gives 1 + 2 + 0x80 = 0x83; transmission with
// extinction shares category 0 and stays at 3. Constants pair only in the order 9, 10, whatever
// the ambient indexes, and give 0x80 alone.
int32_t SeriesCombinationFlags(int32_t seriesCount, int32_t type1, int32_t type2, double ambient1,
                               double ambient2) {
    int32_t flags = 0;
    const int32_t c1 = OpticsDataTypeAt(type1).category;
    const int32_t c2 = OpticsDataTypeAt(type2).category;
    if (seriesCount >= 1 && IsIntensityCategory(c1)) flags |= 1;
    if (seriesCount >= 2 && IsIntensityCategory(c2)) flags |= 2;
    if (seriesCount >= 2) {
        const bool sameSample = (flags & 3) == 3 && c1 != c2 && ambient1 == ambient2;
        const bool constantsPair = c1 == 9 && c2 == 10;
        if (sameSample || constantsPair) flags |= kSeriesPaired;
    }
    return flags;
}

int32_t ResolveQuantity(int32_t selector, int32_t series, int32_t dataType, int32_t flags) {
    const bool second = series != 0;
    const bool paired = second && (flags & kSeriesPaired) != 0;
    const OpticsDataType& type = OpticsDataTypeAt(dataType);
    switch (selector) {
    case 0:
        return type.quantity;
    case -1:
        // The category serves as a row index here: R² has category 1, and row 1 is plain
        // reflection with quantity 6.
        return OpticsDataTypeAt(type.category).quantity;
    case -5:
        return second ? kQtyAlpha : kQtyIndex;
    case -6:
        return second ? kQtyRp : kQtyRs;
    case -7:
        return second ? kQtyK : kQtyMeasuredIndex;
    case -8:
        return second ? kQtyEps2 : kQtyEps1;
    case -9:
        return second ? kQtyTanPsi : kQtyCosDelta;
    case -10:
        return second ? kQtyPsi : kQtyDelta;
    case -11:
        return second ? kQtyPsi : kQtyDelta2;
    // From here on the second quantity needs the paired flag, so an unpaired second series
    // resolves like the first; selectors -5 to -11 go by position alone.
    case 1000:
        return paired ? kQtyAlpha : kQtyIndex;
    case 1001:
        return paired ? kQtyK : kQtyMeasuredIndex;
    case 1002:
        return paired ? kQtyEps2 : kQtyEps1;
    default:
        return selector;
    }
}
