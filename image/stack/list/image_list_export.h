// One per-frame quantity of an image list as the columns of a data set: the
// shifts, rotation, scaling, deviation, transformation coefficients or star
// properties of every entry, in the order of the entries' positions.
#pragma once

#include <cstdint>
#include <string>

class Arry;
class ImageList;

// Channels of ExportChannel.
enum : int32_t {
    kExportShiftX = 1,
    kExportShiftY = 2,
    kExportRotation = 4,
    kExportScaling = 8,
    kExportDeviation = 16,
    kExportTrans = 32,     // 23 columns
    kExportStarTable = 64, // 7 columns
    kExportStars = 65,     // .. 71: one star property each
    kExportDrift = 71,
};

// Fills x (the entry's slot, or the seconds since the first position's file was
// written when that file has a time) and y (one value per entry, NaN where an
// entry gives none) or, for the channels 32 and 64, y with the column numbers and
// z with one row per entry; the title names the quantity. Returns the number of
// rows: 0 for an unknown channel (only the title is cleared) or an empty list.
int32_t ExportChannel(const ImageList& list, int32_t channel, Arry& x, Arry& y, Arry& z,
                      std::string& title);
