// The generic image reader: source management, the row cursor, pixel access and
// the whole-image operations over every kind of source.
#include "image/io/image_file_iter.h"

#include "core/errors/any_error.h"
#include "image/calib/render/bayer_row_decoder.h"
#include "image/calib/pixels/bitmap_import.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/io/avi_file.h"
#include "image/io/fits_file.h"
#include "image/io/mlv_file.h"
#include "image/io/raw_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Stands in wherever a stream gives no reason of its own, and for a conversion in ReadArray that
// ends early with no text left yet.
const char* const kRowReadFailedText = "Fehler beim Lesen der Bilddaten!";

// `i` counts words, not bytes: i = 3 reads bytes 6 and 7. The copy through memcpy lets `p` point
// at any byte of a row without alignment or aliasing trouble.
uint16_t Word(const char* p, int32_t i) {
    uint16_t w;
    std::memcpy(&w, p + 2 * i, sizeof w);
    return w;
}

dRGB16 LoadPixel(const char* p) {
    dRGB16 px;
    std::memcpy(&px, p, sizeof px);
    return px;
}

void StorePixel(char* p, const dRGB16& px) {
    std::memcpy(p, &px, sizeof px);
}

// `factor` is in 1/256 steps, so 384 means 1.5: 1000 gives 384000 >> 8 = 1500. The product is
// taken in 64 bits because a 32-bit factor could overflow it. 0xFFFF00 is 0xFFFF << 8, the first
// product that reaches the top value, so 50000 × 384 = 19200000 saturates to 65535.
uint16_t ScaleWord(uint32_t factor, uint16_t v) {
    const uint64_t p = uint64_t{factor} * v;
    return p >= 0xFFFF00 ? 0xFFFF : static_cast<uint16_t>(p >> 8);
}

} // namespace

ImageFileIter::ImageFileIter(const ImageSettings* settings, const ImageListOptions* list) {
    CopyRawReadSettings(raw, settings);
    Arr2DIter::Clear();
    if (list) {
        fitsFlip = list->fitsFlip;
        oddCompatibility = list->oddCompatibility;
    }
    if (settings) {
        // Without settings the phase keeps its default of -1. A given mask is folded into the same
        // number: phase 2 becomes 18.
        bayerPhase = (settings->format & kFormatMatrixMask) >> kFormatMatrixShift;
        if (settings->procFlags & kProcMaskGiven) bayerPhase += 16;
    }
}

// The result of SetArray is dropped here: over an array without data the reader ends up with kind
// 0, which the caller can see only through Kind().
ImageFileIter::ImageFileIter(Arry& array) : ImageFileIter(nullptr, nullptr) {
    SetArray(array);
}

ImageFileIter::~ImageFileIter() {
    Close();
}

// Every Hold and Attach method calls this first, so the reader owns one source at a time. Only the
// source and the cursor go: the description, the error slot, the spare buffers and the kept FITS,
// AVI and MLV readers stay.
void ImageFileIter::Close() {
    switch (kind) {
    case kSourceDib:
        dib.reset();
        break;
    case kSourceRowStream:
    case kSourceScanlines:
        stream.reset();
        break;
    case kSourceHeldArray:
        heldArray.reset();
        break;
    case kSourceSamples:
        // Swapping with an empty buffer gives the memory back; clear() would keep the capacity.
        SampleBuffer().swap(samples);
        samplePlane.Reset();
        sampleWidth = sampleHeight = 0;
        break;
    default:
        break;
    }
    currentArray = nullptr;
    kind = kSourceNone;
    Arr2DIter::Clear();
}

bool ImageFileIter::SetArray(Arry& array) {
    const bool attached = AttachArray(array);
    format = 0;
    return attached;
}

// Only a pointer is kept, so the array must outlive its use here. The old source is closed before
// the check, so a refused array still leaves the reader empty.
bool ImageFileIter::AttachArray(Arry& array) {
    Close();
    if (!array.Data() || array.NumDims() < 1 || array.Count() == 0) return false;
    currentArray = &array;
    kind = kSourceBorrowedArray;
    is16Bit = 1;
    InitCursor();
    return true;
}

bool ImageFileIter::HoldArray(std::unique_ptr<Arry> array) {
    Close();
    if (!array) return false;
    heldArray = std::move(array);
    // The held array is also reached through currentArray, so that kinds 3 and 4 share the cursor
    // and GetArray code.
    currentArray = heldArray.get();
    kind = kSourceHeldArray;
    is16Bit = 1;
    InitCursor();
    return true;
}

// The cursor is not started, because InitCursor would expand the samples into pixels at once.
// SampleRow works out its pointers from w and h alone, so the frame must hold at least w × h
// samples.
void ImageFileIter::HoldSamples(SampleBuffer&& frame, int32_t w, int32_t h, bool topFirst) {
    Close();
    samples = std::move(frame);
    sampleWidth = w;
    sampleHeight = h;
    samplesTopFirst = topFirst;
    kind = kSourceSamples;
    is16Bit = 1;
}

void ImageFileIter::HoldSamplePlane(Arry&& plane) {
    Close();
    CompactPlaneHeader header;
    // A refused plane stays with the caller, but the reader's former source is already gone.
    if (!IsCompactPlane(plane, &header)) return;
    samplePlane = std::move(plane);
    sampleWidth = header.width;
    sampleHeight = header.height;
    samplesTopFirst = false;
    kind = kSourceSamples;
    is16Bit = 1;
}

bool ImageFileIter::ReleaseSamplePlane(Arry& plane) {
    if (kind != kSourceSamples || samplePlane.NumDims() == 0) return false;
    plane.Reset();
    // After the swap samplePlane is empty, so the Close below frees nothing that the caller now
    // owns.
    plane.Swap(samplePlane);
    Close();
    return true;
}

const uint16_t* ImageFileIter::SampleRow(int32_t y) const {
    if (kind != kSourceSamples || y < 0 || y >= sampleHeight) return nullptr;
    const uint16_t* first =
        samplePlane.NumDims() != 0 ? CompactPlaneSamples(samplePlane) : samples.data();
    // Rows are asked for from the bottom, so a top-first frame is mirrored: with height 4, y = 0
    // is stored row 3. The offset is computed in 64 bits for large frames.
    return first + int64_t{samplesTopFirst ? sampleHeight - 1 - y : y} * sampleWidth;
}

bool ImageFileIter::ExpandSamples() {
    std::unique_ptr<Arry> image = SpareOrNewImageArray(sampleWidth, sampleHeight);
    if (!image) return false;
    // In both orders this is the first stored row: for a top-first frame SampleRow mirrors
    // sampleHeight - 1 back to 0. The flag passed on tells SamplesToPixels which way the rows run.
    const uint16_t* top = SampleRow(samplesTopFirst ? sampleHeight - 1 : 0);
    SamplesToPixels(*image, top, sampleWidth, sampleHeight, samplesTopFirst);
    // HoldArray closes the kind-7 source, so the samples must be converted by now, and pointers
    // from SampleRow are dead afterwards. If no array could be made, the samples are still held.
    HoldArray(std::move(image));
    return true;
}

bool ImageFileIter::HoldDib(std::unique_ptr<Dib> bitmap) {
    Close();
    if (!bitmap) return false;
    dib = std::move(bitmap);
    kind = kSourceDib;
    is16Bit = 0;
    InitCursor();
    return true;
}

bool ImageFileIter::HoldRowStream(std::unique_ptr<ImageRowStream> source, int32_t streamKind) {
    Close();
    if (!source) return false;
    stream = std::move(source);
    kind = streamKind == kSourceScanlines ? kSourceScanlines : kSourceRowStream;
    is16Bit = stream->Is16Bit();
    hasAlpha = stream->Channels() == 4;
    // A first row that fails to load does not change the result: it shows only in AtEnd() and the
    // error slot.
    InitCursor();
    return true;
}

std::unique_ptr<Arry> ImageFileIter::NewImageArray(int32_t w, int32_t h) {
    // The product is taken in 64 bits so that it cannot overflow before the comparison. An empty
    // or negative size is reported with the memory message too.
    if (w <= 0 || h <= 0 || int64_t{w} * h > kMaxDibPixels) {
        SetOutOfMemory();
        return nullptr;
    }
    try {
        auto array = std::make_unique<Arry>();
        MakePixelArray(*array, w, h);
        return array;
    } catch (const std::bad_alloc&) {
    } catch (const ArryError&) {
    }
    SetOutOfMemory();
    return nullptr;
}

std::unique_ptr<Arry> ImageFileIter::SpareOrNewImageArray(int32_t w, int32_t h) {
    if (spareArray && spareArray->NumDims() == 2 && spareArray->ElemSize() == sizeof(dRGB16) &&
        spareArray->DimSize(0) == w && spareArray->DimSize(1) == h)
        return std::move(spareArray);
    // A spare of the wrong size is freed first, so that it and the new array need not fit in
    // memory together.
    spareArray.reset();
    return NewImageArray(w, h);
}

std::unique_ptr<Arry> ImageFileIter::ReleaseHeldArray() {
    if (kind != kSourceHeldArray) return nullptr;
    // Moved out before Close, which would otherwise destroy the array.
    std::unique_ptr<Arry> array = std::move(heldArray);
    currentArray = nullptr;
    Close();
    return array;
}

int32_t ImageFileIter::SetCropFromBadPixelData(int32_t minSize, bool topDown) {
    // Uses the reader's width and height, so the description must be filled in before the call.
    cropRect.width = width;
    cropRect.height = height;
    cropRect.topDown = topDown;
    return CropFromBadPixelData(cropRect, badPixelData, minSize, crop);
}

// --- Errors ---------------------------------------------------------------------

void ImageFileIter::SetError(const char* text) {
    // Replaces any earlier text, unlike SetErrorIfNone; null clears the slot and its state.
    if (text) {
        errorText.Assign(text);
        errorState = -1;
    } else {
        errorText.Free();
        errorState = 0;
    }
}

void ImageFileIter::SetErrorIfNone(int16_t state, const char* text) {
    // The first text wins: once one is in the slot, even a mere message with state 0, later texts
    // are dropped together with their states.
    if (!errorText.IsEmpty()) return;
    errorText.Assign(text);
    errorState = state;
}

void ImageFileIter::SetMessageIfNone(const char* text) {
    SetErrorIfNone(0, text);
}

void ImageFileIter::SetOutOfMemory() {
    errorText.Assign(kOutOfMemoryText);
    errorState = -1;
}

// --- Row cursor -----------------------------------------------------------------

void ImageFileIter::InitCursor() {
    // Puts the cursor back on the first pixel. ConvertInto calls this again after HoldRowStream
    // has done so, so a stream must accept a repeated request for its first row.
    switch (kind) {
    case kSourceDib:
        AttachDib(dib->Bits(), dib->Width(), dib->Height(), dib->BitCount());
        break;
    case kSourceRowStream:
    case kSourceScanlines: {
        const int32_t bytes = stream->Channels() * (stream->Is16Bit() ? 2 : 1);
        Arr2DIter::Clear();
        const int32_t h = stream->Height();
        if (stream->Width() <= 0 || h <= 0) break;
        // A stand-in pointer until the first row is in: the axes carry the size
        // and the row index; rows never step by pointer.
        InitRaw(reinterpret_cast<char*>(this), stream->Width(), h, bytes, 0);
        // Cursor row 0 is the picture's bottom row, which a stream knows as `remaining` = height:
        // with 480 rows, row 0 asks for 480 and row 479 for 1.
        LoadRow(h);
        break;
    }
    case kSourceHeldArray:
    case kSourceBorrowedArray:
        Init(currentArray);
        break;
    case kSourceSamples:
        // On success HoldArray has already called InitCursor again with kind 3, so the cursor is
        // set. On failure the kind stays 7 and the cursor is empty.
        if (!ExpandSamples()) Arr2DIter::Clear();
        break;
    default:
        Arr2DIter::Clear();
        break;
    }
}

bool ImageFileIter::LoadRow(int32_t remaining) {
    const char* row = stream->LoadRow(remaining);
    if (!row) {
        const char* why = stream->ErrorText();
        SetErrorIfNone(-1, why && *why ? why : kRowReadFailedText);
        end = 1;
        return false;
    }
    // The stream chooses the buffer of each row, so the pointer is rebuilt from the row's start
    // plus the current column.
    ptr = const_cast<char*>(row) + int64_t{axis[0].index} * axis[0].step;
    return true;
}

bool ImageFileIter::NextRow() {
    // The first call on a kind-7 source expands it and then steps, landing on the second pixel;
    // InitCursor or Seek must come first to read pixel 0.
    if (kind == kSourceSamples) InitCursor();
    if (end) return false;
    if (IsRandomAccess()) return Next();
    if (axis[0].index + 1 < axis[0].count) {
        ++axis[0].index;
        ptr += axis[0].step;
        return true;
    }
    const int32_t r = axis[1].index + 1;
    if (r >= axis[1].count) {
        end = 1;
        return false;
    }
    axis[0].index = 0;
    axis[1].index = r;
    // Keeps the pointer in step with column 0 if LoadRow fails; on success LoadRow replaces it.
    ptr -= (axis[0].count - 1) * axis[0].step;
    return LoadRow(axis[1].count - r);
}

const char* ImageFileIter::Seek(int32_t x, int32_t y) {
    if (kind == kSourceNone) return nullptr;
    if (kind == kSourceSamples) InitCursor();
    if (IsRandomAccess()) return Arr2DIter::Seek(x, y);
    if (x < 0 || x >= axis[0].count || y < 0 || y >= axis[1].count) {
        end = 1;
        return nullptr;
    }
    // A row already loaded is not requested again. After the end flag it is, since the last load
    // may have failed and left no valid row behind.
    if (y != axis[1].index || end) {
        axis[1].index = y;
        end = 0;
        if (!LoadRow(axis[1].count - y)) return nullptr;
    }
    // A relative move, because LoadRow left the pointer at the old column: from column 5 to 2 it
    // goes back three steps.
    ptr += (int64_t{x} - axis[0].index) * axis[0].step;
    axis[0].index = x;
    return ptr;
}

// --- Pixels at the cursor -------------------------------------------------------

uint32_t ImageFileIter::DibColor() const {
    // Goes by the cursor's indexes, not its pointer, since pixels of bitmaps with few bits share a
    // byte.
    return dib->PixelColor(dib->Row(axis[1].index), axis[0].index);
}

uint16_t ImageFileIter::GetChannel(int32_t c) const {
    if (c < 0 || c > 2 || end) return 0;
    switch (kind) {
    case kSourceDib:
        // A 24-bit bitmap stores blue, green, red, hence 2 - c. Bytes become the high byte of the
        // word, so 0x80 gives 0x8000 and 255 gives 65280, not 65535.
        if (dib->BitCount() == 24) return static_cast<uint16_t>(uint8_t(ptr[2 - c]) << 8);
        return static_cast<uint16_t>(((DibColor() >> (8 * c)) & 0xFF) << 8);
    case kSourceRowStream:
    case kSourceScanlines:
        return is16Bit ? Word(ptr, c) : static_cast<uint16_t>(uint8_t(ptr[c]) << 8);
    case kSourceHeldArray:
    case kSourceBorrowedArray:
        return Word(ptr, c);
    default:
        return 0;
    }
}

void ImageFileIter::GetPixelRecord(dRGB16& pixel) const {
    pixel = MakeRGB16(0, 0, 0);
    if (end) return;
    switch (kind) {
    case kSourceDib:
        if (dib->BitCount() == 24) {
            pixel = MakeRGB16(uint16_t(uint8_t(ptr[2]) << 8), uint16_t(uint8_t(ptr[1]) << 8),
                              uint16_t(uint8_t(ptr[0]) << 8));
        } else {
            const uint32_t c = DibColor();
            // Red sits in the low byte: 0x332211 gives 0x1100, 0x2200 and 0x3300.
            pixel = MakeRGB16(uint16_t((c & 0xFF) << 8), uint16_t(c & 0xFF00),
                              uint16_t((c >> 8) & 0xFF00));
        }
        break;
    case kSourceRowStream:
    case kSourceScanlines:
        if (is16Bit) {
            pixel = MakeRGB16(Word(ptr, 0), Word(ptr, 1), Word(ptr, 2));
            if (hasAlpha) pixel.tag = Word(ptr, 3);
        } else {
            pixel = MakeRGB16(uint16_t(uint8_t(ptr[0]) << 8), uint16_t(uint8_t(ptr[1]) << 8),
                              uint16_t(uint8_t(ptr[2]) << 8));
            // 8-bit alpha is stored unshifted, 0 to 255, unlike the colours beside it; a 16-bit
            // source fills the whole tag.
            if (hasAlpha) pixel.tag = uint8_t(ptr[3]);
        }
        break;
    case kSourceHeldArray:
    case kSourceBorrowedArray:
        pixel = LoadPixel(ptr);
        break;
    default:
        break;
    }
}

void ImageFileIter::GetPixelInts(int32_t values[3]) const {
    for (int32_t c = 0; c < 3; ++c)
        values[c] = GetChannel(c);
}

// --- Whole images ---------------------------------------------------------------

bool ImageFileIter::ConvertInto(Arry& destination) {
    // Must come before the size is read, as a kind-7 source has no axes until it is expanded.
    // Exceptions from making the array are left to ReadArray.
    InitCursor();
    const int32_t w = axis[0].count;
    const int32_t h = axis[1].count;
    MakePixelArray(destination, w, h);
    Arr2DIter out;
    out.Init(&destination);
    if (kind == kSourceDib && dib->BitCount() == 24) {
        // Whole rows of bytes blue, green, red: no per-pixel dispatch.
        for (int32_t y = 0; y < h; ++y) {
            const auto* p = reinterpret_cast<const uint8_t*>(dib->Row(y));
            char* o = out.Seek(0, y);
            for (int32_t x = 0; x < w; ++x, p += 3, o += out.axis[0].step)
                StorePixel(
                    o, MakeRGB16(uint16_t(p[2] << 8), uint16_t(p[1] << 8), uint16_t(p[0] << 8)));
        }
        end = 1;
        return true;
    }
    // Counts pixels, and rises after the NextRow that sets the end, so the last pixel is included.
    // If a 100 × 50 stream fails on its third row, this stops at 200 instead of 5000 and the
    // result is false.
    int64_t done = 0;
    for (int32_t y = 0; y < h && !end; ++y) {
        for (int32_t x = 0; x < w && !end; ++x, ++done) {
            dRGB16 px;
            GetPixelRecord(px);
            StorePixel(out.ptr, px);
            out.Next();
            NextRow();
        }
    }
    return done == int64_t{w} * h;
}

bool ImageFileIter::ReadArray(Arry& destination) {
    if (kind == kSourceSamples && !ExpandSamples()) return false;
    switch (kind) {
    case kSourceNone:
        return false;
    case kSourceHeldArray:
        // The destination's old contents land in heldArray and are freed by Close.
        destination.Swap(*heldArray);
        Close();
        return true;
    default:
        break;
    }
    try {
        if (kind == kSourceBorrowedArray) {
            destination.Copy(*currentArray, 0);
            InitCursor();
            return true;
        }
        if (kind == kSourceDib && dib->BitCount() != 24) {
            if (const char* error = ImportBitmap(nullptr, destination, *dib, kImportPixels)) {
                SetError(error);
                return false;
            }
            InitCursor();
            return true;
        }
        // Built aside, so that a failed or truncated read leaves the destination as it was.
        Arry result;
        if (!ConvertInto(result)) {
            SetErrorIfNone(-1, kRowReadFailedText);
            return false;
        }
        destination.Swap(result);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const ArryError&) {
    }
    SetOutOfMemory();
    return false;
}

const Arry* ImageFileIter::GetArray() {
    if (kind == kSourceSamples && !ExpandSamples()) return nullptr;
    if (kind == kSourceHeldArray || kind == kSourceBorrowedArray) return currentArray;
    if (kind == kSourceNone) return nullptr;
    auto array = std::make_unique<Arry>();
    if (!ReadArray(*array)) return nullptr;
    // Replaces the bitmap or stream by its pixels, so a stream is decoded once and later calls
    // return the same array.
    HoldArray(std::move(array));
    return currentArray;
}

bool ImageFileIter::GetArrayIter(Arr2DIter& cursor) {
    const Arry* array = GetArray();
    if (!array) return false;
    cursor.Init(array);
    return true;
}

bool ImageFileIter::SetFourthWord(uint16_t value) {
    const Arry* array = GetArray();
    if (!array) return false;
    Arr2DIter it;
    it.Init(array);
    if (!it.ptr) return false;
    do {
        // Bytes 6 and 7 follow the three colour words. With a borrowed source this writes into the
        // caller's array.
        std::memcpy(it.ptr + 6, &value, sizeof value);
    } while (it.Next());
    InitCursor();
    return true;
}

bool ImageFileIter::ScalePixels(uint32_t factor) {
    if (kind == kSourceNone) return false;
    // 256 is a factor of 1. 0 also means no scaling, not a black image, and either returns before
    // the source is converted.
    if (factor == 0 || factor == 256) return true;
    if (kind == kSourceBorrowedArray) {
        // The borrowed array belongs to the caller: the scaled image is a copy.
        auto copy = std::make_unique<Arry>();
        try {
            copy->Copy(*currentArray, 0);
        } catch (const std::bad_alloc&) {
            SetOutOfMemory();
            return false;
        } catch (const ArryError&) {
            SetOutOfMemory();
            return false;
        }
        HoldArray(std::move(copy));
    }
    const Arry* array = GetArray();
    if (!array) return false;
    Arr2DIter it;
    it.Init(array);
    if (it.ptr) {
        do {
            dRGB16 px = LoadPixel(it.ptr);
            px.r = ScaleWord(factor, px.r);
            px.g = ScaleWord(factor, px.g);
            px.b = ScaleWord(factor, px.b);
            StorePixel(it.ptr, px);
        } while (it.Next());
    }
    InitCursor();
    return true;
}

bool ImageFileIter::ProcessPixels(CorrIter& corr) {
    if (kind == kSourceNone) return false;
    // ReadArray copies a borrowed array, so the caller's pixels stay untouched and heldArray is
    // set from here on, even when mode 0 corrects nothing.
    if (kind != kSourceHeldArray) {
        auto array = std::make_unique<Arry>();
        if (!ReadArray(*array)) return false;
        HoldArray(std::move(array));
    }
    if (corr.mode != 0) {
        if (!corr.negativeSums) {
            corr.CorrectImage(*heldArray, nullptr);
        } else {
            Arr2DIter it;
            it.Init(heldArray.get());
            if (it.ptr) {
                do {
                    dRGB16 px = LoadPixel(it.ptr);
                    corr.CorrectPixelSigned(px);
                    StorePixel(it.ptr, px);
                } while (it.Next());
            }
        }
    }
    InitCursor();
    return true;
}

void ImageFileIter::BindDecoder(BayerRowDecoder& decoder) const {
    decoder.SetSourceKind(is16Bit ? kDecodeSourceWord : kDecodeSourceByte2);
    // Row-wise sources cannot go back, so the decoder is told to fetch rows as it needs them.
    if (IsRandomAccess())
        decoder.flags &= uint8_t(~kDecodeRowsOnDemand);
    else
        decoder.flags |= kDecodeRowsOnDemand;
}

bool ImageFileIter::DecodeBayer(BayerRowDecoder& decoder, CorrIter* corr) {
    const Arry* array = GetArray();
    if (!array) return false;
    // Has to follow GetArray: by now the source is a 16-bit array with random access, whatever was
    // opened, and the decoder is set for that.
    BindDecoder(decoder);
    Arr2DIter source;
    source.Init(array);
    Arr2DIter out;
    out.Init(array);
    // In place: the decoder holds the rows around the one it writes, and has
    // read the next row before the current one is overwritten.
    try {
        decoder.Begin(source, corr);
        do {
            decoder.DecodeRow16Signed(out);
        } while (decoder.NextRow(source, corr));
    } catch (const std::bad_alloc&) {
        SetOutOfMemory();
        return false;
    }
    InitCursor();
    return true;
}
