// The finishing steps of master darks and flats that the option dialogs ask for:
// the bright-pixel cut of darks while frames are added, the restoration of cut
// hot pixels and the closing of gaps; for flats the pixels beyond the limits,
// colour equalisation, demosaicing, monochrome merging, the median and mean
// filters and the polynomial smoothing. Each step appends its description to the
// master's name.
#pragma once

#include <string>

class ImageAccumulator;
class ImageSettings;
struct MasterFrame;
struct MasterRunOptions;
namespace win {
class Window;
}

// Before the frames are added: the dark's cut limits and, from the window's
// master dark, the reference dark.
void PrepareDarkCut(const MasterFrame& dark, ImageAccumulator& sums,
                    const MasterRunOptions& options, std::string& suffix);
// The channel count of a flat's sums: one for a mosaic or a red-only monochrome flat.
void PrepareFlatChannels(ImageAccumulator& sums, const MasterRunOptions& options);
// After the frames: the dark's restored hot pixels and closed gaps, its effective
// temperature into the settings. `owner` is the parent of the progress windows
// and boxes; `listedBadPixels` the entries of the window's bad-pixel data that
// the description names.
void FinishDarkSums(win::Window& owner, ImageSettings& settings, int32_t listedBadPixels,
                    ImageAccumulator& sums, const MasterRunOptions& options, std::string& suffix);
// After the dark subtraction: the flat's steps; false when the user stopped them.
bool FinishFlatSums(win::Window& owner, int32_t listedBadPixels, ImageAccumulator& sums,
                    const MasterRunOptions& options, std::string& suffix);
