// The bad-pixel and crop text file: pixel lines "x, y [colour letters]", a crop
// line "crop left right top bottom" and a line "height h" (the image height the
// list was made for); "#" starts a comment, other lines are ignored.
#pragma once

#include "image/calib/badpixels/bad_pixel_data.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct BadPixelFileContents {
    std::vector<BadPixelEntry> entries; // in file order
    int32_t crop[4] = {0, 0, 0, 0};     // left, right, top, bottom
    int32_t referenceHeight = 0;        // 0 when absent

    bool HasCrop() const { return crop[0] || crop[1] || crop[2] || crop[3]; }
    // Neither pixels nor a crop (a height alone counts as empty).
    bool IsEmpty() const { return entries.empty() && !HasCrop(); }
};

// Parses the text of a file.
BadPixelFileContents ParseBadPixelText(std::string_view text);
// Reads and parses a file; a file that cannot be opened parses as empty.
BadPixelFileContents ReadBadPixelTextFile(const std::string& path);
