// The damaged files of tests/data/damaged that the readers refuse, with the
// message each gives, as one table the tests of every road that opens them
// share (the image window's open, list and drop, the main window's drop, the
// file information, stacking).
#pragma once

#include <string>
#include <vector>
#include "velquo_source_paths.h"

namespace damaged {

// The path of a file of tests/data/damaged.
inline std::string Path(const std::string& name) {
    return std::string(VELQUO_TEST_DATA_DIR "/damaged/") + name;
}

struct RefusedFile {
    const char* name;
    const char* message;
};

inline constexpr const char* kFitsOpenMessage = "Die FITS-Datei konnte nicht geöffnet werden!";

// Compressed FITS frames of 16-bit grey pixels whose tiles would make cfitsio
// write past its tile buffer (an HCOMPRESS stream of 64 x 64 pixels in a tile
// of 16 x 4), read past its words (a PLIO line list longer than its tile) or
// inflate without end (a GZIP stream that never ends).
inline const std::vector<RefusedFile>& CompressedFitsTiles() {
    static const std::vector<RefusedFile> files = {
        {"fits_hcompress_tile_stream_larger_than_tile_heap_overflow.fits", kFitsOpenMessage},
        {"fits_plio_tile_decoder_out_of_bounds_segv.fits", kFitsOpenMessage},
        {"fits_gzip_tile_inflate_endless_realloc_hang.fits", kFitsOpenMessage},
    };
    return files;
}

// Image files whose headers ask for more than the file holds: the compressed
// FITS tiles above, videos decoded through FFmpeg whose headers claim
// 16200 x 16200 pixels in 6 KB, and TIFF tiles of 65520 x 65520 pixels in a
// 16 x 16 image.
inline const std::vector<RefusedFile>& OversizedImages() {
    static const std::vector<RefusedFile> files = [] {
        std::vector<RefusedFile> all = CompressedFitsTiles();
        all.insert(
            all.end(),
            {{"avi_ffmpeg_snow_huge_dims_oom.avi", "Kann Video-Frame nicht lesen!"},
             {"avi_ffmpeg_cinepak_huge_dims_oom.avi", "Kann Video-Frame nicht lesen!"},
             {"avi_ffmpeg_zmbv_huge_dims_oom.avi", "Kann Video-Frame nicht lesen!"},
             {"tiff_tile_size_65520sq_8gib_alloc.tif", "Fehler beim Lesen eines TIFF-Bildes!"}});
        return all;
    }();
    return files;
}

} // namespace damaged
