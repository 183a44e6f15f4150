// The finishing steps of master darks and flats that the option dialogs ask for:
// the bright-pixel cut of darks while frames are added, the restoration of cut
// hot pixels and the closing of gaps; for flats the pixels beyond the limits,
// colour equalisation, demosaicing, monochrome merging, the median and mean
// filters and the polynomial smoothing. Each step appends its description to the
// master's name.
#pragma once

#include <string>

class ImageWindow;
class ImageAccumulator;
struct MasterRunOptions;

// Before the frames are added: the dark's cut limits and reference dark.
void PrepareDarkCut(ImageWindow& view, ImageAccumulator& sums, const MasterRunOptions& options,
                    std::string& suffix);
// The channel count of a flat's sums: one for a mosaic or a red-only monochrome flat.
void PrepareFlatChannels(ImageAccumulator& sums, const MasterRunOptions& options);
// After the frames: the dark's restored hot pixels and closed gaps.
void FinishDarkSums(ImageWindow& view, ImageAccumulator& sums, const MasterRunOptions& options,
                    std::string& suffix);
// After the dark subtraction: the flat's steps; false when the user stopped them.
bool FinishFlatSums(ImageWindow& view, ImageAccumulator& sums, const MasterRunOptions& options,
                    std::string& suffix);
