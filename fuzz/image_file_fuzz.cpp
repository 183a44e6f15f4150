// Image files opened as the program opens them: the information request (the
// header and the file's description, as the file-information dialog asks for
// them), then the generic reader as the image window uses it, which finds the
// kind from the name and the first bytes, reads frame 0 and, for a file of
// several frames, the second one; and a FITS file as a stack reads its grey
// frames, in bands straight from the file; and the file as the image window
// opens a grey frame, read into the plane of samples it is held as. The input's
// first byte picks the name's extension, the rest is the file.
// A FITS frame read by the plane road must be the frame of the records road,
// a compressed frame of 8- or 16-bit integers the frame of an uncompressed
// copy of its data (cfitsio's own decompression), and a frame the band reader
// takes the same samples by its rows, alone and as the second frame of a
// stacked list whose first is a plain frame of its size: a difference stops
// the run.
#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "fuzz_file_p.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/fits_file.h"
#include "image/io/fits_open.h"
#include "image/io/image_file_iter.h"
#include "image/io/master_read.h"
#include "image/stack/combine/stack_list_source.h"
#include "image/stack/frames/fits_band_reader.h"
#include "image/stack/list/image_list.h"

#include <fitsio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

// Frame 0 by the records road, or by the plane road (the samples kept and held
// as a plane, expanded to records); false when the reader refuses it.
bool ReadFrame(const char* path, bool plane, Arry& image, std::string& note) {
    ImageFileIter reader(nullptr, nullptr);
    reader.keepSamples = reader.samplesAsPlane = plane;
    if (!reader.Load(path, 0, true, 1)) return false;
    note = reader.HasError() ? reader.ErrorText() : "";
    return reader.ReadArray(image);
}

bool SamePixels(const Arry& a, const Arry& b) {
    if (a.NumDims() != 2 || !a.SameShape(b)) return false;
    for (int32_t y = 0; y < a.DimSize(1); ++y)
        for (int32_t x = 0; x < a.DimSize(0); ++x)
            if (std::memcmp(PixelAt(a, x, y), PixelAt(b, x, y), sizeof(dRGB16)) != 0) return false;
    return true;
}

// Writes the image of the file's first readable unit, when it is a compressed
// image of 8- or 16-bit integers, uncompressed into `plain`, the only unit
// there; false otherwise.
bool UncompressedCopy(const char* path, const std::string& plain) {
    int64_t dataBytes = 0;
    int status = 0;
    fitsfile* f = OpenFitsChecked(path, dataBytes, status);
    if (!f) return false;
    bool written = false;
    int hdus = 0, s = 0;
    fits_get_num_hdus(f, &hdus, &s);
    for (int h = 1; h <= hdus && s == 0; ++h) {
        if (fits_movabs_hdu(f, h, nullptr, &s) != 0) break;
        FitsImageShape shape;
        if (!FitsImageReadable(f, dataBytes, shape)) continue;
        if (fits_is_compressed_image(f, &s) && (shape.bitpix == 8 || shape.bitpix == 16) &&
            shape.naxis == 2) {
            std::remove(plain.c_str());
            fitsfile* out = nullptr;
            int w = 0;
            if (fits_create_diskfile(&out, plain.c_str(), &w) == 0) {
                fits_img_decompress(f, out, &w);
                int c = 0;
                fits_close_file(out, &c);
                written = w == 0 && c == 0;
            }
        }
        break;
    }
    CloseFitsChecked(f);
    return written;
}

// The plane road against the records road, and a compressed frame against its
// uncompressed copy.
void CompareFitsRoads(const char* path) {
    Arry records, plane;
    std::string recordsNote, planeNote;
    const bool byRecords = ReadFrame(path, false, records, recordsNote);
    const bool byPlane = ReadFrame(path, true, plane, planeNote);
    if (byRecords != byPlane) std::abort();
    if (byRecords && (!SamePixels(records, plane) || recordsNote != planeNote)) std::abort();
    const std::string copy = std::string(path) + "_plain.fits";
    if (byRecords && UncompressedCopy(path, copy)) {
        Arry fromCopy;
        std::string copyNote;
        if (!ReadFrame(copy.c_str(), false, fromCopy, copyNote) || !SamePixels(records, fromCopy) ||
            copyNote != recordsNote)
            std::abort();
    }
    std::remove(copy.c_str());
}

// Whether `rows` (w × h samples, bottom row first) are the grey pixels of the
// records road.
bool SameAsPixels(const Arry& records, const float* rows, int32_t w, int32_t h) {
    if (records.NumDims() != 2 || records.DimSize(0) != w || records.DimSize(1) != h) return false;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const dRGB16* p = PixelAt(records, x, y);
            const float v = rows[size_t(y) * size_t(w) + size_t(x)];
            if (p->r != v || p->g != v || p->b != v) return false;
        }
    return true;
}

// The band road against the records road: the band reader's rows, and the
// frame's rows as a stacked list reads them when it stands second, behind a
// plain frame of its size (which the list compares with the records road).
void CompareBandRoad(const char* path) {
    FitsBandReader bands;
    if (!bands.Open(path, 0)) return;
    const int32_t w = bands.Width(), h = bands.Height();
    if (int64_t{w} * h > (int64_t{1} << 22)) return;
    Arry records;
    std::string note;
    if (!ReadFrame(path, false, records, note)) return;
    std::vector<uint16_t> samples(size_t(w) * size_t(h));
    if (!bands.ReadRows(0, h, samples.data())) return;
    const std::vector<float> rows(samples.begin(), samples.end());
    if (!SameAsPixels(records, rows.data(), w, h)) std::abort();
    bands.Close();
    const std::string companion = std::string(path) + "_first.fits";
    Arry plain;
    MakePixelArray(plain, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t v = uint16_t(x * 7 + y * 13);
            *PixelAt(plain, x, y) = MakeRGB16(v, v, v);
        }
    if (WriteFitsImage(companion, plain, false, kFitsGreyPlane, nullptr, FitsWriteOptions{}) ==
        nullptr) {
        ImageList list;
        const char* const frames[] = {companion.c_str(), path};
        for (uint32_t k = 0; k < 2; ++k) {
            list.SetEntry(k, frames[k]);
            list.Entry(k)->Reset();
            list.Entry(k)->position = int32_t(k);
            list.Entry(k)->SetMarked(true);
        }
        list.master = -1;
        list.active = true;
        ImageSettings settings;
        InitImageSettings(settings);
        ImageListFrameSource source(list, &settings, w, h, false);
        std::vector<float> second(size_t(w) * size_t(h) * size_t(source.Channels()));
        if (source.Frames() == 2 && source.Channels() == 1 &&
            source.ReadRows(1, 0, h, second.data()) && !SameAsPixels(records, second.data(), w, h))
            std::abort();
    }
    std::remove(companion.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kExtensions[] = {".fits", ".tif", ".avi", ".mlv", ".sif",
                                              ".txt",  ".jpg", ".png", ".dng", ".cr2",
                                              ".raw",  ".fit", ".bmp", ".xdf"};
    if (size < 1) return 0;
    const char* extension = kExtensions[data[0] % std::size(kExtensions)];
    const FuzzFile file(data + 1, size - 1, extension);
    {
        ImageFileIter reader(nullptr, nullptr);
        NewStr info;
        reader.infoText = &info;
        reader.OpenInfo(file.Path(), 0, 1);
    }
    if (extension[1] == 'f') {
        CompareFitsRoads(file.Path());
        CompareBandRoad(file.Path());
    }
    for (int32_t frame = 0; frame < 2; ++frame) {
        ImageFileIter reader(nullptr, nullptr);
        Arry image;
        if (!reader.Load(file.Path(), frame, true, 1) || !reader.ReadArray(image)) break;
    }
    {
        ImageFileIter reader(nullptr, nullptr);
        MasterImage plane;
        ReadMasterImage(reader, file.Path(), true, plane, nullptr);
    }
    return 0;
}
