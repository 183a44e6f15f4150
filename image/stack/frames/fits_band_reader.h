// Rows of a grey FITS frame read straight from its file a band at a time, so that
// a stack of large frames reads each frame's band without loading the frame:
// one image plane of 8- or 16-bit integers, in the file's row order (the pixel
// array's order: bottom row first). Frames written top row first, of more planes
// or of other sample types are refused; the caller reads them whole. The rows of
// a file whose bytes on disk are those cfitsio reads (neither gzipped nor
// compressed) are read as those bytes and turned into samples in one pass, the
// others through cfitsio; both take the words of the samples by the image
// reader's own rule (FitsWordRule), so that a frame gives the samples the image
// window shows.
#pragma once

#include "image/io/fits_open.h"

#include <cstdint>
#include <string>

class FitsBandReader {
public:
    // How the file keeps its samples: the rule of their words (bits a sample,
    // the scaling to values, the mark of undefined pixels) and the Bayer
    // pattern the image reader takes from the header (-1 none), by which it
    // may decode the frame into colours.
    struct Samples {
        FitsWordRule words;
        int32_t bayer = -1;
        bool operator==(const Samples&) const = default;
    };

    FitsBandReader() = default;
    ~FitsBandReader();
    FitsBandReader(const FitsBandReader&) = delete;
    FitsBandReader& operator=(const FitsBandReader&) = delete;

    // Whether readers of different files may read at once on several threads
    // (the FITS library built thread-safe).
    static bool Concurrent();
    // Opens the file's first image (frame 0 only) at a program path; false when
    // it is not such a grey frame (its header's row order read as the image
    // reader reads it), cannot be opened, or fails the checks the whole-image
    // reader makes before cfitsio reads a frame (a compressed frame's tiles
    // before the first ReadRows; RICE tiles of whole rows as ReadRows decodes
    // them, FitsTilesCheckedAsRead).
    bool Open(const std::string& path, int32_t frame);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    const std::string& Path() const { return path_; }
    const Samples& SampleForm() const { return samples_; }
    // Rows [y0, y0 + rows) into out (rows × width samples), scaled and clipped to
    // 0 … 65535 as the image reader does. False when they cannot be read, also
    // when the file ends before them or a compressed tile that holds them is
    // damaged.
    bool ReadRows(int32_t y0, int32_t rows, uint16_t* out);
    // Whether the rows are read as the file's bytes (not through cfitsio).
    bool ReadsBytes() const { return fd_ >= 0; }
    // Whether the last ReadRows failed on a damaged compressed tile (which the
    // whole-image reader names).
    bool TileDamaged() const { return tileDamaged_; }

private:
    // The file's own descriptor and the data's first byte, for a file that
    // cfitsio read from the disk as it lies (not unpacked) and whose image is
    // not compressed.
    void OpenBytes(const std::string& path);
    bool ReadBytes(int32_t y0, int32_t rows, uint16_t* out) const;

    void* file_ = nullptr; // fitsfile*
    int fd_ = -1;
    int64_t dataStart_ = 0;
    // What the file holds (OpenFitsChecked), and whether a compressed image's
    // tiles were checked.
    int64_t dataBytes_ = 0;
    bool tilesChecked_ = false;
    bool tileDamaged_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::string path_;
    Samples samples_;
};
