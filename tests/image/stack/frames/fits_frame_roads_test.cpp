// Grey FITS frames read by every road that reads them: the records of the
// image window's open, the samples kept and the plane they are held as, the
// master reader, the stack's series read (the sample buffer of a complete
// frame handed on), the band reader and the information request. A file cut
// short gives the reader's error on each road, also when it was cut after the
// reader opened it; a compressed frame whose tile holds a value that is cut
// reads the same picture as the plain file of its data; a gzipped file is
// unpacked only as far as the frame asked for lies; a frame whose header
// scales its samples in any form cfitsio reads gives the image window's samples
// on every road, the stacked list and the conversion as well; a file cfitsio
// cannot take (a table header that runs out of file, a damaged table behind a
// gzipped image, an image behind parameters) is refused on every road and one
// cfitsio reads as an image is read, plain and gzipped alike; a gzipped file
// rewritten in place reads its new samples.
#include "image/stack/frames/fits_band_reader.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/fits_file.h"
#include "image/io/fits_open.h"
#include "image/io/image_export.h"
#include "image/io/image_file_iter.h"
#include "image/io/master_read.h"
#include "image/stack/combine/frame_conversion.h"
#include "image/stack/combine/stack_list_source.h"
#include "image/stack/list/image_list.h"
#include "support/damaged_files.h"
#include "support/image/io/info_request.h"
#include "support/temp_folder.h"

#include <fitsio.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The roads by which a grey frame is read whole.
enum class Road { kRecords, kKeptSamples, kPlane, kMaster, kSeries };

const Road kRoads[] = {Road::kRecords, Road::kKeptSamples, Road::kPlane, Road::kMaster,
                       Road::kSeries};

const char* RoadName(Road road) {
    switch (road) {
    case Road::kRecords:
        return "records";
    case Road::kKeptSamples:
        return "kept samples";
    case Road::kPlane:
        return "plane";
    case Road::kMaster:
        return "master";
    case Road::kSeries:
        return "series";
    }
    return "";
}

// What a road gave: the error text ("" when it read), the picture's grey
// samples bottom row first, and the message of values cut.
struct Read {
    std::string error;
    std::vector<uint16_t> samples;
    int32_t width = 0;
    int32_t height = 0;
    std::string note;
};

// The grey samples of a pixel array (word 0 of each pixel).
void TakePixels(const Arry& a, Read& out) {
    out.width = a.DimSize(0);
    out.height = a.DimSize(1);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            out.samples.push_back(PixelAt(a, x, y)->Word(0));
}

// A complete frame of 32 × 24 samples of 65535, whose buffer a stack hands on
// to the next frame's read.
SampleBuffer BufferOfACompleteFrame() {
    ImageFileIter first(nullptr, nullptr);
    first.recycleBuffers = true;
    Arry image;
    const std::string complete = damaged::Path("fits_series_frame_a_32x24_complete.fits");
    EXPECT_TRUE(first.Load(complete.c_str(), 0, true, 1)) << first.ErrorText();
    EXPECT_TRUE(first.ReadArray(image));
    SampleBuffer spare = std::move(first.spareSamples);
    EXPECT_FALSE(spare.empty());
    std::fill(spare.begin(), spare.end(), uint16_t(65535));
    return spare;
}

Read ReadBy(Road road, const std::string& path) {
    Read out;
    ImageFileIter reader(nullptr, nullptr);
    const auto failed = [&out](const ImageFileIter& r) {
        out.error = r.HasError() ? r.ErrorText() : "(ohne Meldung)";
        return out;
    };
    if (road == Road::kMaster) {
        MasterImage master;
        if (!ReadMasterImage(reader, path.c_str(), true, master)) return failed(reader);
        Arry records;
        if (master.IsPlane()) {
            ImageFileIter again(nullptr, nullptr);
            if (!again.Load(path.c_str(), 0, true, 1) || !again.ReadArray(records))
                return failed(again);
        } else {
            records.Copy(master.HeldForm(), 0);
        }
        TakePixels(records, out);
        return out;
    }
    reader.keepSamples = road == Road::kKeptSamples || road == Road::kPlane;
    reader.samplesAsPlane = road == Road::kPlane;
    if (road == Road::kSeries) {
        reader.recycleBuffers = true;
        reader.spareSamples = BufferOfACompleteFrame();
    }
    Arry image;
    if (!reader.Load(path.c_str(), 0, true, 1)) return failed(reader);
    if (reader.HasError()) out.note = reader.ErrorText();
    if (!reader.ReadArray(image)) return failed(reader);
    TakePixels(image, out);
    return out;
}

// The band reader's rows, bottom row first; "" or the failure.
Read ReadByBands(const std::string& path) {
    Read out;
    FitsBandReader bands;
    if (!bands.Open(path, 0)) {
        out.error = "refused";
        return out;
    }
    out.width = bands.Width();
    out.height = bands.Height();
    out.samples.resize(size_t(out.width) * size_t(out.height));
    if (!bands.ReadRows(0, out.height, out.samples.data())) out.error = "read failed";
    return out;
}

const char* const kTruncated[] = {
    "fits_plane_truncated_read_error_masked.fits",
    "fits_plane_40x30_data_1000_bytes_short_picture_instead_of_error.fits"};

// A frame whose data the file holds only in part: no road takes it, the
// series read after a complete frame (whose samples would otherwise pass for
// the missing ones) included. The same for a frame whose bytes are all there
// but whose last block lacks its padding (1,986 of 2,880 bytes), which cfitsio
// reads as a failure or, when its conversion reports values cut, as a picture.
TEST(FitsFrameRoadsTest, AFrameCutShortGivesTheReadersErrorOnEveryRoad) {
    TempFolder folder;
    const std::string unpadded = folder.File("ohne_auffuellung.fits");
    fs::copy_file(damaged::Path("fits_series_frame_a_32x24_complete.fits"), unpadded);
    fs::resize_file(unpadded, 2880 + 1986);
    std::vector<std::string> paths = {unpadded};
    for (const char* name : kTruncated)
        paths.push_back(damaged::Path(name));
    for (const std::string& path : paths) {
        const std::string name = fs::path(path).filename().string();
        for (const Road road : kRoads) {
            SCOPED_TRACE(name + ", " + RoadName(road));
            EXPECT_EQ(ReadBy(road, path).error, kFitsOpenError);
        }
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadByBands(path).error, "refused");
        EXPECT_EQ(InfoError(path), kFitsOpenError);
        EXPECT_EQ(CountFitsFrames(path), 0);
    }
}

// A 32 × 24 frame of 16-bit integers without offset (negative values are cut
// to 0) written whole, then cut short to 100 bytes of data once the reader had
// opened it: cfitsio's read past the end fails, and the conversion of the
// words in the buffer (a complete frame's samples of 65535, negative as 16-bit
// integers) then reports values cut. Each road of the reader gives the read
// error, and the reader opens the file anew for the next frame.
TEST(FitsFrameRoadsTest, AFileCutAfterTheReaderOpenedItGivesTheReadError) {
    TempFolder folder;
    const std::string path = folder.File("kurz.fits");
    const std::string complete = damaged::Path("fits_series_frame_a_32x24_complete.fits");
    for (const Road road : {Road::kRecords, Road::kKeptSamples, Road::kPlane, Road::kSeries}) {
        SCOPED_TRACE(RoadName(road));
        fs::copy_file(complete, path, fs::copy_options::overwrite_existing);
        FitsReader fits;
        ASSERT_EQ(fits.Open(path), 1);
        fs::resize_file(path, 2880 + 100);
        ImageFileIter reader(nullptr, nullptr);
        reader.keepSamples = road == Road::kKeptSamples || road == Road::kPlane;
        reader.samplesAsPlane = road == Road::kPlane;
        reader.recycleBuffers = true;
        reader.spareSamples.assign(32 * 24, uint16_t(65535));
        EXPECT_FALSE(fits.ReadFrame(0, reader));
        EXPECT_STREQ(reader.ErrorText(), kFitsReadError);
        EXPECT_FALSE(fits.IsOpen());
    }
    // The band reader, opened before the cut.
    fs::copy_file(complete, path, fs::copy_options::overwrite_existing);
    FitsBandReader bands;
    ASSERT_TRUE(bands.Open(path, 0));
    fs::resize_file(path, 2880 + 100);
    std::vector<uint16_t> rows(32 * 24, uint16_t(65535));
    EXPECT_FALSE(bands.ReadRows(0, 24, rows.data()));
}

// Writes w × h signed 16-bit values, the image compressed by cfitsio's method
// `method` in tiles of `tileW` × `tileH` (0: plain).
void WriteSigned(const std::string& path, int32_t w, int32_t h, const std::vector<int16_t>& values,
                 int method, long tileW = 16, long tileH = 12) {
    fitsfile* f = nullptr;
    int s = 0;
    const std::string name = "!" + path;
    ASSERT_EQ(fits_create_file(&f, name.c_str(), &s), 0);
    if (method != 0) {
        fits_set_compression_type(f, method, &s);
        long tile[2] = {tileW, tileH};
        fits_set_tile_dim(f, 2, tile, &s);
        if (method == HCOMPRESS_1) fits_set_hcomp_scale(f, 0.0f, &s);
    }
    long axes[2] = {w, h};
    fits_create_img(f, SHORT_IMG, 2, axes, &s);
    fits_write_img(f, TSHORT, 1, LONGLONG(w) * h, const_cast<int16_t*>(values.data()), &s);
    fits_close_file(f, &s);
    ASSERT_EQ(s, 0);
}

// The values of a file's image, read as integers (nothing is cut).
std::vector<int16_t> SignedValues(const std::string& path, int32_t& w, int32_t& h) {
    fitsfile* f = nullptr;
    int s = 0;
    fits_open_image(&f, path.c_str(), READONLY, &s);
    int bitpix = 0, naxis = 0;
    long axes[2] = {0, 0};
    fits_get_img_param(f, 2, &bitpix, &naxis, axes, &s);
    w = int32_t(axes[0]);
    h = int32_t(axes[1]);
    std::vector<int32_t> wide(size_t(w) * size_t(h));
    int anynul = 0;
    fits_read_img(f, TINT, 1, LONGLONG(wide.size()), nullptr, wide.data(), &anynul, &s);
    fits_close_file(f, &s);
    EXPECT_EQ(s, 0);
    return std::vector<int16_t>(wide.begin(), wide.end());
}

void ExpectSameRead(const Read& compressed, const Read& plain) {
    EXPECT_EQ(compressed.error, plain.error);
    EXPECT_EQ(compressed.note, plain.note);
    ASSERT_EQ(compressed.width, plain.width);
    ASSERT_EQ(compressed.height, plain.height);
    ASSERT_EQ(compressed.samples.size(), plain.samples.size());
    size_t differ = 0;
    for (size_t i = 0; i < plain.samples.size(); ++i)
        differ += compressed.samples[i] != plain.samples[i];
    EXPECT_EQ(differ, 0u);
}

// Frames whose first tile holds a negative value, which is cut to 0: cfitsio
// stops decoding at that tile, the other three quarters of the picture came
// out as zeros or as what the memory held, or (GZIP_2 tiles of a row) reports
// a failure. Each method, and the fuzzers' RICE files, read on every road as
// the plain file of the same values reads.
TEST(FitsFrameRoadsTest, ACompressedFrameWithAValueCutReadsAsItsPlainFile) {
    TempFolder folder;
    const std::string plain = folder.File("flach.fits");
    std::vector<int16_t> values(32 * 24);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 32; ++x)
            values[size_t(y * 32 + x)] = int16_t(1000 + 37 * x + 101 * y);
    values[3 * 32 + 2] = -500;
    struct Case {
        std::string name;
        std::string path;
    };
    std::vector<Case> cases;
    for (const auto& [method, name] :
         {std::pair{RICE_1, "rice"}, std::pair{GZIP_1, "gzip1"}, std::pair{GZIP_2, "gzip2"},
          std::pair{HCOMPRESS_1, "hcompress"}}) {
        const std::string path = folder.File(std::string(name) + ".fits");
        WriteSigned(path, 32, 24, values, method);
        cases.push_back({name, path});
    }
    for (const char* name : {"fits_rice_first_tile_negative_value_other_tiles_never_read.fits",
                             "fits_rice_256x192_first_tile_negative_value_garbage_tiles.fits"})
        cases.push_back({name, damaged::Path(name)});
    // One row in GZIP_2 tiles of 9 × 1, whose last tile with its negative
    // value cfitsio reports as OVERFLOW_ERR rather than as values cut.
    {
        std::vector<int16_t> row(24, 17219);
        row[7] = 5;
        row[10] = 17251;
        row[16] = 14895;
        row[17] = 12099;
        row[20] = -29117; // in the third tile
        const std::string path = folder.File("gzip2_row.fits");
        WriteSigned(path, 24, 1, row, GZIP_2, 9, 1);
        cases.push_back({"gzip2, one row in tiles of 9", path});
    }
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        const std::vector<int16_t> held = SignedValues(c.path, w, h);
        WriteSigned(plain, w, h, held, 0);
        for (const Road road : kRoads) {
            SCOPED_TRACE(c.name + ", " + RoadName(road));
            const Read fromPlain = ReadBy(road, plain);
            ASSERT_EQ(fromPlain.error, "");
            // The plain file: negative values 0, the others as they are.
            for (size_t i = 0; i < held.size(); ++i)
                ASSERT_EQ(fromPlain.samples[i], held[i] < 0 ? 0 : held[i]) << i;
            ExpectSameRead(ReadBy(road, c.path), fromPlain);
        }
        SCOPED_TRACE(c.name + ", bands");
        const Read bandsPlain = ReadByBands(plain);
        ASSERT_EQ(bandsPlain.error, "");
        ExpectSameRead(ReadByBands(c.path), bandsPlain);
        EXPECT_EQ(InfoError(c.path), "");
    }
}

// The file of the fuzzers: an 8 × 8 picture in 5760 bytes, then an extension of
// 16384 × 16384 zeros (512 MiB) in the rest of its 510 KB. The picture and its
// information are read from its first unit alone; the extension's frame is
// refused with its message, since it unpacks beyond the bound.
TEST(FitsFrameRoadsTest, AGzippedFileIsUnpackedOnlyUpToTheFrameAskedFor) {
    const std::string path =
        damaged::Path("fits_gzip_510kb_extension_512mib_unpacked_in_memory.fits");
    {
        int64_t dataBytes = 0;
        int status = 0;
        FitsUnpacking first;
        first.images = 1;
        fitsfile* f = OpenFitsChecked(path, dataBytes, status, &first);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(dataBytes, 2 * 2880);
        EXPECT_TRUE(first.leftOut);
        CloseFitsChecked(f);
    }
    for (const Road road : kRoads) {
        SCOPED_TRACE(RoadName(road));
        const Read picture = ReadBy(road, path);
        ASSERT_EQ(picture.error, "");
        EXPECT_EQ(picture.width, 8);
        EXPECT_EQ(picture.height, 8);
    }
    const Read bands = ReadByBands(path);
    EXPECT_EQ(bands.error, "");
    EXPECT_EQ(bands.width, 8);
    EXPECT_EQ(InfoError(path), "");
    // Counting the frames unpacks up to the bound: the extension lies beyond.
    EXPECT_EQ(CountFitsFrames(path), 1);
    ImageFileIter reader(nullptr, nullptr);
    EXPECT_FALSE(reader.Load(path.c_str(), 1, true, 1));
    EXPECT_STREQ(reader.ErrorText(), kFitsPackedTooLargeError);
}

// The samples of a gzipped file of two units read as those of the plain file,
// the second frame as well, after the first was read from the part unpacked
// for it.
TEST(FitsFrameRoadsTest, TheFramesOfAGzippedFileReadAsThoseOfThePlainFile) {
    TempFolder folder;
    const std::string plain = folder.File("zwei.fits");
    fitsfile* f = nullptr;
    int s = 0;
    ASSERT_EQ(fits_create_file(&f, ("!" + plain).c_str(), &s), 0);
    for (int32_t unit = 0; unit < 2; ++unit) {
        long axes[2] = {12 + unit * 4, 10};
        std::vector<uint16_t> v(size_t(axes[0] * axes[1]));
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = uint16_t(1000 * (unit + 1) + i);
        fits_create_img(f, USHORT_IMG, 2, axes, &s);
        fits_write_img(f, TUSHORT, 1, LONGLONG(v.size()), v.data(), &s);
    }
    fits_close_file(f, &s);
    ASSERT_EQ(s, 0);
    const std::string packed = folder.File("zwei.fits.gz");
    {
        std::ifstream in(plain, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        gzFile out = gzopen(packed.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        gzwrite(out, bytes.data(), unsigned(bytes.size()));
        gzclose(out);
    }
    EXPECT_EQ(CountFitsFrames(packed), 2);
    ImageFileIter fromPacked(nullptr, nullptr), fromPlain(nullptr, nullptr);
    for (int32_t frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Arry a, b;
        ASSERT_TRUE(fromPacked.Load(packed.c_str(), frame, true, 1)) << fromPacked.ErrorText();
        ASSERT_TRUE(fromPacked.ReadArray(a));
        ASSERT_TRUE(fromPlain.Load(plain.c_str(), frame, true, 1));
        ASSERT_TRUE(fromPlain.ReadArray(b));
        Read x, y;
        TakePixels(a, x);
        TakePixels(b, y);
        ExpectSameRead(x, y);
        EXPECT_EQ(x.width, 12 + frame * 4);
        EXPECT_EQ(x.samples[0], 1000 * (frame + 1)) << y.samples[0];
    }
}

// A grey frame's file written card by card: SIMPLE, the sample type and the
// axes, the cards given, END, then the stored integers (big-endian 16-bit or
// bytes), each part padded to whole blocks.
void WriteCards(const std::string& path, int32_t bitpix, int32_t w, int32_t h,
                const std::vector<std::string>& cards, const std::vector<int32_t>& stored) {
    const auto card = [](const std::string& name, const std::string& value) {
        std::string c = name;
        c.resize(8, ' ');
        c += "= ";
        c += std::string(value.front() == '\'' ? 0
                                               : std::max<size_t>(20, value.size()) - value.size(),
                         ' ') +
             value;
        return c;
    };
    std::vector<std::string> all = {card("SIMPLE", "T"), card("BITPIX", std::to_string(bitpix)),
                                    card("NAXIS", "2"), card("NAXIS1", std::to_string(w)),
                                    card("NAXIS2", std::to_string(h))};
    all.insert(all.end(), cards.begin(), cards.end());
    all.push_back("END");
    std::string bytes;
    for (std::string c : all) {
        c.resize(80, ' ');
        bytes += c;
    }
    bytes.resize((bytes.size() + 2879) / 2880 * 2880, ' ');
    for (const int32_t v : stored) {
        if (bitpix == 16) bytes += char((v >> 8) & 0xff);
        bytes += char(v & 0xff);
    }
    bytes.resize((bytes.size() + 2879) / 2880 * 2880, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
}

// The file gzipped as it is (`level` 0: deflate's stored blocks, which keep
// the bytes where they stand, 15 bytes on).
void Gzip(const std::string& from, const std::string& to, int level) {
    std::ifstream in(from, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    gzFile out = gzopen(to.c_str(), ("wb" + std::to_string(level)).c_str());
    ASSERT_NE(out, nullptr);
    gzwrite(out, bytes.data(), unsigned(bytes.size()));
    gzclose(out);
}

// The list of `first` then `second` as a stack reads it on a grid of w × h: the
// second frame's values, bottom row first, as samples ("" or the failure).
Read ReadSecondOfAList(const std::string& first, const std::string& second, int32_t w, int32_t h) {
    Read out;
    ImageList list;
    const std::string paths[] = {first, second};
    for (uint32_t k = 0; k < 2; ++k) {
        list.SetEntry(k, paths[k].c_str());
        list.Entry(k)->Reset();
        list.Entry(k)->position = int32_t(k);
        list.Entry(k)->SetMarked(true);
    }
    list.master = -1;
    list.active = true;
    ImageSettings settings;
    InitImageSettings(settings);
    ImageListFrameSource source(list, &settings, w, h, false);
    std::vector<float> rows(size_t(w) * size_t(h) * size_t(source.Channels()));
    if (source.Frames() != 2 || !source.ReadRows(1, 0, h, rows.data())) {
        out.error = "read failed";
        return out;
    }
    out.width = w;
    out.height = h;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        out.samples.push_back(uint16_t(rows[i * size_t(source.Channels())]));
    return out;
}

// `first` then `second` converted to FITS files (no correction) by a queue of
// one thread, which looks with the first frame whether the series may go by
// bands: the second frame read back.
Read ConvertSecond(const std::string& first, const std::string& second, const fs::path& out) {
    Read read;
    CorrIterCopy corr;
    corr.SetMode(0);
    FrameConversionSetup setup;
    setup.type = kExportFits;
    setup.greyOrColourWord = 1;
    setup.correction = &corr;
    InitImageSettings(setup.settings);
    std::vector<StackFrame> frames(2);
    frames[0].path = first;
    frames[1].path = second;
    fs::create_directories(out);
    ConversionQueue queue(setup, frames, (out / "x.fit").string(), 1);
    for (size_t k = 0; k < queue.Count(); ++k) {
        const FrameOutcome* outcome = nullptr;
        while (!outcome)
            outcome = queue.Wait(k, 100);
        if (outcome->kind != FrameOutcome::kWritten) {
            read.error = outcome->text;
            return read;
        }
        EXPECT_EQ(PlaceConvertedFrame(*outcome), nullptr);
        queue.Release(k);
    }
    const std::string written = ConvertedFrameNames((out / "x.fit").string(), frames)[1];
    ImageFileIter reader(nullptr, nullptr);
    Arry image;
    if (!reader.Load(written.c_str(), 0, true, 1) || !reader.ReadArray(image)) {
        read.error = reader.ErrorText();
        return read;
    }
    TakePixels(image, read);
    return read;
}

void ExpectSamples(const Read& read, const std::vector<uint16_t>& expected) {
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.samples.size(), expected.size());
    size_t differ = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        differ += read.samples[i] != expected[i];
    EXPECT_EQ(differ, 0u) << "first: " << read.samples[0] << " for " << expected[0];
}

// Frames of 8 × 6 samples whose header gives the scaling in forms cfitsio
// reads its own way (a key twice: the last counts; a number in quotes and a
// key in lower case: not taken), with BLANK (undefined: 0) and with a
// fractional BSCALE (rounded), 8-bit ones too, and a gzipped frame whose
// packed bytes show "XTENSION" where its image unit begins: each gives the same
// samples on every road that reads it, alone, gzipped, as the second frame of
// a stacked list and of a conversion, whose first frame is a plain one of the
// same size.
TEST(FitsFrameRoadsTest, EveryRoadTakesTheSamplesByTheKeysAsCfitsioReadsThem) {
    constexpr int32_t kW = 8, kH = 6;
    std::vector<int32_t> ramp(kW * kH);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int32_t(i) * 701 - 3000;
    std::vector<int32_t> withBlank = ramp;
    withBlank[5] = 11;
    std::vector<int32_t> bytes(kW * kH);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = int32_t(i) * 5;
    bytes[3] = 7;
    const auto words = [](const std::vector<int32_t>& stored, auto rule) {
        std::vector<uint16_t> out;
        for (const int32_t v : stored)
            out.push_back(uint16_t(std::clamp<double>(rule(v), 0.0, 65535.0)));
        return out;
    };
    const auto as = [](int32_t v) { return double(v); };
    struct Case {
        const char* name;
        int32_t bitpix;
        std::vector<std::string> cards;
        std::vector<int32_t> stored;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {"BZERO 32768",
         16,
         {"BZERO   =                32768"},
         ramp,
         words(ramp, [](int32_t v) { return v + 32768.0; })},
        {"BZERO twice, 0 then 32768",
         16,
         {"BZERO   =                    0", "BZERO   =                32768"},
         ramp,
         words(ramp, [](int32_t v) { return v + 32768.0; })},
        {"BZERO quoted", 16, {"BZERO   =              '32768'"}, ramp, words(ramp, as)},
        {"bzero in lower case", 16, {"bzero   =                32768"}, ramp, words(ramp, as)},
        {"BSCALE twice, 1 then 2",
         16,
         {"BSCALE  =                    1", "BSCALE  =                    2"},
         ramp,
         words(ramp, [](int32_t v) { return 2.0 * v; })},
        {"BLANK 11",
         16,
         {"BLANK   =                   11"},
         withBlank,
         words(withBlank, [](int32_t v) { return v == 11 ? 0.0 : v; })},
        {"BSCALE 0.5",
         16,
         {"BSCALE  =                  0.5"},
         ramp,
         words(ramp, [](int32_t v) { return double(std::lround(v * 0.5)); })},
        {"8 bits, BZERO 100 and BLANK 7",
         8,
         {"BZERO   =                  100", "BLANK   =                    7"},
         bytes,
         words(bytes, [](int32_t v) { return v == 7 ? 0.0 : v + 100.0; })},
    };
    TempFolder folder;
    const std::string first = folder.File("erstes.fits");
    std::vector<int32_t> plain(kW * kH);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = int32_t(i) * 97 - 1000;
    WriteCards(first, 16, kW, kH, {"BZERO   =                32768"}, plain);
    const auto everyRoad = [&](const std::string& name, const std::string& path,
                               const std::vector<uint16_t>& expected) {
        for (const Road road : kRoads) {
            SCOPED_TRACE(name + ", " + RoadName(road));
            ExpectSamples(ReadBy(road, path), expected);
        }
        SCOPED_TRACE(name);
        {
            SCOPED_TRACE("bands");
            ExpectSamples(ReadByBands(path), expected);
        }
        {
            SCOPED_TRACE("stacked list");
            ExpectSamples(ReadSecondOfAList(first, path, kW, kH), expected);
        }
        {
            SCOPED_TRACE("conversion");
            ExpectSamples(ConvertSecond(first, path, folder.File("konvertiert_" + name)), expected);
        }
        EXPECT_EQ(InfoError(path), "");
    };
    for (const Case& c : cases) {
        const std::string path = folder.File("bild.fits");
        WriteCards(path, c.bitpix, kW, kH, c.cards, c.stored);
        everyRoad(c.name, path, c.expected);
        const std::string packed = folder.File("bild.fits.gz");
        Gzip(path, packed, 6);
        everyRoad(std::string(c.name) + ", gzipped", packed, c.expected);
    }
    // A primary unit of one axis (no frame) whose 2880 bytes of data end in
    // "XTENSION" 15 bytes before the image unit: gzipped in deflate's stored
    // blocks, the file shows that word where the image unit begins.
    const std::string image = folder.File("bild.fits");
    WriteCards(image, 16, kW, kH, {"BZERO   =                32768"}, ramp);
    std::string unit;
    {
        std::ifstream in(image, std::ios::binary);
        unit.assign((std::istreambuf_iterator<char>(in)), {});
    }
    // The image's cards moved into an extension's header.
    unit.replace(0, 80, std::string("XTENSION= 'IMAGE   '").append(60, ' '));
    unit.insert(5 * 80, std::string("PCOUNT  =                    0").append(50, ' ') +
                            std::string("GCOUNT  =                    1").append(50, ' '));
    unit.erase(2880, 160);
    std::string primary;
    for (std::string c : {"SIMPLE  =                    T", "BITPIX  =                    8",
                          "NAXIS   =                    1", "NAXIS1  =                 2880",
                          "EXTEND  =                    T", "END"}) {
        c.resize(80, ' ');
        primary += c;
    }
    primary.resize(2880, ' ');
    primary += std::string(2880, '\0');
    primary.replace(5760 - 15, 8, "XTENSION");
    const std::string twoUnits = folder.File("zwei.fits");
    std::ofstream(twoUnits, std::ios::binary) << primary << unit;
    const std::string packed = folder.File("gepackt.fits");
    Gzip(twoUnits, packed, 0);
    {
        std::ifstream in(packed, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(bytes.size(), 5768u);
        ASSERT_EQ(bytes.substr(5760, 8), "XTENSION");
    }
    everyRoad("gzipped, XTENSION where the unit begins", packed,
              words(ramp, [](int32_t v) { return v + 32768.0; }));
}

std::string BytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The bytes unpacked from a gzipped file.
std::string Gunzip(const std::string& path) {
    gzFile in = gzopen(path.c_str(), "rb");
    std::string bytes;
    char part[8192];
    for (int n = 0; in && (n = gzread(in, part, sizeof part)) > 0;)
        bytes.append(part, size_t(n));
    if (in) gzclose(in);
    return bytes;
}

// A file and its twin: `plain` as it is and gzipped, or gzipped as it is and
// unpacked; (name, path) pairs.
std::vector<std::pair<std::string, std::string>>
Twins(const TempFolder& folder, const std::string& name, const std::string& path) {
    const bool packed = BytesOf(path).starts_with("\x1f\x8b");
    const std::string twin = folder.File(name + (packed ? ".fits" : ".fits.gz"));
    if (packed)
        std::ofstream(twin, std::ios::binary) << Gunzip(path);
    else
        Gzip(path, twin, 6);
    return {{name + (packed ? ", gzipped" : ""), path},
            {name + (packed ? ", unpacked" : ", gzipped"), twin}};
}

// Every road's answer to a file: the frame read alone, counted, read again, in
// bands, as the second frame of a stacked list and of a conversion (behind a
// plain frame of w × h), and its information. `expected`: the samples of its
// frame, or none when the reader's error is the answer on each.
void ExpectOnEveryRoad(const TempFolder& folder, const std::string& name, const std::string& path,
                       int32_t w, int32_t h, const std::vector<uint16_t>* expected) {
    const std::string first = folder.File("erstes_" + std::to_string(w) + ".fits");
    WriteCards(first, 16, w, h, {"BZERO   =                32768"},
               std::vector<int32_t>(size_t(w) * size_t(h), 1000));
    const auto check = [&](const Read& read) {
        if (expected) {
            ExpectSamples(read, *expected);
            EXPECT_EQ(read.width, w);
            EXPECT_EQ(read.height, h);
        } else {
            EXPECT_NE(read.error, "");
        }
    };
    // The frame read first, then counted (which unpacks a gzipped file
    // further), then read again on every road.
    for (const Road road : {Road::kRecords}) {
        SCOPED_TRACE(name + ", first read, " + RoadName(road));
        const Read read = ReadBy(road, path);
        check(read);
        if (!expected) {
            EXPECT_EQ(read.error, kFitsOpenError);
        }
    }
    SCOPED_TRACE(name);
    EXPECT_EQ(CountFitsFrames(path), expected ? 1 : 0);
    for (const Road road : kRoads) {
        SCOPED_TRACE(RoadName(road));
        const Read read = ReadBy(road, path);
        check(read);
        if (!expected) {
            EXPECT_EQ(read.error, kFitsOpenError);
        }
    }
    {
        SCOPED_TRACE("bands");
        check(ReadByBands(path));
    }
    {
        SCOPED_TRACE("stacked list");
        check(ReadSecondOfAList(first, path, w, h));
    }
    {
        SCOPED_TRACE("conversion");
        check(ConvertSecond(first, path, folder.File("konvertiert_" + std::to_string(w))));
        fs::remove_all(folder.File("konvertiert_" + std::to_string(w)));
    }
    EXPECT_EQ(InfoError(path), expected ? "" : kFitsOpenError);
}

// A binary table's header behind an empty primary unit whose column name is
// `column`, by default 70 characters without quotes, which cfitsio copies into
// its field of 70 bytes (the program aborted): `end` stands where the
// header's END would.
std::string TableWithoutEnd(const std::string& end,
                            const std::string& column = std::string(70, 'A')) {
    std::string header;
    for (std::string c : {"XTENSION= 'BINTABLE'", "BITPIX  =                    8",
                          "NAXIS   =                    2", "NAXIS1  =                    4",
                          "NAXIS2  =                    1", "PCOUNT  =                    0",
                          "GCOUNT  =                    1", "TFIELDS =                    1",
                          "TFORM1  = '1J      '"}) {
        c.resize(80, ' ');
        header += c;
    }
    header += "TTYPE1  = " + column;
    header.resize(header.size() + (80 - header.size() % 80) % 80, ' ');
    header += end;
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    std::string primary;
    for (std::string c :
         {"SIMPLE  =                    T", "BITPIX  =                    8",
          "NAXIS   =                    0", "EXTEND  =                    T", "END"}) {
        c.resize(80, ' ');
        primary += c;
    }
    primary.resize(2880, ' ');
    return primary + header;
}

} // namespace

// Headers cfitsio parses to a column name it cannot hold, where the walk of the
// headers found no END: a table header without one (the file ends, within a
// block and at a block's end), with its END off the cards' grid, with END in
// lower case (which cfitsio reads past, into the next block's cards), and
// with END followed by NUL bytes (which cfitsio takes for END); a table
// cfitsio cannot take behind a sound image (gzipped, a walk that stopped at
// the image let the image open until the frames were counted); and an image
// whose samples lie behind parameters (PCOUNT 10), which cfitsio reads behind
// them and a reader of the bytes from the data's start. Each is refused with
// the reader's error on every road, in every order, plain and gzipped alike.
TEST(FitsFrameRoadsTest, AFileCfitsioCannotTakeIsRefusedOnEveryRoadPlainAndGzipped) {
    TempFolder folder;
    std::vector<std::pair<std::string, std::string>> files;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        const std::string path = folder.File(name + ".fits");
        std::ofstream(path, std::ios::binary) << bytes;
        files.emplace_back(name, path);
    };
    const std::string withoutEnd = TableWithoutEnd("");
    write("ohne END", withoutEnd);
    write("ohne END, im Block abgeschnitten", withoutEnd.substr(0, 2880 + 800));
    write("END neben dem Raster", TableWithoutEnd("    END"));
    {
        // A sound column name before "end", the long one in the next block.
        std::string next = "TTYPE1  = " + std::string(70, 'A');
        next += std::string("END").append(77, ' ');
        next.resize(2880, ' ');
        write("END in Kleinbuchstaben", TableWithoutEnd("end", "'A'") + next);
    }
    write("END mit NUL", TableWithoutEnd(std::string("END") + std::string(77, '\0')));
    for (const char* name :
         {"fits_table_header_without_end_ttype_70_chars_strcpy_abort.fits",
          "fits_table_end_card_nul_padded_ttype_70_chars_strcpy_abort.fits",
          "fits_gzip_damaged_table_after_image_opens_or_refused_by_read_order.fits",
          "fits_image_extension_pcount_10_band_reader_and_window_differ.fits"})
        files.emplace_back(name, damaged::Path(name));
    for (const auto& [name, path] : files)
        for (const auto& [twinName, twin] : Twins(folder, name, path))
            ExpectOnEveryRoad(folder, twinName, twin, 8, 4, nullptr);
}

// Images cfitsio reads that the walk of the headers took for something else:
// in an extension of a kind cfitsio reads as an image ('IUEIMAGE', 'image'),
// whose gzipped copy read as zeros; with END followed by NUL bytes, whose
// gzipped copy was refused; with a card ZIMAGE = T, which means something only
// in a binary table and refused the plain file. Each reads the samples of its
// plain twin on every road, plain and gzipped alike.
TEST(FitsFrameRoadsTest, AnImageCfitsioReadsGivesItsSamplesOnEveryRoadPlainAndGzipped) {
    TempFolder folder;
    struct Case {
        std::string name;
        std::string path;
    };
    std::vector<Case> cases;
    for (const char* name : {"fits_gzip_iueimage_extension_image_read_as_zeros.fits",
                             "fits_gzip_iueimage_companion_plain_reads_ramp.fits",
                             "fits_gzip_end_card_nul_padded_refused_plain_opens.fits",
                             "fits_plain_image_with_zimage_t_card_refused.fits"})
        cases.push_back({name, damaged::Path(name)});
    // The ramp of the IUEIMAGE file, its extension named in lower case.
    {
        std::string bytes =
            BytesOf(damaged::Path("fits_gzip_iueimage_companion_plain_reads_ramp.fits"));
        const size_t at = bytes.find("'IUEIMAGE'");
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, 10, "'image   '");
        const std::string path = folder.File("kleinbuchstaben.fits");
        std::ofstream(path, std::ios::binary) << bytes;
        cases.push_back({"XTENSION 'image'", path});
    }
    for (const Case& c : cases) {
        const auto twins = Twins(folder, c.name, c.path);
        // The samples as cfitsio reads the plain twin.
        const std::string& plain =
            BytesOf(twins[0].second).starts_with("\x1f\x8b") ? twins[1].second : twins[0].second;
        fitsfile* f = nullptr;
        int s = 0, hdus = 0, bitpix = 0, naxis = 0, anynul = 0;
        long axes[2] = {0, 0};
        ASSERT_EQ(fits_open_diskfile(&f, plain.c_str(), READONLY, &s), 0) << c.name;
        fits_get_num_hdus(f, &hdus, &s);
        fits_movabs_hdu(f, hdus, nullptr, &s);
        fits_get_img_param(f, 2, &bitpix, &naxis, axes, &s);
        std::vector<uint16_t> expected(size_t(axes[0] * axes[1]));
        fits_read_img(f, TUSHORT, 1, LONGLONG(expected.size()), nullptr, expected.data(), &anynul,
                      &s);
        fits_close_file(f, &s);
        ASSERT_EQ(s, 0) << c.name;
        // A ramp, not zeros or one value.
        ASSERT_NE(expected.front(), expected.back()) << c.name;
        for (const auto& [name, path] : twins)
            ExpectOnEveryRoad(folder, name, path, int32_t(axes[0]), int32_t(axes[1]), &expected);
    }
}

// The part of a gzipped file unpacked last serves the next reads of that file:
// the file written anew under its name, of the same size and at once, is read
// with its new samples on every road; so is one that ends in a gzip member
// packing nothing (as blocked gzip writers and `cat a.gz b.gz` leave one),
// rewritten in place with other samples of the same packed size and given back
// its time, as copies and archives do, so that its size, time and last bytes
// are those of the file read before.
TEST(FitsFrameRoadsTest, AGzippedFileWrittenAnewReadsItsNewSamples) {
    constexpr int32_t kW = 8, kH = 6;
    TempFolder folder;
    const std::string plain = folder.File("bild.fits");
    const std::string stored = folder.File("gespeichert.gz");
    const std::string empty = folder.File("leer.gz");
    const std::string packed = folder.File("bild.fits.gz");
    gzFile nothing = gzopen(empty.c_str(), "wb");
    ASSERT_NE(nothing, nullptr);
    gzclose(nothing);
    for (const bool inPlace : {false, true}) {
        struct stat first {};
        for (const int32_t base : {1000, 2000, 3000}) {
            SCOPED_TRACE(std::to_string(base) + (inPlace ? ", in place" : ""));
            std::vector<int32_t> values(kW * kH);
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = base + int32_t(i);
            WriteCards(plain, 16, kW, kH, {}, values);
            if (!inPlace) {
                Gzip(plain, packed, 6);
            } else {
                // Deflate's stored blocks: the same packed size for any samples.
                Gzip(plain, stored, 0);
                std::ofstream(packed, std::ios::binary) << BytesOf(stored) << BytesOf(empty);
                if (base == 1000) {
                    ASSERT_EQ(::stat(packed.c_str(), &first), 0);
                } else {
                    const struct timespec times[2] = {first.st_atim, first.st_mtim};
                    ASSERT_EQ(::utimensat(AT_FDCWD, packed.c_str(), times, 0), 0);
                    struct stat now {};
                    ASSERT_EQ(::stat(packed.c_str(), &now), 0);
                    ASSERT_EQ(now.st_ino, first.st_ino);
                    ASSERT_EQ(now.st_size, first.st_size);
                    ASSERT_EQ(now.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
                }
            }
            const std::vector<uint16_t> expected(values.begin(), values.end());
            for (const Road road : kRoads) {
                SCOPED_TRACE(RoadName(road));
                ExpectSamples(ReadBy(road, packed), expected);
            }
            ExpectSamples(ReadByBands(packed), expected);
        }
    }
}

// The file's bytes with the stored length of one RICE tile (`row`) cut to two
// bytes: a tile whose decoding would run past its data.
std::string WithTileCut(const TempFolder& folder, const std::string& path, long row) {
    const std::string copy = folder.File("geschnitten.fits");
    std::ofstream(copy, std::ios::binary) << BytesOf(path);
    fitsfile* f = nullptr;
    int s = 0, column = 0, hdu = 0;
    fits_open_diskfile(&f, copy.c_str(), READWRITE, &s);
    fits_movabs_hdu(f, 2, &hdu, &s);
    fits_get_colnum(f, CASEINSEN, const_cast<char*>("COMPRESSED_DATA"), &column, &s);
    LONGLONG length = 0, offset = 0;
    fits_read_descriptll(f, column, row, &length, &offset, &s);
    fits_write_descript(f, column, row, 2, offset, &s);
    fits_close_file(f, &s);
    EXPECT_EQ(s, 0);
    return BytesOf(copy);
}

// RICE frames in tiles of whole rows (one row and five rows a tile) are read
// by the band reader with each tile decoded once, as every road reads them;
// the frame rewritten in place with one tile cut short and given back its
// size and time, as copies and archives do, is refused on every road with the
// message it has when read first, and its sound bytes written back read again:
// the verdict of the tile check kept for a file is never that of other bytes,
// and the file opened again unchanged is not decoded again for its check.
TEST(FitsFrameRoadsTest, ARiceFrameIsDecodedOnceAndADamagedTileRefusedOnEveryRoad) {
    constexpr int32_t kW = 32, kH = 24;
    TempFolder folder;
    std::vector<int16_t> values(size_t(kW) * kH);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int16_t(int32_t(i * 37 % 3001) - 100);
    std::vector<uint16_t> expected;
    for (const int16_t v : values)
        expected.push_back(uint16_t(std::max<int16_t>(v, 0)));
    const std::string path = folder.File("reis.fits");
    for (const long tileRows : {1L, 5L}) {
        SCOPED_TRACE(tileRows);
        WriteSigned(path, kW, kH, values, RICE_1, kW, tileRows);
        const long tiles = (kH + tileRows - 1) / tileRows;
        const std::string sound = BytesOf(path);
        const std::string damaged = WithTileCut(folder, path, tiles / 2 + 1);
        ASSERT_EQ(damaged.size(), sound.size());
        struct stat first {};
        ASSERT_EQ(::stat(path.c_str(), &first), 0);
        for (const bool cut : {false, true, false}) {
            SCOPED_TRACE(cut ? "cut" : "sound");
            std::ofstream(path, std::ios::binary | std::ios::in) << (cut ? damaged : sound);
            const struct timespec times[2] = {first.st_atim, first.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            for (const Road road : kRoads) {
                SCOPED_TRACE(RoadName(road));
                const Read read = ReadBy(road, path);
                if (cut)
                    EXPECT_EQ(read.error, damaged::kFitsOpenMessage);
                else
                    ExpectSamples(read, expected);
            }
            // Opened again, unchanged, the file is not decoded for its check.
            int64_t before = CompressedTilesCheckedForTesting();
            {
                FitsReader again;
                EXPECT_EQ(again.Open(path, 0), cut ? 0 : 1);
            }
            EXPECT_EQ(CompressedTilesCheckedForTesting() - before, 0);
            before = CompressedTilesCheckedForTesting();
            FitsBandReader bands;
            ASSERT_TRUE(bands.Open(path, 0));
            std::vector<uint16_t> rows(expected.size());
            EXPECT_EQ(bands.ReadRows(0, kH, rows.data()), !cut);
            EXPECT_EQ(bands.TileDamaged(), cut);
            if (cut) continue;
            EXPECT_EQ(rows, expected);
            EXPECT_EQ(CompressedTilesCheckedForTesting() - before, tiles);
        }
    }
}
