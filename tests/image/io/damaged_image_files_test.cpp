// Damaged image files read as the image window reads them (the generic reader,
// frame 0): each gives its reader's message without reading past a buffer,
// converting an out-of-range value, allocating what the file cannot hold or
// scanning for long; and small recordings built here whose headers promise more
// than their blocks hold.
#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/mlv_file.h"
#include "support/image/io/info_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>
#include "velquo_source_paths.h"

namespace {

namespace fs = std::filesystem;

// The text of a failed load, as the window would show it; "" when it loaded.
// With `described`, the reader collects the file's description as well, as the
// window's open and the file information do.
std::string LoadError(const std::string& path, bool described = false) {
    ImageFileIter reader(nullptr, nullptr);
    NewStr info;
    if (described) reader.infoText = &info;
    Arry image;
    if (reader.Load(path.c_str(), 0, true, 1) && reader.ReadArray(image)) return "";
    return reader.HasError() ? reader.ErrorText() : "(ohne Meldung)";
}

struct DamagedFile {
    const char* name;
    const char* error;
    // Whether the headers are sound, so that the information is given and only
    // the frame's read fails.
    bool soundHeader = false;
};

TEST(DamagedImageFilesTest, EachGivesItsReadersMessage) {
    const DamagedFile cases[] = {
        // RGB with one sample a pixel: the colour step must not read planes 1 and 2.
        {"tiff_rgb_photometric_one_sample_heap_overflow.tif",
         "Fehler beim Lesen eines TIFF-Bildes!"},
        // RICE tiles 32 pixels wide whose data hold 16: refused before the library decodes them.
        {"fits_rice_tile_wider_than_data_segv.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        // A tile height of zero, which the library would divide by on opening the unit.
        {"fits_compressed_tile_size_zero.fits", "Die FITS-Datei konnte nicht geöffnet werden!"},
        {"fits_compressed_tile_size_zero_unspaced.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        // The tile width given twice, the second time as zero.
        {"fits_compressed_tile_size_given_twice.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        // The same behind a name "ZIMAGE (", which the library reads up to its blank.
        {"fits_compressed_flag_name_cut_short.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        // A compression key with a complex value, which overruns the library's buffer.
        {"fits_compressed_complex_value_overrun.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        // 16384 x 16384 floats claimed by a compressed image of 8 kB.
        {"fits_compressed_float_16384sq_1gib.fits", "Die FITS-Datei konnte nicht geöffnet werden!"},
        // An index entry of 4 GiB: checked against the file before the buffer is sized.
        {"avi_index_frame_size_4gib.avi", "Kann Video-Frame nicht lesen!", true},
        // A height of -2147483648.
        {"avi_height_intmin_negation.avi", "Die AVI-Datei enthält keinen Video-Stream!"},
        // Header fields whose products and differences overflowed.
        {"andor_version_field_overflow.sif", "Die Bilddatei konnte nicht geöffnet werden!"},
        {"andor_subimage_width_overflow.sif", "Die Bilddatei konnte nicht geöffnet werden!"},
        // An HCOMPRESS stream of 64 x 64 pixels in a tile of 16 x 4: refused before
        // the library decodes it into the tile's buffer.
        {"fits_hcompress_tile_stream_larger_than_tile_heap_overflow.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        // A PLIO line list longer than the tile's words.
        {"fits_plio_tile_decoder_out_of_bounds_segv.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        // A GZIP tile whose stream never ends: the library's inflate would grow its
        // buffer for ever.
        {"fits_gzip_tile_inflate_endless_realloc_hang.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        // A primary header whose NAXIS has no value, before a compressed image
        // whose tile width is given twice, the second time as zero.
        {"fits_primary_naxis_unreadable_tile_size_zero.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        // 16200 x 16200 pixels claimed by videos of 6 KB decoded through FFmpeg.
        {"avi_ffmpeg_snow_huge_dims_oom.avi", "Kann Video-Frame nicht lesen!"},
        {"avi_ffmpeg_cinepak_huge_dims_oom.avi", "Kann Video-Frame nicht lesen!"},
        {"avi_ffmpeg_zmbv_huge_dims_oom.avi", "Kann Video-Frame nicht lesen!"},
        // A binary table behind a sound image whose column name, 70 characters
        // without quotes, the library would copy into its 70-byte field as it
        // lists the units; the same packed with bzip2, which the library unpacks
        // itself, past the walk of the headers.
        {"fits_table_ttype_70_chars_unquoted_strcpy_abort.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        {"fits_table_ttype_70_chars_bzip2_packed.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        // A JPEG-LS stream of 16 x 12 pixels whose header says 16 x 24: told the
        // header's size, the decoder wrote through a null pointer.
        {"avi_ffmpeg_jpegls_header_height_doubled_segv.avi", "Kann Video-Frame nicht lesen!"},
        // Streams of 64 x 48 pixels whose headers claim 8500² to 14432², within
        // the bound per byte of all their frames but not of one frame.
        {"avi_ffmpeg_snow_93kb_header_8500sq_slow_decode.avi", "Kann Video-Frame nicht lesen!"},
        {"avi_ffmpeg_cinepak_226kb_header_14432sq_2_8gb.avi", "Kann Video-Frame nicht lesen!"},
        {"avi_ffmpeg_ffv1_140kb_header_11376sq_1_6gb.avi", "Kann Video-Frame nicht lesen!"},
        // Tiles of 65520 x 65520 pixels in an image of 16 x 16.
        {"tiff_tile_size_65520sq_8gib_alloc.tif", "Fehler beim Lesen eines TIFF-Bildes!"},
        // Cards in the library's long form ("TTYPE1 = …", "TTYPE1= …"): a column
        // name of 70 characters without quotes, behind an image and in a
        // compressed image's own table, and a tile width of zero; a RICE block
        // size of zero in standard cards.
        {"fits_table_ttype_equals_col8_unquoted_strcpy_abort.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        {"fits_table_ttype_equals_col7_long_keyword_strcpy_abort.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        {"fits_rice_tile_table_ttype_equals_col8_strcpy_abort.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        {"fits_rice_ztile1_zero_equals_col8_sigfpe.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        {"fits_rice_zimage_equals_col8_ztile1_zero_sigfpe.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        {"fits_rice_blocksize_zero_sigfpe.fits", "Die FITS-Datei konnte nicht geöffnet werden!"},
        // Data cut short: the library's read past the end must not pass for
        // values that were cut.
        {"fits_plane_truncated_read_error_masked.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
        {"fits_plane_40x30_data_1000_bytes_short_picture_instead_of_error.fits",
         "Die FITS-Datei konnte nicht geöffnet werden!"},
    };
    for (const DamagedFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(VELQUO_TEST_DATA_DIR "/damaged/") + c.name;
        EXPECT_EQ(LoadError(path), c.error);
        EXPECT_EQ(LoadError(path, true), c.error);
        EXPECT_EQ(InfoError(path), c.soundHeader ? "" : c.error);
    }
}

class DamagedRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("velquo_damaged_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    static void AddBlock(std::vector<uint8_t>& file, const char* type, uint32_t size) {
        const size_t at = file.size();
        file.resize(at + size, 0);
        std::memcpy(&file[at], type, 4);
        Put32(file, at + 4, size);
    }

    fs::path dir;
};

// A recording whose blocks after the first frame are all damaged, each damaged
// block a few bytes before the next marker: the scan reads on in one pass and
// ends at once instead of re-reading a window per marker.
TEST_F(DamagedRecordingTest, ManyDamagedMlvBlocksAreScannedInOnePass) {
    std::vector<uint8_t> file;
    AddBlock(file, "MLVI", 52);
    AddBlock(file, "VIDF", 1 << 19);
    // 128 Ki markers whose size fields are the next marker: each beyond the file.
    for (int i = 0; i < (1 << 17); ++i)
        file.insert(file.end(), {'V', 'I', 'D', 'F'});
    const std::string path = Write("schaden.mlv", file);
    MlvReader reader;
    ASSERT_EQ(reader.Open(path, 0), nullptr);
    EXPECT_EQ(reader.FrameCount(), 1);
    // Without a frame description the frame cannot be shown.
    EXPECT_EQ(LoadError(path), kMlvFormatError);
}

// A half-kilobyte recording whose description claims 13364 x 13364 pixels: the
// frame is refused before anything of that size is made.
TEST_F(DamagedRecordingTest, MlvFramesSmallerThanTheirDescriptionAreRefused) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "komprimiert" : "gepackt");
        std::vector<uint8_t> file;
        AddBlock(file, "MLVI", 52);
        if (compressed) file[32] = 0x20;
        AddBlock(file, "RAWI", 180);
        const size_t rawi = file.size() - 180;
        file[rawi + 16] = uint8_t(13364 & 0xFF), file[rawi + 17] = uint8_t(13364 >> 8);
        file[rawi + 18] = uint8_t(13364 & 0xFF), file[rawi + 19] = uint8_t(13364 >> 8);
        Put32(file, rawi + 44, 14);
        AddBlock(file, "VIDF", 256);
        const std::string path = Write("klein.mlv", file);
        EXPECT_EQ(LoadError(path), kMlvFrameNotFound);
    }
}

// The column name of a table's header, 70 characters without quotes, which
// cfitsio copies into a field of 70 bytes: behind a sound image, and in the
// table header of a compressed image itself, as a plain value and as a complex
// one, the file is refused before the library lists its units. The longest name
// a sound header can give, 68 characters in quotes, is read with the image
// before the table.
TEST_F(DamagedRecordingTest, TableColumnNamesTooLongForTheLibraryAreRefused) {
    const auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Arry picture;
    MakePixelArray(picture, 8, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint16_t v = uint16_t(1000 * x + y);
            *PixelAt(picture, x, y) = MakeRGB16(v, v, v);
        }
    const std::string packed = (dir / "gepackt.fits").string();
    FitsWriteOptions options;
    options.compression = 3;
    ASSERT_EQ(WriteFitsImage(packed, picture, false, 0x0001, nullptr, options), nullptr);
    const std::string sources[] = {
        bytesOf(VELQUO_TEST_DATA_DIR
                "/damaged/fits_table_ttype_70_chars_unquoted_strcpy_abort.fits"),
        bytesOf(packed)};
    const std::string values[] = {std::string(70, 'A'), "(" + std::string(68, '1') + ")",
                                  "'" + std::string(68, 'A') + "'"};
    for (const std::string& source : sources)
        for (const std::string& value : values) {
            const bool sound = value[0] == '\'';
            // The library finds a compressed image's data by its column's name.
            if (sound && &source != &sources[0]) continue;
            SCOPED_TRACE(value);
            std::string bytes = source;
            size_t card = bytes.find("TTYPE1  = ");
            ASSERT_NE(card, std::string::npos);
            ASSERT_EQ(card % 80, 0u);
            bytes.replace(card + 10, 70, value + std::string(70 - value.size(), ' '));
            const std::string path =
                Write("tabelle.fits", std::vector<uint8_t>(bytes.begin(), bytes.end()));
            EXPECT_EQ(LoadError(path), sound ? "" : "Die FITS-Datei konnte nicht geöffnet werden!");
            EXPECT_EQ(InfoError(path), sound ? "" : "Die FITS-Datei konnte nicht geöffnet werden!");
            if (!sound) continue;
            ImageFileIter reader(nullptr, nullptr);
            Arry image;
            ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1) && reader.ReadArray(image));
            ASSERT_EQ(image.DimSize(0), 8);
            ASSERT_EQ(image.DimSize(1), 4);
        }
}

// A RICE-compressed picture the program wrote, its cards rewritten: cards in the
// long form the library also reads are checked as the standard ones, a sound
// one reads the same picture; a tile width of zero, RICE block sizes the
// decoder cannot read sound data with, a BYTEPIX that contradicts the 16-bit
// samples (which would give other values by each road that reads the tiles)
// and a number too long for the library's error text are refused before the
// library is given the file.
TEST_F(DamagedRecordingTest, CompressedImageKeysAreCheckedInEveryFormTheLibraryReads) {
    Arry picture;
    MakePixelArray(picture, 8, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint16_t v = uint16_t(1000 * x + y);
            *PixelAt(picture, x, y) = MakeRGB16(v, v, v);
        }
    const std::string packed = (dir / "gepackt.fits").string();
    FitsWriteOptions options;
    options.compression = 3;
    ASSERT_EQ(WriteFitsImage(packed, picture, false, 0x0001, nullptr, options), nullptr);
    std::string source;
    {
        std::ifstream in(packed, std::ios::binary);
        source.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The card that begins with `key` (after the card `after` when given).
    const auto cardOf = [&](const std::string& key, const std::string& after) {
        size_t from = after.empty() ? 0 : source.find(after);
        for (size_t at = from - from % 80; at + 80 <= source.size(); at += 80)
            if (source.compare(at, key.size(), key) == 0) return at;
        return std::string::npos;
    };
    struct Case {
        const char* key;
        const char* after;
        std::string card;
        bool reads;
    };
    const Case cases[] = {
        {"ZTILE1  =", "", "ZTILE1 = 8", true},
        {"ZTILE1  =", "", "ZTILE1= 8", true},
        {"ZTILE1  =", "", "ZTILE1 = 0", false},
        {"ZTILE1  =", "", "ZTILE1= 0", false},
        {"ZTILE1  =", "", "ZTILE1  =                    0", false},
        {"ZTILE1  =", "", "ZTILE1 = " + std::string(29, '0') + "8", false},
        {"ZVAL1   =", "'BLOCKSIZE'", "ZVAL1   =                    0", false},
        {"ZVAL1   =", "'BLOCKSIZE'", "ZVAL1 = 0", false},
        {"ZVAL1   =", "'BLOCKSIZE'", "ZVAL1   =                   11", false},
        {"ZVAL2   =", "'BYTEPIX", "ZVAL2   =                    2", true},
        {"ZVAL2   =", "'BYTEPIX", "ZVAL2   =                    1", false},
        {"ZVAL2   =", "'BYTEPIX", "ZVAL2= 4", false},
        {"ZBITPIX =", "", "ZBITPIX= 32", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        const size_t at = cardOf(c.key, c.after);
        ASSERT_NE(at, std::string::npos) << c.key;
        std::string bytes = source;
        bytes.replace(at, 80, c.card + std::string(80 - c.card.size(), ' '));
        const std::string path =
            Write("karten.fits", std::vector<uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_EQ(LoadError(path), c.reads ? "" : "Die FITS-Datei konnte nicht geöffnet werden!");
        EXPECT_EQ(InfoError(path), c.reads ? "" : "Die FITS-Datei konnte nicht geöffnet werden!");
        if (!c.reads) continue;
        ImageFileIter reader(nullptr, nullptr);
        Arry image;
        ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1) && reader.ReadArray(image));
        ASSERT_EQ(image.DimSize(0), 8);
        EXPECT_EQ(PixelAt(image, 7, 3)->r, PixelAt(picture, 7, 3)->r);
    }
}

// A text image whose first line promises 9999 x 9999 values but holds four: the
// values are read (the promise reserves no more than the file can hold).
TEST_F(DamagedRecordingTest, TextImageHeaderSizeIsOnlyAHint) {
    const std::string text =
        "#TSG Lock-In data consisting of 9999 lines with 9999 values\n1 2\n3 4\n";
    const std::string path = Write("tabelle.txt", std::vector<uint8_t>(text.begin(), text.end()));
    ImageFileIter reader(nullptr, nullptr);
    Arry image;
    ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1) && reader.ReadArray(image))
        << reader.ErrorText();
    EXPECT_EQ(image.DimSize(0), 2);
    EXPECT_EQ(image.DimSize(1), 2);
}

} // namespace
