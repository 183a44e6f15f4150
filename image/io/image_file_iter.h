// ImageFileIter, the one reader through which the program gets at image pixels:
// it holds one opened source (a bitmap, a row-wise decoder, a held or a borrowed
// pixel array), describes it, and delivers its pixels row by row through its own
// cursor or as a whole pixel array of dRGB16 pixels. Failures never raise: they
// leave a text and state -1 in the reader's error slot.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "core/strings/new_str.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/image_format_word.h"
#include "image/io/raw_frame.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BayerRowDecoder;
class CorrIter;
class DarkFrameSet;
class AviReader;
class FitsReader;
class MlvReader;
struct MlvFramePosition;

// Bit 0x100 of the Bayer result: already demosaiced or binned.
constexpr int32_t kBayerResultDecoded = 0x100;
constexpr double kUnknownTemperature = -274.0;

// What an opened image is.
struct ImageFileInfo {
    NewStr text;
    int32_t format = 0;
    RawReadSettings raw;
    int32_t width = 0; // whole image as stored, before the crop
    int32_t height = 0;
    CropMargins crop{};
    uint8_t is16Bit = 0;
    uint8_t hasAlpha = 0;
    int32_t bitsPerSample = 8;
    int32_t channels = 3;
    int32_t bayerResult = -1;
    double temperature = kUnknownTemperature;
    float gains[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float blackOffsets[4] = {0, 0, 0, 0};
};

// The options of the light-frame list that a reader takes.
struct ImageListOptions {
    bool fitsFlip = false;
    bool oddCompatibility = true;
};

// A source delivered one row at a time (a decoder of a compressed file): rows of
// `Channels()` samples per pixel, one byte or, with Is16Bit, one 16-bit word each.
class ImageRowStream {
public:
    virtual ~ImageRowStream() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual int32_t Channels() const = 0; // 3, or 4 with alpha
    virtual bool Is16Bit() const = 0;
    // The row `remaining` − 1 counted from the picture's top, that is the row
    // Height() − remaining counted from the bottom; null on a decoding failure
    // (the stream's text then tells why).
    virtual const char* LoadRow(int32_t remaining) = 0;
    virtual const char* ErrorText() const { return nullptr; }
};

// Source kinds.
enum : int32_t {
    kSourceNone = 0,
    kSourceDib = 1,
    kSourceRowStream = 2,
    kSourceHeldArray = 3,
    kSourceBorrowedArray = 4,
    kSourceScanlines = 5,
    kSourceAviFrame = 6,
    kSourceSamples = 7, // a grey frame or mosaic kept as its 16-bit samples
};

class ImageFileIter : public ImageFileInfo, private Arr2DIter {
public:
    // Settings and list may be null.
    ImageFileIter(const ImageSettings* settings, const ImageListOptions* list);
    // A reader over a borrowed array.
    explicit ImageFileIter(Arry& array);
    virtual ~ImageFileIter();
    ImageFileIter(const ImageFileIter&) = delete;
    ImageFileIter& operator=(const ImageFileIter&) = delete;

    // --- Opening files by type code (1: identify the file first; the codes of
    // the file-kind probe otherwise, camera RAW for every code no other reader
    // takes). Both keep an open FITS file for the next frame of the same path.
    // The description only; true when no error text is left.
    bool OpenInfo(const char* path, int32_t frame, int32_t type);
    // One image (frame) of the file into the reader; true when it holds a source
    // afterwards (a message may be left in the error slot).
    bool Load(const char* path, int32_t frame, bool sixteen, int32_t type);

    // --- Sources.
    // Releases the current source; kind 0.
    void Close();
    // AttachArray and format word 0.
    bool SetArray(Arry& array);
    // Borrows an array that has data (kind 4; whole-image operations may write
    // into it); false, kind 0, for one without.
    bool AttachArray(Arry& array);
    // Takes an array (kind 3); false for null.
    bool HoldArray(std::unique_ptr<Arry> array);
    // Takes a bitmap (kind 1); false for null.
    bool HoldDib(std::unique_ptr<Dib> dib);
    // Takes a frame of w × h 16-bit samples (kind 7; row 0 the picture's top with
    // `topFirst`): its pixels are R = G = B = sample, made into a pixel array only
    // when a pixel is first asked for.
    void HoldSamples(std::vector<uint16_t, LargePageAllocator<uint16_t>>&& frame, int32_t w,
                     int32_t h, bool topFirst);
    // Takes a grey frame read straight into a plane of samples (IsCompactPlane,
    // row 0 the picture's bottom): kind 7 like HoldSamples, its rows in the plane.
    void HoldSamplePlane(Arry&& plane);
    // A kind-7 frame held as a plane (HoldSamplePlane) into `plane`, the reader
    // closed; false, nothing changed, for any other source.
    bool ReleaseSamplePlane(Arry& plane);
    // Takes a row-wise decoder (kind 2 or 5); false for null.
    bool HoldRowStream(std::unique_ptr<ImageRowStream> stream, int32_t kind = kSourceRowStream);
    // A new w × h pixel array, or null with the memory message.
    std::unique_ptr<Arry> NewImageArray(int32_t width, int32_t height);
    // For readers that write every pixel: the spare array when it is a pixel
    // array of w × h (its old pixels are overwritten), else a new one.
    std::unique_ptr<Arry> SpareOrNewImageArray(int32_t width, int32_t height);
    // The held array (kind 3) handed to the caller; the reader is closed. Null
    // for other kinds.
    std::unique_ptr<Arry> ReleaseHeldArray();
    // The crop of the bad-pixel data on a frame of the reader's width and height
    // (rows top first with `topDown`) into the crop rectangle and margins; returns
    // the crop's Bayer parity.
    int32_t SetCropFromBadPixelData(int32_t minSize, bool topDown);

    // --- Errors.
    void SetError(const char* text);
    void SetErrorIfNone(int16_t state, const char* text);
    void SetMessageIfNone(const char* text);
    void SetOutOfMemory();
    const char* ErrorText() const { return errorText.Text(); }
    int16_t ErrorState() const { return errorState; }
    bool HasError() const { return !errorText.IsEmpty(); }

    // --- Row cursor.
    void InitCursor();
    // One pixel on, at a row's end into the next row; false at the end.
    bool NextRow();
    // The row cursor's pixel at (x, y); null at the end (row-wise sources deliver
    // only the current or a later row).
    const char* Seek(int32_t x, int32_t y);
    bool IsRandomAccess() const { return kind != kSourceRowStream && kind != kSourceScanlines; }
    bool AtEnd() const { return end != 0; }
    int32_t CursorX() const { return axis[0].index; }
    int32_t CursorY() const { return axis[1].index; }
    int32_t CursorWidth() const { return axis[0].count; }
    int32_t CursorHeight() const { return axis[1].count; }
    Arr2DIter& Cursor() { return *this; }

    // --- The pixel at the cursor.
    uint16_t GetChannel(int32_t c) const;
    void GetPixelRecord(dRGB16& pixel) const;
    void GetPixelInts(int32_t values[3]) const;

    // --- Whole images.
    // The image into the destination (a held array moves there and the reader
    // closes); false with the message on a failure.
    bool ReadArray(Arry& destination);
    // The source as a pixel array, held by the reader from then on (kinds 3 and 4
    // return their array); null for kind 0 or a failure.
    const Arry* GetArray();
    bool GetArrayIter(Arr2DIter& cursor);
    bool SetFourthWord(uint16_t value);
    // Multiplies R, G and B by factor / 256, saturating at 0xFFFF.
    bool ScalePixels(uint32_t factor);
    // Every pixel through the correction, once; the result is held.
    bool ProcessPixels(CorrIter& corr);
    // Sets the decoder's source kind from this reader.
    void BindDecoder(BayerRowDecoder& decoder) const;
    // Demosaics the image in place with the decoder and the correction (may be
    // null); false without an array.
    bool DecodeBayer(BayerRowDecoder& decoder, CorrIter* corr);

    int32_t Kind() const { return kind; }
    // The frame of a kind-7 source (null for other kinds), row `y` counted from
    // the picture's bottom like the pixel arrays' rows.
    const uint16_t* SampleRow(int32_t y) const;
    // The width and height of a kind-7 frame (0 for other kinds).
    int32_t SampleWidth() const { return kind == kSourceSamples ? sampleWidth : 0; }
    int32_t SampleHeight() const { return kind == kSourceSamples ? sampleHeight : 0; }
    // Set before Load: a frame that stays one sample per pixel (grey or an
    // undecoded mosaic) is kept as its samples (kind 7) instead of a pixel array,
    // for callers that take the samples themselves.
    bool keepSamples = false;
    // Set before Load beside keepSamples, by callers that hold a grey frame as
    // its plane: a reader that can writes the samples straight into the plane,
    // so that no second buffer of the frame is filled and copied.
    bool samplesAsPlane = false;
    // Set before Load: a pixel array of an earlier frame that the reader may fill
    // with this frame's pixels instead of making a new one, for long series.
    std::unique_ptr<Arry> spareArray;
    // Likewise a buffer of samples that a reader of 16-bit frames may read into
    // (its size kept, so that it is not cleared first); with recycleBuffers the
    // readers leave theirs here for the next frame.
    std::vector<uint16_t, LargePageAllocator<uint16_t>> spareSamples;
    bool recycleBuffers = false;

    NewStr* infoText = nullptr;         // not owned
    DarkFrameSet* darkSource = nullptr; // its derived dark is computed for the frame
    const Arry* badPixelData = nullptr;
    // An MLV file's frame positions an image list kept, by frame number; they
    // spare the scan of the frames (not owned).
    const std::vector<MlvFramePosition>* mlvFrames = nullptr;
    int32_t badPixelOption = 0;
    int32_t bayerPhase = -1;
    uint8_t fitsFlip = 0;
    uint8_t oddCompatibility = 1;
    // Set by a read with the RAW flag for signed data: the offset that lifts the
    // smallest value to 0 (0 when none was negative).
    int32_t signedOffset = 0;
    // Set by a reader that took the RAW zero offset off the samples itself, so
    // that the frame stages do not take it off again.
    bool zeroOffsetTaken = false;
    // The zero offset the frame stages still take off.
    int32_t PendingZeroOffset() const {
        return zeroOffsetTaken ? 0 : int32_t(std::trunc(raw.offset));
    }
    NewStr path;
    CropRect cropRect{};

private:
    // The readers of the format table's rows keep their decoders here.
    friend struct ImageFormatReaders;

    // The current pixel of a bitmap as R + 256 G + 65536 B.
    uint32_t DibColor() const;
    bool LoadRow(int32_t remaining);
    // Every pixel as a dRGB16 into the array of the cursor's size; false when
    // the source ended early.
    bool ConvertInto(Arry& destination);
    // A kind-7 source becomes a held pixel array; false when it cannot be made.
    bool ExpandSamples();

    NewStr errorText;
    int16_t errorState = 0;
    std::unique_ptr<Dib> dib;
    std::unique_ptr<Arry> heldArray;
    std::vector<uint16_t, LargePageAllocator<uint16_t>> samples;
    Arry samplePlane; // the kind-7 frame when held as a plane, else empty
    int32_t sampleWidth = 0;
    int32_t sampleHeight = 0;
    bool samplesTopFirst = false;
    Arry* currentArray = nullptr;
    std::unique_ptr<ImageRowStream> stream;
    std::unique_ptr<FitsReader> fits;
    std::unique_ptr<AviReader> avi; // kept open for the next frame of the same file
    std::string aviPath;
    std::unique_ptr<MlvReader> mlv;
    std::string mlvPath;
    int32_t kind = kSourceNone;

    // Opens by the format table's reader of the kind (camera RAW for none).
    bool OpenByType(const char* path, int32_t frame, int32_t type, bool headerOnly);
};

// The file-kind code of an image file (0 when it cannot be opened).
int32_t IdentifyImageFile(const char* path);

// Number of images in the file: positive for one or a few, negative (minus the
// count) for files of frames (FITS, camera RAW with several raw images), 0 when
// unknown.
int32_t CountImageFileFrames(const char* path, int32_t type);
