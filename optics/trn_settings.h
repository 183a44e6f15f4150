// TrnSettings, the 74-byte settings block of an optics evaluation as evaluation
// files and projects store it: what is displayed, the data types of the series,
// the ambient and substrate values and the measurement's kind.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct TrnSettings {
    int16_t selector = -1;   // display selector
    int16_t category = 0;    // category of the data type of series 1
    int16_t unit = 1;        // abscissa unit
    int16_t fileCode = 0;    // set by the evaluation file code
    int16_t resampling = -1; // -1 resample when taken; else the abscissa kind
    uint8_t zero10[8] = {};
    double substrateIndex = 1.52;
    double ambient1 = 1.0;
    double substrateOption = 1.0;
    double substrateThickness = 1.0; // mm
    int16_t substrateFromData = 0;
    int16_t dataType1 = 0;
    int16_t substrateState = 0;
    int8_t dataType2 = 0;
    int8_t seriesMode = 0; // 0: not stored
    int8_t kind = 0;
    int8_t reference1 = 0;
    int8_t reference2 = 0;
    int8_t substrateMode = 0;
    float ambient2 = 0;
    float fixedWavenumber = 0;
    float angle = 0;
};
#pragma pack(pop)
static_assert(sizeof(TrnSettings) == 74);
static_assert(offsetof(TrnSettings, resampling) == 8);
static_assert(offsetof(TrnSettings, substrateIndex) == 18);
static_assert(offsetof(TrnSettings, ambient1) == 26);
static_assert(offsetof(TrnSettings, substrateOption) == 34);
static_assert(offsetof(TrnSettings, substrateThickness) == 42);
static_assert(offsetof(TrnSettings, substrateFromData) == 50);
static_assert(offsetof(TrnSettings, dataType1) == 52);
static_assert(offsetof(TrnSettings, substrateState) == 54);
static_assert(offsetof(TrnSettings, dataType2) == 56);
static_assert(offsetof(TrnSettings, seriesMode) == 57);
static_assert(offsetof(TrnSettings, kind) == 58);
static_assert(offsetof(TrnSettings, substrateMode) == 61);
static_assert(offsetof(TrnSettings, ambient2) == 62);
static_assert(offsetof(TrnSettings, fixedWavenumber) == 66);
static_assert(offsetof(TrnSettings, angle) == 70);
