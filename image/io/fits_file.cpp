// FITS reading and writing through cfitsio.
#include "image/io/fits_file.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_open.h"
#include "image/io/image_file_iter.h"
#include "image/io/raw_frame.h"
#include "platform/files/native_path.h"

#include <fitsio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

const char* const kFitsReadError = "Fehler beim Lesen der FITS-Datei";
const char* const kFitsOpenError = "Die FITS-Datei konnte nicht geöffnet werden!";
const char* const kFitsNoImageError = "Die FITS-Datei enthält kein geeignetes Bild!";
const char* const kFitsCreateError = "Die FITS-Datei konnte nicht erzeugt werden!";
const char* const kFitsWriteError = "Fehler beim Schreiben der FITS-Datei!";
const char* const kFitsPackedTooLargeError =
    "Die gepackte FITS-Datei ist entpackt zu groß, um sie im Speicher zu lesen!";

namespace {

const char* const kFloatOverflowText =
    "Überlauf beim Lesen von Float-Daten aus der FITS-Datei!\n\nBitte RAW Gain ggf. manuell "
    "einstellen!";
const char* const kNegativeClippedText =
    "Negative Werte wurden abgeschnitten beim Lesen der FITS-Datei!\n\nBitte RAW Gain und "
    "Zero ggf. manuell einstellen!";
// Integers above the 16 bits of a pixel, none of them negative.
const char* const kLargeClippedText =
    "Werte über 65535 wurden abgeschnitten beim Lesen der FITS-Datei!\n\nBitte RAW Gain und "
    "Zero ggf. manuell einstellen!";

const char* const kPatterns[4] = {"GBRG", "BGGR", "RGGB", "GRBG"};

// Frames and planes of an HDU's third axis.
void SplitCube(int64_t n, int32_t& frames, int32_t& planes) {
    if (n <= 4) {
        frames = 1;
        planes = int32_t(std::max<int64_t>(n, 1));
    } else if (n % 3 == 0) {
        frames = int32_t(n / 3), planes = 3;
    } else if (n % 4 == 0) {
        frames = int32_t(n / 4), planes = 4;
    } else if (n % 2 == 0) {
        frames = int32_t(n / 2), planes = 2;
    } else {
        frames = int32_t(n / 3), planes = 3;
    }
}

fitsfile* Fits(void* p) {
    return static_cast<fitsfile*>(p);
}

// The value of a card: from its first letter or digit after column 9 up to a '/'.
std::string_view CardValue(std::string_view card) {
    if (card.size() <= 9) return {};
    std::string_view v = card.substr(9);
    const size_t slash = v.find('/');
    if (slash != std::string_view::npos) v = v.substr(0, slash);
    size_t i = 0;
    while (i < v.size() && !std::isalnum(static_cast<unsigned char>(v[i])))
        ++i;
    return v.substr(i);
}

// Leading zeros skipped, a value of zeros keeping its last one.
std::string_view ValueStart(std::string_view v) {
    size_t i = 0;
    while (i + 1 < v.size() && v[i] == '0' && std::isdigit(static_cast<unsigned char>(v[i + 1])))
        ++i;
    return v.substr(i);
}

bool KeyIs(std::string_view card, const char* key) {
    const size_t n = std::strlen(key);
    if (card.size() < n || card.compare(0, n, key) != 0) return false;
    for (size_t i = n; i < 8 && i < card.size(); ++i)
        if (card[i] != ' ') return false;
    return true;
}

int32_t Digit(std::string_view v) {
    return v.empty() ? 0 : v[0] - '0';
}

} // namespace

void ParseFitsKeyword(FitsKeywordState& s, std::string_view card) {
    const std::string_view value = CardValue(card);
    if (KeyIs(card, "ROWORDER")) {
        if (value.size() >= 5 && value.compare(0, 5, "TOP-D") == 0) s.topDown = 1;
    } else if (KeyIs(card, "IMG_FLIP")) {
        const std::string_view v = ValueStart(value);
        s.topDown = !v.empty() && v[0] != '0';
    } else if (KeyIs(card, "COLORTYP") || KeyIs(card, "BAYERPAT") || KeyIs(card, "FILT-PAT")) {
        s.pattern = -1;
        for (int32_t i = 0; i < 4; ++i)
            if (value.size() >= 2 && value.compare(0, 2, kPatterns[i], 2) == 0) {
                s.pattern = i;
                break;
            }
    } else if (KeyIs(card, "BAYOFFX") || KeyIs(card, "XBAYROFF")) {
        s.offsetX = Digit(ValueStart(value));
    } else if (KeyIs(card, "BAYOFFY") || KeyIs(card, "YBAYROFF")) {
        s.offsetY = Digit(ValueStart(value));
    }
}

void FitsKeywordState::Finish() {
    if (pattern >= 0 && pattern <= 3) pattern ^= (offsetX & 1) ^ ((offsetY & 1) * 2);
    if (topDown) topDown ^= (offsetY & 1) * 2;
}

int32_t FitsKeywordState::BayerCode(int32_t height) const {
    if (pattern < 0 || pattern > 3) return -1;
    if (topDown) return pattern;
    return height % 2 == 0 ? pattern ^ 2 : pattern;
}

// --- Reader -------------------------------------------------------------------------

FitsReader::~FitsReader() {
    Close();
}

bool FitsReader::Close() {
    frames.clear();
    leftOut = false;
    if (!file) return true;
    CloseFitsChecked(Fits(file));
    file = nullptr;
    return true;
}

const FitsFrame* FitsReader::Frame(int32_t n) const {
    return n >= 0 && n < FrameCount() ? &frames[size_t(n)] : nullptr;
}

int32_t FitsReader::Open(std::string_view path, int32_t frame) {
    openError = nullptr;
    // A gzipped file is unpacked up to the unit of the frame asked for: first as
    // far as its headers promise that frame, then, when the units taken hold
    // fewer frames, as far as the bound allows.
    for (const bool all : {frame < 0, true}) {
        Close();
        native = win::PathToNative(path);
        FitsUnpacking unpacking;
        if (!all) unpacking.images = frame + 1;
        int64_t dataBytes = 0;
        int s = 0;
        fitsfile* f = OpenFitsChecked(path, dataBytes, s, &unpacking);
        if (!f) {
            status = s;
            if (s == kFitsUnpackedTooLarge) openError = kFitsPackedTooLargeError;
            return s ? -1 : 0;
        }
        file = f;
        leftOut = unpacking.leftOut;
        if (!ListFrames(dataBytes) || (frames.empty() && !leftOut)) {
            Close();
            return 0;
        }
        if (frame < FrameCount() || !leftOut) break;
        if (all) {
            // The frame lies beyond what may be unpacked.
            Close();
            status = kFitsUnpackedTooLarge;
            openError = kFitsPackedTooLargeError;
            return -1;
        }
    }
    return FrameCount();
}

bool FitsReader::ListFrames(int64_t fileSize) {
    frames.clear();
    int hdus = 0;
    int s = 0;
    if (fits_get_num_hdus(Fits(file), &hdus, &s) != 0) return false;
    for (int h = 1; h <= hdus; ++h) {
        s = 0;
        if (fits_movabs_hdu(Fits(file), h, nullptr, &s) != 0) break;
        FitsImageShape shape;
        if (!FitsImageReadable(Fits(file), fileSize, shape)) continue;
        int32_t n = 1, planes = 1;
        SplitCube(shape.naxis >= 3 ? shape.naxes[2] : 1, n, planes);
        // Frames the file holds whole; those behind a cut are not listed.
        n = int32_t(std::min<int64_t>(n, shape.planesInFile / planes));
        for (int32_t k = 0; k < n; ++k)
            frames.push_back(
                {h, shape.bitpix, int32_t(shape.naxes[0]), int32_t(shape.naxes[1]), planes, k});
    }
    return true;
}

bool FitsReader::ReadHeader(int32_t n, ImageFileIter& r) {
    r.SetError(nullptr);
    const FitsFrame* f = Frame(n);
    int s = 0;
    if (!f || fits_movabs_hdu(Fits(file), f->hdu, nullptr, &s) != 0) {
        status = s ? s : -1;
        r.SetError(kFitsReadError);
        return false;
    }
    int keys = 0, more = 0;
    fits_get_hdrspace(Fits(file), &keys, &more, &s);
    FitsKeywordState state;
    char card[FLEN_CARD];
    for (int i = 1; i <= keys && s == 0; ++i) {
        if (fits_read_record(Fits(file), i, card, &s) != 0) break;
        if (r.infoText) {
            r.infoText->Append(card);
            r.infoText->Append("\r\n");
        }
        // The row order and the Bayer pattern are taken whether or not a
        // description is collected: the image must not depend on it.
        ParseFitsKeyword(state, card);
    }
    s = 0;
    state.Finish();
    topDown = state.topDown;
    r.bayerResult = state.BayerCode(f->height);
    double temperature = 0;
    if (fits_read_key(Fits(file), TDOUBLE, "CCD-TEMP", &temperature, nullptr, &s) == 0)
        r.temperature = temperature;
    r.width = f->width;
    r.height = f->height;
    r.bitsPerSample = f->bitpix;
    r.channels = f->planes;
    return true;
}

namespace {

// The directions in which values had to be clipped.
enum : uint32_t { kClippedBelow = kFitsCutBelow, kClippedAbove = kFitsCutAbove };

// Scales a plane to 0 … 65535: normalised floating-point data are spread over
// the whole range, everything else is taken as it is, rounded. Returns the
// directions in which values had to be clipped.
uint32_t ToWords(const std::vector<float>& in, bool normalisedFloat, SampleBuffer& out) {
    out.resize(in.size());
    const float factor = normalisedFloat ? kUnitFloatScale : 1.0f;
    uint32_t clipped = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const float v = in[i] * factor;
        bool outside = false;
        out[i] = SampleToWord(v, outside);
        if (outside) clipped |= v < 0.0f ? kClippedBelow : kClippedAbove;
    }
    return clipped;
}

// Reads the planes of a frame of floating-point samples into words:
// `normalised` when all values lie in 0 … 1, which are then spread over
// 0 … 65535; others taken as they are, rounded, undefined ones 0. `clipped`
// gets the directions in which values were cut; cfitsio's status.
int ReadFloatPlanesAsWords(fitsfile* file, const FitsFrame& f, int32_t planes, bool& normalised,
                           std::vector<SampleBuffer>& words, uint32_t& clipped) {
    const int64_t pixels = int64_t{f.width} * f.height;
    std::vector<std::vector<float>> values(static_cast<size_t>(planes));
    for (int32_t i = 0; i < planes; ++i) {
        std::vector<float>& plane = values[size_t(i)];
        plane.resize(size_t(pixels));
        // Undefined pixels come as NaN and are read as 0.
        const int s =
            ReadFitsFloats(file, pixels * (f.indexInHdu * f.planes + i) + 1, pixels, plane.data());
        if (s != 0) return s;
    }
    normalised = true;
    for (int32_t i = 0; i < planes && normalised; ++i)
        normalised = FloatsInUnitRange(values[size_t(i)].data(), values[size_t(i)].size());
    for (int32_t i = 0; i < planes; ++i) {
        clipped |= ToWords(values[size_t(i)], normalised, words[size_t(i)]);
        std::vector<float>().swap(values[size_t(i)]);
    }
    return 0;
}

// cfitsio cuts 8- and 16-bit integers to 0 … 65535 without telling which way:
// the directions their range, moved by `zero`, reaches beyond (both when it
// cannot tell).
uint32_t IntegerReach(double zero, int32_t bitpix) {
    const double low = zero + (bitpix == 16 ? -32768.0 : 0.0);
    const double high = zero + (bitpix == 16 ? 32767.0 : 255.0);
    const uint32_t reach = (low < 0.0 ? kClippedBelow : 0u) | (high > 65535.0 ? kClippedAbove : 0u);
    return reach ? reach : kClippedBelow | kClippedAbove;
}

// The message of integers cut to 0 … 65535: negative values were cut unless
// only values above the range were.
const char* ClippedText(uint32_t clipped) {
    return clipped == kClippedAbove ? kLargeClippedText : kNegativeClippedText;
}

// Whether the current HDU's integers are the values themselves: a scaling to
// whole numbers and no BLANK value for undefined pixels, as cfitsio took them
// from the header.
bool PlainIntegerData(fitsfile* f) {
    FitsWordRule rule;
    return FitsUnitWordRule(f, rule) && rule.Whole();
}

// The zero of the scaling cfitsio applies (0 without one).
double HeaderZero(fitsfile* f) {
    FitsWordRule rule;
    return FitsUnitWordRule(f, rule) ? rule.zero : 0.0;
}

// Lowers every value of cfitsio's integer reads by a zero offset for as long as
// it lives, then gives the HDU its header's scaling back.
class ZeroOffsetScaling {
public:
    ZeroOffsetScaling(fitsfile* f, int32_t offset) : file_(offset != 0 ? f : nullptr) {
        if (!file_) return;
        zero_ = HeaderZero(file_);
        int s = 0;
        fits_set_bscale(file_, 1.0, zero_ - offset, &s);
    }
    ~ZeroOffsetScaling() {
        if (!file_) return;
        int s = 0;
        fits_set_bscale(file_, 1.0, zero_, &s);
    }
    ZeroOffsetScaling(const ZeroOffsetScaling&) = delete;
    ZeroOffsetScaling& operator=(const ZeroOffsetScaling&) = delete;

private:
    fitsfile* file_;
    double zero_ = 0.0;
};

// Asks the system to fetch the bytes of a frame's plain (uncompressed) data ahead
// of cfitsio's reads, a few bands at a time: a frame not yet in memory then
// streams in from the disk while the bands before are converted, instead of
// each band waiting for its own bytes.
class FrameReadAhead {
public:
    // `offset`: the frame's first byte within the HDU's data.
    FrameReadAhead(fitsfile* f, const std::string& native, int64_t offset, int64_t bandBytes,
                   int64_t totalBytes)
        : bandBytes_(bandBytes) {
        int s = 0;
        LONGLONG head = 0, data = 0, dataEnd = 0;
        if (fits_is_compressed_image(f, &s) || s != 0 ||
            fits_get_hduaddrll(f, &head, &data, &dataEnd, &s) != 0)
            return;
        start_ = next_ = int64_t(data) + offset;
        end_ = std::min(start_ + totalBytes, int64_t(dataEnd));
        fd_ = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        BeforeBand(0);
    }
    ~FrameReadAhead() {
        if (fd_ >= 0) ::close(fd_);
    }
    FrameReadAhead(const FrameReadAhead&) = delete;
    FrameReadAhead& operator=(const FrameReadAhead&) = delete;

    // Before band k is read: the bytes up to the end of band k + kBandsAhead are
    // asked for (advice only; a refusal changes nothing).
    void BeforeBand(int64_t k) {
        if (fd_ < 0) return;
        const int64_t upTo = std::min(start_ + (k + 1 + kBandsAhead) * bandBytes_, end_);
        if (upTo <= next_) return;
        ::posix_fadvise(fd_, off_t(next_), off_t(upTo - next_), POSIX_FADV_WILLNEED);
        next_ = upTo;
    }

private:
    static constexpr int64_t kBandsAhead = 3;
    int fd_ = -1;
    int64_t bandBytes_;
    int64_t start_ = 0;
    int64_t end_ = 0;
    int64_t next_ = 0;
};

// Runs fn on a thread of its own, or when no thread can be started, on the
// caller's at get().
template <class Fn> std::future<int> InBackground(Fn&& fn) {
    try {
        return std::async(std::launch::async, fn);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, fn);
    }
}

} // namespace

void FitsReader::FinishIntegerFrame(const FitsFrame& f, bool flip, uint32_t clipped,
                                    ImageFileIter& r) {
    r.format =
        (r.format & ~kImageFormatCodeMask) | kImageFits | kImageRawConverted | kImageRawConverted40;
    r.width = f.width;
    r.height = f.height;
    r.bitsPerSample = f.bitpix;
    if (clipped && !(r.raw.rawFlags & kRawSilentOverflow))
        r.SetErrorIfNone(1, ClippedText(clipped));
    if (r.infoText && flip) r.infoText->Append("Vertical Flip\r\n");
}

bool FitsReader::ReadGreyFrameInBands(const FitsFrame& f, bool flip, uint32_t reach,
                                      ImageFileIter& r) {
    const int32_t w = f.width, h = f.height;
    const bool topFirst = topDown || flip;
    // About two million samples a band: enough rows for the conversion to
    // spread over the cores.
    const int32_t rows = std::clamp(int32_t((int64_t{1} << 21) / w), 1, h);
    // Two bands: the next one is read while the cores convert the last.
    SampleBuffer bands[2] = {std::move(r.spareSamples), SampleBuffer()};
    std::unique_ptr<Arry> image;
    try {
        bands[0].resize(size_t(int64_t{w} * rows));
        if (rows < h) bands[1].resize(size_t(int64_t{w} * rows));
        image = r.SpareOrNewImageArray(w, h);
    } catch (const std::bad_alloc&) {
        r.SetOutOfMemory();
        return false;
    }
    if (!image) return false;
    const LONGLONG first = LONGLONG(w) * h * f.indexInHdu + 1;
    const int64_t sampleBytes = f.bitpix / 8;
    FrameReadAhead ahead(Fits(file), native, (first - 1) * sampleBytes,
                         int64_t{w} * rows * sampleBytes, int64_t{w} * h * sampleBytes);
    // Band k into its buffer; cfitsio's status. Only one read runs at a time, and
    // nothing else touches the file meanwhile.
    const auto readBand = [&, this](int32_t k) {
        const int32_t y0 = k * rows;
        ahead.BeforeBand(k);
        bool cut = false;
        const int s = ReadFitsWords(Fits(file), first + int64_t{y0} * w,
                                    int64_t{w} * std::min(rows, h - y0), bands[k & 1].data(), cut);
        // Values cut are told as cfitsio tells them; a read that failed is never
        // taken for that.
        return s != 0 ? (s == NUM_OVERFLOW ? READ_ERROR : s) : cut ? NUM_OVERFLOW : 0;
    };
    bool clipped = false;
    std::future<int> pending = InBackground([&] { return readBand(0); });
    for (int32_t k = 0, y0 = 0; y0 < h; ++k, y0 += rows) {
        const int s = pending.get();
        clipped = clipped || s == NUM_OVERFLOW;
        if (s != 0 && s != NUM_OVERFLOW) {
            status = s;
            ReadFailed(r);
            return false;
        }
        if (y0 + rows < h) pending = InBackground([&readBand, k] { return readBand(k + 1); });
        const int32_t n = std::min(rows, h - y0);
        // The file's rows y0 … y0 + n - 1 are the picture's rows from the bottom,
        // or from the top with topFirst.
        Arry rowsView;
        rowsView.AssignFrom(*image, kArryShare);
        rowsView.SubRangeN(uint32_t(topFirst ? h - y0 - n : y0), uint32_t(n), 1, 1);
        SamplesToPixels(rowsView, bands[k & 1].data(), w, n, topFirst);
    }
    r.HoldArray(std::move(image));
    r.channels = 1;
    r.bayerResult = -1;
    if (r.recycleBuffers) r.spareSamples = std::move(bands[0]);
    FinishIntegerFrame(f, flip, clipped ? reach : 0, r);
    return true;
}

bool FitsReader::ReadGreyFrameIntoPlane(const FitsFrame& f, bool flip, uint32_t reach,
                                        ImageFileIter& r) {
    const int32_t w = f.width, h = f.height;
    Arry plane;
    try {
        if (!CreateSamplePlane(plane, w, h)) {
            r.SetOutOfMemory();
            return false;
        }
    } catch (const std::bad_alloc&) {
        r.SetOutOfMemory();
        return false;
    } catch (const ArryError&) {
        r.SetOutOfMemory();
        return false;
    }
    // The plane's row 0 is the picture's bottom: the file's first row unless the
    // rows are stored top first, when each row goes to its mirrored place.
    const bool topFirst = topDown || flip;
    uint16_t* samples = CompactPlaneSamples(plane);
    const int32_t rows = std::clamp(int32_t((int64_t{1} << 21) / w), 1, h);
    const LONGLONG first = LONGLONG(w) * h * f.indexInHdu + 1;
    const int64_t sampleBytes = f.bitpix / 8;
    // The whole frame is asked for at once: the disk reads ahead of the
    // conversion of the rows.
    const int64_t frameBytes = int64_t{w} * h * sampleBytes;
    FrameReadAhead ahead(Fits(file), native, (first - 1) * sampleBytes, frameBytes, frameBytes);
    bool clipped = false;
    for (int32_t y0 = 0; y0 < h; y0 += rows) {
        const int32_t n = std::min(rows, h - y0);
        // Row runs that lie together in the plane: the whole band, or one row.
        for (int32_t y = y0; y < y0 + n; y += topFirst ? 1 : n) {
            const int32_t count = topFirst ? 1 : n;
            uint16_t* out = samples + int64_t{topFirst ? h - 1 - y : y} * w;
            bool cut = false;
            const int s =
                ReadFitsWords(Fits(file), first + int64_t{y} * w, int64_t{w} * count, out, cut);
            clipped = clipped || cut;
            if (s != 0) {
                status = s;
                ReadFailed(r);
                return false;
            }
        }
    }
    FinishSamplePlane(plane);
    r.HoldSamplePlane(std::move(plane));
    r.channels = 1;
    r.bayerResult = -1;
    FinishIntegerFrame(f, flip, clipped ? reach : 0, r);
    return true;
}

void FitsReader::ReadFailed(ImageFileIter& r) {
    r.SetError(kFitsReadError);
    failed = true;
}

bool FitsReader::ReadFrame(int32_t n, ImageFileIter& r) {
    failed = false;
    const bool read = ReadFrameData(n, r);
    // After a read that failed cfitsio takes its buffer for read: a read
    // again would "succeed" with what the buffer held. The file is opened anew
    // for the next frame.
    if (failed) Close();
    return read;
}

bool FitsReader::ReadFrameData(int32_t n, ImageFileIter& r) {
    if (!ReadHeader(n, r)) return false;
    const FitsFrame& f = frames[size_t(n)];
    const bool isFloat = f.bitpix < 0;
    const int32_t planes = std::min(f.planes, 4);
    r.signedOffset = 0;
    // The RAW zero offset is taken off integer samples here, before they are
    // clipped to 16 bits.
    const int32_t zeroOffset =
        isFloat ? 0 : int32_t(std::clamp(std::trunc(r.raw.offset), -1e9, 1e9));
    r.zeroOffsetTaken = !isFloat;
    const bool signedData = !isFloat && (r.raw.rawFlags & kRawSignedData);
    // One plane of 8- or 16-bit integers, the common camera frame, is read
    // straight into 16-bit samples with cfitsio's scaling and clipping, as long
    // as the scaling gives whole numbers and no pixel may be undefined: others
    // go the way of the floating-point data, rounded and with undefined pixels 0.
    if (planes == 1 && (f.bitpix == 8 || f.bitpix == 16) && !signedData &&
        PlainIntegerData(Fits(file))) {
        const ZeroOffsetScaling scaling(Fits(file), zeroOffset);
        const bool flip = r.fitsFlip && !topDown;
        const uint32_t reach = IntegerReach(HeaderZero(Fits(file)) - zeroOffset, f.bitpix);
        int32_t code = r.bayerResult;
        if (flip && code >= 0 && f.height % 2 == 0) code ^= 2;
        // A grey frame becomes pixels sample for sample: it is read a band of
        // rows at a time, so that no buffer of the whole frame's samples is
        // needed beside its pixels.
        if (code < 0 && r.bayerPhase < 16 && !r.keepSamples)
            return ReadGreyFrameInBands(f, flip, reach, r);
        if (code < 0 && r.bayerPhase < 16 && r.samplesAsPlane)
            return ReadGreyFrameIntoPlane(f, flip, reach, r);
        // A buffer of the frame's size from an earlier frame is read into as
        // it is: every sample is overwritten.
        SampleBuffer words = std::move(r.spareSamples);
        try {
            words.resize(size_t(int64_t{f.width} * f.height));
        } catch (const std::bad_alloc&) {
            r.SetOutOfMemory();
            return false;
        }
        const int64_t pixels = int64_t{f.width} * f.height;
        bool clipped = false;
        const int s =
            ReadFitsWords(Fits(file), pixels * f.indexInHdu + 1, pixels, words.data(), clipped);
        if (s != 0) {
            status = s;
            ReadFailed(r);
            return false;
        }
        if (!RawFrameToImage(r, words, f.width, f.height, topDown || flip, code)) return false;
        if (r.recycleBuffers && !words.empty()) r.spareSamples = std::move(words);
        FinishIntegerFrame(f, flip, clipped ? reach : 0, r);
        return true;
    }
    uint32_t clipped = 0;
    double smallest = 0.0;
    bool normalised = false;
    std::vector<SampleBuffer> words(static_cast<size_t>(planes));
    try {
        if (isFloat) {
            status = ReadFloatPlanesAsWords(Fits(file), f, planes, normalised, words, clipped);
            if (status != 0) {
                ReadFailed(r);
                return false;
            }
        } else {
            // Integers become words by the rule of every road that reads them,
            // lowered by the zero offset first.
            const int64_t pixels = int64_t{f.width} * f.height;
            for (int32_t i = 0; i < planes; ++i) {
                SampleBuffer& out = words[size_t(i)];
                out.resize(size_t(pixels));
                status = ReadFitsDoubles(Fits(file), pixels * (f.indexInHdu * f.planes + i) + 1,
                                         pixels, [&](int64_t at, const double* v, int64_t n) {
                                             for (int64_t k = 0; k < n; ++k) {
                                                 const double x = v[k] - zeroOffset;
                                                 if (x < smallest) smallest = x;
                                                 out[size_t(at + k)] = FitsValueWord(x, clipped);
                                             }
                                         });
                if (status != 0) {
                    ReadFailed(r);
                    return false;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        r.SetOutOfMemory();
        return false;
    }
    // Bottom row first unless the header says otherwise; the list's flip asks to
    // take unmarked files as written top row first.
    const bool flip = r.fitsFlip && !topDown;
    const bool topFirst = topDown || flip;
    int32_t code = r.bayerResult;
    if (flip && code >= 0 && f.height % 2 == 0) code ^= 2;
    r.format = (r.format & ~kImageFormatCodeMask) | kImageFits;
    if (planes == 1) {
        if (!RawFrameToImage(r, words[0], f.width, f.height, topFirst, code)) return false;
    } else {
        std::unique_ptr<Arry> image = r.NewImageArray(f.width, f.height);
        if (!image) return false;
        const int32_t w = f.width, h = f.height;
        FillPixelColumns(*image, w, h, [&](int32_t x, int32_t y0, int32_t y1, dRGB16* out) {
            for (int32_t y = y0; y < y1; ++y, ++out) {
                const size_t i = size_t(int64_t{topFirst ? h - 1 - y : y} * w + x);
                if (planes == 2) {
                    const uint16_t v = words[0][i];
                    *out = dRGB16{v, v, v, words[1][i]};
                } else {
                    *out = dRGB16{words[0][i], words[1][i], words[2][i],
                                  planes > 3 ? words[3][i] : dRGB16::kTag};
                }
            }
        });
        r.HoldArray(std::move(image));
        r.hasAlpha = planes == 2 || planes > 3;
        r.channels = f.planes;
        r.bayerResult = code;
    }
    r.width = f.width;
    r.height = f.height;
    r.bitsPerSample = f.bitpix;
    if (signedData) {
        // The offset that lifts the smallest value to 0; only 16-bit integers
        // tell it reliably.
        r.signedOffset = int32_t(std::min(-smallest, 65535.0));
        if (f.bitpix != 16) r.raw.rawFlags &= uint16_t(~kRawSignedData);
    } else if (clipped && !(r.raw.rawFlags & kRawSilentOverflow)) {
        if (isFloat)
            r.SetErrorIfNone(2, kFloatOverflowText);
        else
            r.SetErrorIfNone(1, ClippedText(clipped));
    }
    if (r.infoText) {
        if (normalised) r.infoText->Append("\r\nApplied: BSCALE=65535, BZERO=0\r\n");
        if (flip) r.infoText->Append("Vertical Flip\r\n");
    }
    return true;
}

int32_t CountFitsFrames(std::string_view path) {
    FitsReader reader;
    const int32_t n = reader.Open(path);
    return n > 0 ? n : 0;
}

// --- Writer -------------------------------------------------------------------------

namespace {

// Comment lines in 7-bit text: German letters spelt out, others '?', control
// characters blanks.
void WriteComments(fitsfile* f, const char* text, int* s) {
    if (!text) return;
    std::string line;
    auto flush = [&]() {
        if (!line.empty()) {
            int ignored = 0;
            fits_write_comment(f, line.c_str(), &ignored);
        }
        line.clear();
    };
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\r' || c == '\n') {
            flush();
            continue;
        }
        switch (c) {
        case 0xE4:
            line += "ae";
            break;
        case 0xF6:
            line += "oe";
            break;
        case 0xFC:
            line += "ue";
            break;
        case 0xC4:
            line += "Ae";
            break;
        case 0xD6:
            line += "Oe";
            break;
        case 0xDC:
            line += "Ue";
            break;
        case 0xDF:
            line += "ss";
            break;
        default:
            line += c > 127 ? '?' : (c < 32 || c == 127 ? ' ' : char(c));
        }
    }
    flush();
    (void)s;
}

} // namespace

namespace {

constexpr int32_t kFitsBandRows = 64;

// The memory block a thread's writer keeps from file to file while it is asked
// to (FitsWriteMemoryOnThisThread).
struct WriteBlock {
    bool keep = false;
    void* memory = nullptr;
    size_t size = 0;
};
thread_local WriteBlock tWriteBlock;

// A block of at least `size` bytes (the kept one when it is large enough; then
// `size` becomes its size), or null.
void* TakeWriteBlock(size_t& size) {
    WriteBlock& b = tWriteBlock;
    if (b.memory && b.size >= size) {
        void* m = b.memory;
        size = b.size;
        b.memory = nullptr;
        return m;
    }
    return std::malloc(size);
}

void KeepWriteBlock(void* memory, size_t size) {
    WriteBlock& b = tWriteBlock;
    if (!b.keep || !memory || (b.memory && b.size >= size)) {
        std::free(memory);
        return;
    }
    std::free(b.memory);
    b.memory = memory;
    b.size = size;
}

// The compression the file is written with: cfitsio's code of the chosen
// method (0 none). Every method is lossless for the 16-bit integer samples: only
// floating-point data are quantized, and HCOMPRESS runs at scale 0.
int CompressionType(int32_t choice) {
    static const int kTypes[5] = {0, GZIP_1, GZIP_2, RICE_1, HCOMPRESS_1};
    return choice >= 1 && choice <= 4 ? kTypes[choice] : 0;
}

// Rows of an HCOMPRESS tile of a plane h rows high (whole width): 16 or more,
// and no last tile below the 4 rows the method needs.
int32_t HcompressTileRows(int32_t h) {
    int32_t rows = std::min(16, h);
    while (rows < h && h % rows != 0 && h % rows < 4)
        ++rows;
    return rows;
}

// Whether cfitsio can HCOMPRESS every tile of the planes. Its buffer for a
// tile's stream is sized for compressible data (about 2.2 bytes a pixel); the
// stream of noisy samples, above all in small tiles, runs past that buffer
// before the library notices. Each tile is therefore compressed here first,
// into ample room, and the method is taken only when every stream stays within
// the samples' own size. Images under 4 × 4 pixels cannot be HCOMPRESSed.
template <class Sample, class Fill>
bool HcompressFits(int32_t w, int32_t h, int32_t planes, Fill& fill) {
    if (sizeof(Sample) != 2 || w < 4 || h < 4) return false;
    const int32_t rows = HcompressTileRows(h);
    const size_t pixels = size_t(w) * size_t(rows);
    std::unique_ptr<Sample[]> samples(new (std::nothrow) Sample[pixels]);
    std::unique_ptr<int[]> values(new (std::nothrow) int[pixels]);
    // Far more than any stream of 16-bit samples takes.
    const size_t room = pixels * 8 + 4096;
    std::unique_ptr<char[]> stream(new (std::nothrow) char[room]);
    if (!samples || !values || !stream) return false;
    for (int32_t i = 0; i < planes; ++i)
        for (int32_t y0 = 0; y0 < h; y0 += rows) {
            const int32_t n = std::min(rows, h - y0);
            fill(i, y0, n, samples.get());
            // The library's form of unsigned 16-bit samples: offset by -32768.
            for (size_t k = 0; k < size_t(w) * size_t(n); ++k)
                values[k] = int(samples[k]) - 32768;
            long bytes = long(room);
            int s = 0;
            if (fits_hcompress(values.get(), w, n, 0, stream.get(), &bytes, &s) != 0 || s != 0 ||
                bytes < 0 || size_t(bytes) > size_t(w) * size_t(n) * sizeof(Sample))
                return false;
        }
    return true;
}

// Writes a FITS file of `planes` planes of w × h samples of cfitsio's image type
// `imageType`: `keys` adds the header cards, `fill` (plane, first row, rows,
// buffer) the samples of a band of a plane's rows (cfitsio data type
// `dataType`), rows counted from the bottom. The file is made
// in memory and written beside the old one, which is replaced only when the new
// file is complete.
template <class Sample, class Keys, class Fill>
const char* WriteFitsPlanes(std::string_view path, int32_t w, int32_t h, int32_t planes,
                            int imageType, int dataType, int32_t compression, Keys keys,
                            Fill fill) {
    // Room for the samples and a few header blocks from the start: growing
    // the memory in small steps costs far more than the writing.
    const int64_t samples = int64_t{w} * h * planes * int64_t{sizeof(Sample)};
    size_t size = size_t((samples + 2879) / 2880 + 10) * 2880;
    void* memory = TakeWriteBlock(size);
    if (!memory) return kFitsCreateError;
    int type = CompressionType(compression);
    // Noisy or tiny images cannot be HCOMPRESSed safely: they are written with
    // RICE, lossless as well.
    if (type == HCOMPRESS_1 && !HcompressFits<Sample>(w, h, planes, fill)) type = RICE_1;
    // cfitsio takes the memory it is given as the file's existing bytes. A
    // compressed image reads back the table of its tiles before every part of
    // it is written, so those bytes must read as zeros, not as what the heap
    // or an earlier file left there. Plain images are written from start to end.
    if (type != 0) std::memset(memory, 0, size);
    fitsfile* f = nullptr;
    int s = 0;
    if (fits_create_memfile(&f, &memory, &size, 2880 * 64, std::realloc, &s) != 0) {
        std::free(memory);
        return kFitsCreateError;
    }
    if (type != 0) {
        fits_set_compression_type(f, type, &s);
        if (type == HCOMPRESS_1) {
            long tile[3] = {w, HcompressTileRows(h), 1};
            fits_set_tile_dim(f, planes == 1 ? 2 : 3, tile, &s);
            fits_set_hcomp_scale(f, 0.0f, &s);
        }
    }
    long naxes[3] = {w, h, planes};
    const char* error = nullptr;
    if (fits_create_img(f, imageType, planes == 1 ? 2 : 3, naxes, &s) != 0) {
        error = kFitsWriteError;
    } else {
        keys(f);
        // A band of rows at a time: the samples go from a buffer that stays in
        // the cache into the file.
        // Compressed planes go whole: the compressor takes them in one piece.
        const int32_t band = type != 0 ? h : std::min(h, kFitsBandRows);
        std::unique_ptr<Sample[]> rows(new (std::nothrow) Sample[size_t(int64_t{w} * band)]);
        if (!rows) error = kFitsWriteError;
        for (int32_t i = 0; i < planes && !error; ++i)
            for (int32_t y0 = 0; y0 < h && !error; y0 += band) {
                const int32_t n = std::min(band, h - y0);
                fill(i, y0, n, rows.get());
                if (fits_write_img(f, dataType, LONGLONG(1) + (LONGLONG(i) * h + y0) * w,
                                   LONGLONG(w) * n, rows.get(), &s) != 0)
                    error = kFitsWriteError;
            }
    }
    s = 0;
    if (fits_close_file(f, &s) != 0 && !error) error = kFitsWriteError;
    const size_t allocated = size;
    // The memory holds more than the file (cfitsio grows it in steps, and the
    // rest is whatever the heap or an earlier file held before): only the
    // file's own bytes, up to the end of its last unit, are written. The units
    // are not counted from the memory, where the rest of an earlier file could
    // pass for one more: a plain image is one, a compressed one the empty
    // primary unit and the table of its tiles.
    if (!error) {
        fitsfile* g = nullptr;
        int r = 0;
        const int units = type != 0 ? 2 : 1;
        LONGLONG head = 0, data = 0, end = 0;
        void* view = memory;
        size_t viewSize = size;
        if (fits_open_memfile(&g, "written", READONLY, &view, &viewSize, 0, nullptr, &r) == 0) {
            if (fits_movabs_hdu(g, units, nullptr, &r) == 0 &&
                fits_get_hduaddrll(g, &head, &data, &end, &r) == 0 && end > 0 &&
                size_t(end) <= size)
                size = size_t(end);
            r = 0;
            fits_close_file(g, &r);
        }
    }
    if (!error) {
        std::string temp;
        const int fd = win::CreateTempBeside(path, temp);
        if (fd < 0) {
            error = kFitsCreateError;
        } else {
            const char* p = static_cast<const char*>(memory);
            size_t left = size;
            bool ok = true;
            while (left > 0 && ok) {
                const ssize_t n = ::write(fd, p, left);
                ok = n > 0;
                if (ok) p += n, left -= size_t(n);
            }
            ok = ::close(fd) == 0 && ok;
            if (!win::FinishTempBeside(temp, path, ok)) error = kFitsWriteError;
        }
    }
    KeepWriteBlock(memory, allocated);
    return error;
}

// The cards of a 16-bit image of h rows besides its size.
void WriteImageKeys(fitsfile* f, int32_t h, bool alpha, uint16_t colourWord, const char* text,
                    const FitsWriteOptions& options) {
    int ignored = 0;
    const bool colour = (colourWord & kFitsPlaneKindMask) == 0;
    if (options.flip)
        fits_write_key_str(f, "ROWORDER", "TOP-DOWN", "Order of the rows in image array", &ignored);
    if (colour) {
        if (alpha)
            fits_write_key_str(f, "CTYPE4", "RGBA", "Color modell", &ignored);
        else
            fits_write_key_str(f, "CTYPE3", "RGB", "Color modell", &ignored);
    } else if (colourWord & kFitsBayerPlane) {
        int32_t code = (colourWord & kFitsBayerCodeMask) >> kFitsBayerCodeShift;
        if (options.flip && h % 2 == 0) code ^= 2;
        fits_write_key_str(f, "BAYERPAT", kPatterns[code], "Bayer color pattern", &ignored);
        if (options.flip && h % 2 == 0)
            fits_write_key_lng(f, "BAYOFFY", 1, "Y offset of Bayer array", &ignored);
    }
    WriteComments(f, text, &ignored);
}

} // namespace

FitsGreyWriter::~FitsGreyWriter() {
    Abandon();
}

void FitsGreyWriter::Abandon() {
    if (file_) {
        int s = 0;
        fits_close_file(static_cast<fitsfile*>(file_), &s);
        file_ = nullptr;
    }
    if (!temp_.empty()) win::FinishTempBeside(temp_, path_, false);
    temp_.clear();
}

const char* FitsGreyWriter::Create(std::string_view path, int32_t w, int32_t h, uint16_t colourWord,
                                   const char* text) {
    Abandon();
    if (w <= 0 || h <= 0 || (colourWord & kFitsPlaneKindMask) == 0) return kFitsWriteError;
    path_ = std::string(path);
    // A fresh name beside the target: cfitsio makes the file itself.
    const int fd = win::CreateTempBeside(path, temp_);
    if (fd < 0) {
        temp_.clear();
        return kFitsCreateError;
    }
    ::close(fd);
    ::unlink(temp_.c_str());
    fitsfile* f = nullptr;
    int s = 0;
    if (fits_create_diskfile(&f, temp_.c_str(), &s) != 0) {
        temp_.clear();
        return kFitsCreateError;
    }
    file_ = f;
    long naxes[2] = {w, h};
    if (fits_create_img(f, USHORT_IMG, 2, naxes, &s) != 0) {
        Abandon();
        return kFitsWriteError;
    }
    WriteImageKeys(f, h, false, colourWord, text, FitsWriteOptions{});
    width_ = w;
    height_ = h;
    next_ = 0;
    return nullptr;
}

const char* FitsGreyWriter::WriteRows(const uint16_t* samples, int32_t rows) {
    const int64_t n = int64_t{rows} * width_;
    if (!file_ || rows <= 0 || next_ + n > int64_t{width_} * height_) return kFitsWriteError;
    int s = 0;
    // cfitsio takes the samples as not const; it only reads them.
    if (fits_write_img(static_cast<fitsfile*>(file_), TUSHORT, LONGLONG(next_) + 1, LONGLONG(n),
                       const_cast<uint16_t*>(samples), &s) != 0) {
        Abandon();
        return kFitsWriteError;
    }
    next_ += n;
    return nullptr;
}

const char* FitsGreyWriter::Finish() {
    if (!file_ || next_ != int64_t{width_} * height_) {
        Abandon();
        return kFitsWriteError;
    }
    int s = 0;
    const bool closed = fits_close_file(static_cast<fitsfile*>(file_), &s) == 0;
    file_ = nullptr;
    const bool placed = win::FinishTempBeside(temp_, path_, closed);
    temp_.clear();
    return placed ? nullptr : kFitsWriteError;
}

const char* WriteFitsImage(std::string_view path, const Arry& image, bool alpha,
                           uint16_t colourWord, const char* text, const FitsWriteOptions& options) {
    if (image.NumDims() != 2 || image.ElemSize() != sizeof(dRGB16) || !image.Data() ||
        image.DimSize(0) <= 0 || image.DimSize(1) <= 0)
        return kFitsWriteError;
    const int32_t w = image.DimSize(0);
    const int32_t h = image.DimSize(1);
    const bool colour = (colourWord & kFitsPlaneKindMask) == 0;
    const int32_t planes = (colour ? 3 : 1) + (alpha ? 1 : 0);
    const PixelGrid at(image);
    return WriteFitsPlanes<uint16_t>(
        path, w, h, planes, USHORT_IMG, TUSHORT, options.compression,
        [&](fitsfile* f) { WriteImageKeys(f, h, alpha, colourWord, text, options); },
        [&](int32_t i, int32_t y0, int32_t n, uint16_t* out) {
            const int32_t word = alpha && i == planes - 1 ? 3 : (colour ? i : 0);
            // Column by column through the band, so that the array's columns
            // and the band's rows both stay in the cache. FITS rows run
            // bottom-up like the array's, unless flipped.
            for (int32_t x = 0; x < w; ++x)
                for (int32_t y = 0; y < n; ++y) {
                    const int32_t row = y0 + y;
                    out[int64_t{y} * w + x] = at(x, options.flip ? h - 1 - row : row).Word(word);
                }
        });
}

const char* WriteFitsStack(std::string_view path, const HiRes* sums, int32_t w, int32_t h,
                           bool grey, bool alpha, const char* text) {
    if (!sums || w <= 0 || h <= 0) return kFitsWriteError;
    const int32_t planes = (grey ? 1 : 3) + (alpha ? 1 : 0);
    return WriteFitsPlanes<uint32_t>(
        path, w, h, planes, ULONG_IMG, TUINT, 0,
        [&](fitsfile* f) {
            int ignored = 0;
            if (!grey)
                fits_write_key_str(f, alpha ? "CTYPE4" : "CTYPE3", alpha ? "RGBA" : "RGB",
                                   "Color modell", &ignored);
            WriteComments(f, text, &ignored);
        },
        [&](int32_t i, int32_t y0, int32_t n, uint32_t* plane) {
            // The sums' rows run from the bottom, as FITS rows do.
            const int32_t word = alpha && i == planes - 1 ? 3 : i;
            for (int64_t k = 0; k < int64_t{w} * n; ++k) {
                const HiRes& cell = sums[int64_t{y0} * w + k];
                plane[k] = word == 0   ? cell.r
                           : word == 1 ? cell.g
                           : word == 2 ? cell.b
                                       : cell.count;
            }
        });
}

FitsWriteMemoryOnThisThread::FitsWriteMemoryOnThisThread() : previous_(tWriteBlock.keep) {
    tWriteBlock.keep = true;
}

FitsWriteMemoryOnThisThread::~FitsWriteMemoryOnThisThread() {
    tWriteBlock.keep = previous_;
    if (previous_) return;
    std::free(tWriteBlock.memory);
    tWriteBlock.memory = nullptr;
    tWriteBlock.size = 0;
}
