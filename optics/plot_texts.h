// Texts of plots made from an optics evaluation: the names of the measurement
// types and the parameter texts written next to a model curve.
#pragma once

#include <cstdint>
#include <string>

class OpticLayer;

// The measurement-type name of index i (0..13); "" outside.
const char* MeasurementTypeName(int32_t i);

// The parameter text of a layer for the plot-options word (0x100 film data,
// 0x200 peaks, 0x400 intraband peaks, 0x800 short form), split into the three
// text slots of a curve: a slot holds at most 255 characters, the rest moves on
// to the next slot; the third is cut at 250 characters and ends with "\n...".
// Empty slots are not used.
struct ModelParameterTexts {
    std::string slot[3];
    // The slot carries on the text of the slot before it.
    bool continues[3] = {};
    int32_t used = 0;
};
ModelParameterTexts BuildModelParameterTexts(const OpticLayer& layer, uint32_t options);
