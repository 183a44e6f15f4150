// A small camera RAW for the image-window tests: a DNG of 64 x 48 pixels, an
// RGGB mosaic with red sites of 40000, green of 20000 and blue of 8000, written
// by tifffile.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline bool DngToolsPresent() {
    return std::system("/usr/bin/python3 -c 'import numpy, tifffile' 2>/dev/null") == 0;
}

// The DNG "mosaik.dng" in the folder; its path.
inline std::string WriteMosaicDng(const std::filesystem::path& folder) {
    const std::string script = (folder / "dng.py").string();
    const std::string dng = (folder / "mosaik.dng").string();
    std::ofstream(script) << "import numpy as np, tifffile\n"
                             "d = np.empty((48, 64), dtype=np.uint16)\n"
                             "d[0::2, 0::2] = 40000\nd[0::2, 1::2] = 20000\n"
                             "d[1::2, 0::2] = 20000\nd[1::2, 1::2] = 8000\n"
                             "tags = [(50706, 'B', 4, (1, 4, 0, 0), True), "
                             "(50707, 'B', 4, (1, 1, 0, 0), True), "
                             "(50708, 's', 0, 'Velquo Test', True), (33421, 'H', 2, (2, 2), True), "
                             "(33422, 'B', 4, (0, 1, 1, 2), True), (50717, 'I', 1, 65535, True), "
                             "(271, 's', 0, 'Velquo', True), (272, 's', 0, 'Test', True)]\n"
                             "tifffile.imwrite('"
                          << dng << "', d, photometric=32803, extratags=tags, subfiletype=0)\n";
    EXPECT_EQ(std::system(("/usr/bin/python3 '" + script + "'").c_str()), 0);
    return dng;
}
