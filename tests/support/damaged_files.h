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

// FITS frames of 16-bit grey pixels that cfitsio must not be given: compressed
// tiles that would make it write past its tile buffer (an HCOMPRESS stream of
// 64 x 64 pixels in a tile of 16 x 4), read past its words (a PLIO line list
// longer than its tile) or inflate without end (a GZIP stream that never ends),
// and a binary table behind the frame whose column name of 70 characters
// without quotes would overflow the library's 70-byte field as it lists the
// file's units (the file as it is and packed with bzip2); the same and a tile
// width of zero in the cards' long form ("TTYPE1 = …", "TTYPE1= …", which the
// library reads as well), and a RICE block size of zero; frames whose data the
// file holds only in part (100 of 1,536 bytes, 1,400 of 2,400), which the
// library would read past the file's end; table headers with such a column
// name that run out of file without an END the library finds (none, or END
// followed by NUL bytes, which the library takes for END); a gzipped frame
// before a table with such a name; an image whose samples the library reads
// behind 10 parameters (PCOUNT), a reader of its bytes from the data's start.
inline const std::vector<RefusedFile>& DamagedFitsFrames() {
    static const std::vector<RefusedFile> files = {
        {"fits_hcompress_tile_stream_larger_than_tile_heap_overflow.fits", kFitsOpenMessage},
        {"fits_plio_tile_decoder_out_of_bounds_segv.fits", kFitsOpenMessage},
        {"fits_gzip_tile_inflate_endless_realloc_hang.fits", kFitsOpenMessage},
        {"fits_table_ttype_70_chars_unquoted_strcpy_abort.fits", kFitsOpenMessage},
        {"fits_table_ttype_70_chars_bzip2_packed.fits", kFitsOpenMessage},
        {"fits_table_ttype_equals_col8_unquoted_strcpy_abort.fits", kFitsOpenMessage},
        {"fits_table_ttype_equals_col7_long_keyword_strcpy_abort.fits", kFitsOpenMessage},
        {"fits_rice_tile_table_ttype_equals_col8_strcpy_abort.fits", kFitsOpenMessage},
        {"fits_rice_ztile1_zero_equals_col8_sigfpe.fits", kFitsOpenMessage},
        {"fits_rice_zimage_equals_col8_ztile1_zero_sigfpe.fits", kFitsOpenMessage},
        {"fits_rice_blocksize_zero_sigfpe.fits", kFitsOpenMessage},
        {"fits_plane_truncated_read_error_masked.fits", kFitsOpenMessage},
        {"fits_plane_40x30_data_1000_bytes_short_picture_instead_of_error.fits", kFitsOpenMessage},
        {"fits_table_header_without_end_ttype_70_chars_strcpy_abort.fits", kFitsOpenMessage},
        {"fits_table_end_card_nul_padded_ttype_70_chars_strcpy_abort.fits", kFitsOpenMessage},
        {"fits_gzip_damaged_table_after_image_opens_or_refused_by_read_order.fits",
         kFitsOpenMessage},
        {"fits_image_extension_pcount_10_band_reader_and_window_differ.fits", kFitsOpenMessage},
    };
    return files;
}

inline constexpr const char* kAviFrameMessage = "Kann Video-Frame nicht lesen!";

// Image files whose headers ask for what the file does not hold: the FITS
// frames above, videos decoded through FFmpeg whose headers claim 16200 x 16200
// pixels in 6 KB, or a size their streams do not have (a JPEG-LS stream of
// 16 x 12 pixels declared 16 x 24, Snow, Cinepak and FFV1 streams of 64 x 48
// declared 8500² to 14432² in 93 to 226 KB), and TIFF tiles of 65520 x 65520
// pixels in a 16 x 16 image.
inline const std::vector<RefusedFile>& OversizedImages() {
    static const std::vector<RefusedFile> files = [] {
        std::vector<RefusedFile> all = DamagedFitsFrames();
        all.insert(
            all.end(),
            {{"avi_ffmpeg_snow_huge_dims_oom.avi", kAviFrameMessage},
             {"avi_ffmpeg_cinepak_huge_dims_oom.avi", kAviFrameMessage},
             {"avi_ffmpeg_zmbv_huge_dims_oom.avi", kAviFrameMessage},
             {"avi_ffmpeg_jpegls_header_height_doubled_segv.avi", kAviFrameMessage},
             {"avi_ffmpeg_snow_93kb_header_8500sq_slow_decode.avi", kAviFrameMessage},
             {"avi_ffmpeg_cinepak_226kb_header_14432sq_2_8gb.avi", kAviFrameMessage},
             {"avi_ffmpeg_ffv1_140kb_header_11376sq_1_6gb.avi", kAviFrameMessage},
             {"tiff_tile_size_65520sq_8gib_alloc.tif", "Fehler beim Lesen eines TIFF-Bildes!"}});
        return all;
    }();
    return files;
}

} // namespace damaged
