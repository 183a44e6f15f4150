// The weight commands of the image window (define, scale, limit, remove, delete
// weak pixels, scale by brightness or by a Gauss profile; over the whole image,
// inside or outside the active section, inside or outside the region list) and
// the edge fading of intensity or weight.
#pragma once

#include <cstdint>

class ImageWindow;
namespace win {
struct CommandEnabler;
}

// Areas (bits 7-8 of a weight code) and operations (bits 0-2).
enum : int32_t {
    kWeightAreaWhole = 0,
    kWeightAreaRegions = 128,
    kWeightAreaOutsideSection = 256,
    kWeightAreaOutsideRegions = 384,
    kWeightDefine = 0,
    kWeightScale = 1,
    kWeightLimit = 2,
    kWeightRemove = 3,
    kWeightDeleteWeak = 4,
    kWeightBrightness = 5,
    kWeightGauss = 6,
    kWeightNewWindow = 0x200,
};

// The first command id of each area's entries; the entries follow at these
// offsets: 0 define, 2 scale, 3 brightness, 4 Gauss, 5 limit, 6 remove, 7 delete
// weak pixels.
enum : int {
    CM_BV_WEIGHTS_REGIONS = 17930,
    CM_BV_WEIGHTS_OUTSIDEREGIONS = 17950,
    CM_BV_WEIGHTS_OUTSIDESECTION = 17970,
    CM_BV_WEIGHTS_WHOLE = 17985,
    CM_BV_EDGEFADE_SECTION = 17978, // "&Abblenden oder abgewichten..." (around the section)
    CM_BV_EDGEFADE_WEIGHTS = 17993, // "&Ränder abblenden oder abgewichten..."
    CM_BV_EDGEFADE = 18447,         // "&Ränder abblenden (oder abgewichten)..."
    // The last entry of the areas without an edge fade of their own.
    CM_BV_WEIGHTS_REGIONS_LAST = CM_BV_WEIGHTS_REGIONS + 7,
    CM_BV_WEIGHTS_OUTSIDEREGIONS_LAST = CM_BV_WEIGHTS_OUTSIDEREGIONS + 7,
};

// The weight code of a command id, -1 for another id.
int32_t WeightCodeOfCommand(int32_t id);
// Runs the weight command or edge fading of the id; false for another id.
bool PixelWeightCommand(ImageWindow& view, int32_t id);
// Greys the entries by their conditions; false for another id.
bool PixelWeightEnabler(ImageWindow& view, win::CommandEnabler& ce);

// The weight command of a code: asks its value, then runs the worker here or in
// a copy of the window.
void CmPixelWeights(ImageWindow& view, int32_t code);
// The worker on the window's local image; false when nothing was done.
bool ApplyPixelWeights(ImageWindow& view, int32_t code, int32_t lowLimit, int32_t limit,
                       int32_t constant, double factor);
// Edge fading; mode bit 1 fades the weights.
void CmEdgeFading(ImageWindow& view, int32_t mode);
