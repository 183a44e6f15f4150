// The option bits of a stack beyond those the image list reads itself, the scaling
// factors of the stacking options, and the rules that refuse option combinations
// that cannot be stacked.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint32_t kStackSectionOnly = 0x1;
inline constexpr uint32_t kStackFullExtent = 0x8;
inline constexpr uint32_t kStackMasterTemplate = 0x10;
inline constexpr uint32_t kStackCombineMaster = 0x20;
inline constexpr uint32_t kStackSignedSums = 0x40;
inline constexpr uint32_t kStackLimitInterpolation = 0x80;
inline constexpr uint32_t kStackBayerDrizzle = 0x100;
inline constexpr uint32_t kStackExportSums = 0x200;
inline constexpr uint32_t kStackAlphaWeights = 0x400;
inline constexpr uint32_t kStackMeanDeviation = 0x4000;
inline constexpr uint32_t kStackNoInterpolation = 0x8000;
inline constexpr uint32_t kStackAutoAlign = 0x10000;
inline constexpr uint32_t kStackShowFirstResult = 0x20000;
inline constexpr uint32_t kStackStartMean = 0x40000;
inline constexpr uint32_t kStackRejectionMap = 0x80000;

// The caption of the box that lists the broken rules.
inline constexpr const char* kStackOptionCaption =
    "Ungültige Option oder Kombination von Optionen:";

// The frames' sampling the options ask for: −1 none (the nearest pixel), 1
// limited, 0 full interpolation.
int32_t StackInterpolation(uint32_t options);

// The factor of scaling index 0 … 7 (1, 2, 4, 8, 1/2, 1/3, 1/4, 3); 1 outside.
double StackScalingFactor(int32_t index);

struct StackOptionContext {
    bool hasSection = false;       // the window has an active section
    bool hasWeights = false;       // the image carries a weight layer
    bool autoAlignEnabled = false; // on-the-fly alignment can be chosen
    int32_t scalingIndex = 0;
};

// Tests the options against the rules, in their order, and returns the texts of
// the broken ones joined (each ends with two line breaks); empty when the options
// can be stacked. Without an active section the section option is dropped from
// the options instead of being tested.
std::string StackOptionErrors(uint32_t& options, const StackOptionContext& context);
