#include "image/stack/combine/frame_conversion.h"

#include "core/arrays/arry_cursor.h"
#include "core/arrays/arry_parallel.h"
#include "core/arrays/serial_kernels.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/render/bayer_row_decoder.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_export.h"
#include "image/io/image_file_iter.h"
#include "image/io/image_formats.h"
#include "image/stack/frames/image_accumulator.h"
#include "image/stack/list/image_list.h"
#include "image/stack/frames/reader_correction.h"
#include "image/stack/combine/stack_list_source.h"
#include "platform/files/native_path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_set>
#include <unistd.h>

namespace {

const char* const kNoResultText = "Die Datei konnte nicht gelesen werden!";
const char* const kExistsText =
    "Eine Datei dieses Namens existiert bereits - bitte zuerst löschen!";
const char* const kPlaceText = "Die Datei konnte nicht geschrieben werden!";

// A correction over another one's master frames, with cursors of its own, so
// that several threads can correct frames at once. The frames and the flat
// table stay the other's and are only read.
class SharedCorrection final : public CorrIter {
public:
    explicit SharedCorrection(const CorrIter& main) : main_(main) {
        flat = main.flat;
        dark = main.dark;
        darkLayout = main.darkLayout;
        flatLayout = main.flatLayout;
        flatWordThree = main.flatWordThree;
        flatOn = main.flatOn;
        darkOn = main.darkOn;
        negativeSums = main.negativeSums;
        mode = main.mode;
        flatTable = main.flatTable;
        std::copy(std::begin(main.offset), std::end(main.offset), offset);
        meanOffset = main.meanOffset;
    }
    const Arry* BadPixelData() const override { return main_.BadPixelData(); }

private:
    const CorrIter& main_;
};

// True when correcting pixels in place (CorrectImage) gives exactly the
// values of the per-value correction of the sum image clamped to 16 bits: no
// signed results, no offsets and factors in [0, 1], so that no result leaves
// 0 … 65535.
bool InPlaceGivesTheSums(const CorrIter& corr) {
    if (corr.negativeSums) return false;
    for (int32_t c = 0; c < 3; ++c)
        if (corr.offset[c] != 0) return false;
    if ((corr.mode & 2) && corr.flatTable) {
        for (int32_t i = 0; i < kFlatTableSize; ++i)
            if (!(corr.flatTable[i] >= 0.0f && corr.flatTable[i] <= 1.0f)) return false;
    }
    return true;
}

// Rows a band of a frame converted by bands holds.
constexpr int32_t kBandRows = 128;

// A grey FITS frame read a band of rows at a time, its bad pixels filled as
// the whole reader fills them: a window of rows holds the band and, where
// there are bad pixels, the rows around it their neighbours come from.
class GreyBands {
public:
    // False when the file is not a frame the band reader takes.
    bool Open(const StackFrame& f, const Arry* badPixelData) {
        if (f.index != 0 || !file_.Open(f.path, f.index)) return false;
        bad_.Open(badPixelData);
        reach_ = bad_.Count() > 0 ? BadPixelReader::kReachRows : 0;
        heldFirst_ = held_ = next_ = 0;
        return true;
    }
    int32_t Width() const { return file_.Width(); }
    int32_t Height() const { return file_.Height(); }
    int32_t Next() const { return next_; }
    bool Done() const { return next_ >= file_.Height(); }
    // The next band's rows (`rows` of them from row Next() on), or null when
    // they cannot be read.
    uint16_t* Read(int32_t& rows) {
        const int32_t w = Width(), h = Height();
        const int32_t fillFirst = next_, fillEnd = std::min(h, next_ + kBandRows);
        const int32_t first = std::max(0, fillFirst - reach_);
        const int32_t end = std::min(h, fillEnd + reach_);
        window_.resize(size_t(kBandRows + 2 * reach_) * size_t(w));
        // The rows already held that the new window keeps move to its start.
        const int32_t keptEnd = std::min(heldFirst_ + held_, end);
        const int32_t kept = std::max(0, keptEnd - first);
        if (kept > 0 && first > heldFirst_)
            std::memmove(window_.data(), window_.data() + size_t(first - heldFirst_) * size_t(w),
                         size_t(kept) * size_t(w) * sizeof(uint16_t));
        const int32_t readFirst = first + kept;
        if (end > readFirst &&
            !file_.ReadRows(readFirst, end - readFirst,
                            window_.data() + size_t(readFirst - first) * size_t(w)))
            return nullptr;
        heldFirst_ = first;
        held_ = end - first;
        if (reach_ > 0)
            bad_.InterpolateGreyRows(window_.data(), w, h, heldFirst_, held_, fillFirst, fillEnd);
        rows = fillEnd - fillFirst;
        next_ = fillEnd;
        return window_.data() + size_t(fillFirst - heldFirst_) * size_t(w);
    }
    const FitsBandReader::Samples& SampleForm() const { return file_.SampleForm(); }

private:
    FitsBandReader file_;
    BadPixelReader bad_;
    std::vector<uint16_t> window_;
    int32_t reach_ = 0;
    int32_t heldFirst_ = 0;
    int32_t held_ = 0;
    int32_t next_ = 0;
};

// A frame written to `temp`, or with the message its failure (the temporary
// file then removed).
void Settle(FrameOutcome& outcome, const std::string& message, const std::string& temp) {
    if (message.empty()) {
        outcome.kind = FrameOutcome::kWritten;
        outcome.temp = temp;
        return;
    }
    outcome.kind = FrameOutcome::kMessage;
    outcome.text = message;
    std::error_code ignored;
    std::filesystem::remove(win::PathToNative(temp), ignored);
}

// Whether the bad-pixel data cuts a crop from the frames after their pixels
// are filled (which bands do not do).
bool BadPixelsCrop(const Arry* data) {
    BadPixelCrop crop{};
    return data && BadPixelData::GetCrop(*data, crop) &&
           (crop.left || crop.right || crop.top || crop.bottom);
}

} // namespace

namespace {

// The frame's name in the target's folder without the target's extension.
std::string ConvertedStem(const std::filesystem::path& target, const StackFrame& frame) {
    namespace fs = std::filesystem;
    std::string name = ImageNameStem(fs::path(frame.path).filename().string());
    if (frame.index != 0) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%04u", unsigned(frame.index));
        name += suffix;
    }
    return (target.parent_path() / name).string();
}

std::string Lowered(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::vector<std::string> ConvertedFrameNames(const std::string& target,
                                             const std::vector<StackFrame>& frames) {
    const std::filesystem::path t(target);
    const std::string extension = t.extension().string();
    std::vector<std::string> names;
    names.reserve(frames.size());
    // Names compared without case, so that no two outputs differ by case alone.
    std::unordered_set<std::string> taken;
    for (const StackFrame& frame : frames) {
        const std::string stem = ConvertedStem(t, frame);
        std::string name = stem + extension;
        for (int32_t k = 2; !taken.insert(Lowered(name)).second; ++k)
            name = stem + "_" + std::to_string(k) + extension;
        names.push_back(std::move(name));
    }
    return names;
}

// What a converter keeps from frame to frame: the last frame's pixels (the next
// frame is read into them), the sums' result and whether rows may be corrected
// in place. Each frame gets a reader of its own, so that a file read again after
// an error is opened again.
struct FrameConverter::Work {
    std::unique_ptr<Arry> frame;
    std::vector<uint16_t, LargePageAllocator<uint16_t>> samples;
    Arry out;
    int32_t inPlaceGivesTheSums = -1; // not yet known
    // The colour word the frame is written with: a kept mosaic names the
    // pattern of its first row as the crop and the section leave it.
    int32_t colourWord = 0;
};

FrameConverter::FrameConverter(const FrameConversionSetup& setup, CorrIter& correction)
    : setup_(setup), corr_(correction), work_(std::make_unique<Work>()) {}

FrameConverter::~FrameConverter() = default;

std::string FrameConverter::ComputeInPlace(const StackFrame& f, const Arry*& result,
                                           std::string& readError) {
    result = nullptr;
    const ImageSettings& settings = setup_.settings;
    const bool bayer = (settings.format & kFormatBayer) != 0;
    ImageFileIter reader(&settings, nullptr);
    ApplyCorrectionToReader(&corr_, reader, f.entry);
    reader.oddCompatibility = uint8_t(setup_.oddCompatibility);
    reader.spareArray = std::move(work_->frame);
    reader.spareSamples = std::move(work_->samples);
    reader.recycleBuffers = true;
    const bool read = reader.Load(f.path.c_str(), f.index, true, 1);
    work_->samples = std::move(reader.spareSamples);
    const char* missed = read ? RawDarkMissed(reader) : nullptr;
    if (!read || missed) {
        const char* text = missed ? missed : reader.ErrorText();
        readError = text && *text ? text : "Lesefehler!";
        return {};
    }
    readError.clear();
    // A Bayer frame is corrected only when its entry asks for it.
    CorrIter& corr = corr_;
    corr.PrepareForFrame(reader.temperature);
    const int32_t mode = (f.entry.format & 0x11) == 0x1 ? corr.SetMode(0) : int32_t(corr.Mode());
    if (corr.darkOn) corr.dark.Rewind();
    if (corr.flatOn) corr.flat.Rewind();
    reader.InitCursor();
    const int32_t fw = reader.CursorWidth(), fh = std::max(reader.CursorHeight(), 1);
    const bool decoded = bayer && !setup_.keepMosaic;
    work_->colourWord = setup_.greyOrColourWord;
    if (bayer && setup_.keepMosaic) {
        BayerPhase phase = FrameBayerPhase(f.entry, fh, settings.format);
        if (setup_.section) {
            phase.px = uint8_t((phase.px + setup_.section->start0) & 1);
            phase.py = uint8_t((phase.py + setup_.section->start1) & 1);
        }
        if (phase.IsMosaic())
            work_->colourWord =
                kFitsGreyPlane | kFitsBayerPlane | (phase.Code() << kFitsBayerCodeShift);
    }
    const bool correct = corr.mode != 0;
    // The direct way: the frame's own pixels are corrected in place into what
    // the sums of this single frame would give, without the sums.
    const bool direct = !general && !decoded && setup_.scale == 1.0 && !setup_.section &&
                        reader.Kind() == kSourceHeldArray && fw >= 1 &&
                        int64_t{fw} * fh <= (int64_t{1} << 27) && !(correct && corr.negativeSums) &&
                        (!correct || corr.FitsImage(reader.Cursor()));
    if (direct) {
        std::unique_ptr<Arry> frame = reader.ReleaseHeldArray();
        if (work_->inPlaceGivesTheSums < 0)
            work_->inPlaceGivesTheSums = InPlaceGivesTheSums(corr) ? 1 : 0;
        Arr2DIter it;
        it.Init(frame.get());
        char* const base = it.ptr;
        const int64_t stepX = it.axis[0].step, stepY = it.axis[1].step;
        // The count of a single frame in every pixel, in the order of memory
        // (the arrays keep their pixels by columns).
        const bool byColumns = std::abs(stepY) < std::abs(stepX);
        const int32_t outer = byColumns ? fw : fh, inner = byColumns ? fh : fw;
        const int64_t outerStep = byColumns ? stepX : stepY, innerStep = byColumns ? stepY : stepX;
        for (int32_t i = 0; i < outer; ++i) {
            char* line = base + i * outerStep;
            for (int32_t j = 0; j < inner; ++j) {
                const uint16_t one = 1;
                std::memcpy(line + j * innerStep + offsetof(dRGB16, tag), &one, sizeof one);
            }
        }
        // Masters of the frame's own size walk with it pixel for pixel: the whole
        // frame at once, as the rows would give it.
        const auto sameSize = [&](const Arr2DIter& c) {
            return c.axis[0].count == fw && std::max(c.axis[1].count, 1) == fh;
        };
        const bool whole = correct && work_->inPlaceGivesTheSums &&
                           (!(corr.mode & 1) || sameSize(corr.dark)) &&
                           (!(corr.mode & 2) || sameSize(corr.flat));
        if (whole) corr.CorrectImage(*frame, nullptr);
        // Otherwise value by value, as the sums take them, clamped to 16 bits.
        for (int32_t y = 0; y < fh && correct && !whole; ++y) {
            char* row = base + y * stepY;
            CorrIterSeekAxis(corr, 1, y);
            CorrIterSeekAxis(corr, 0, 0);
            for (int32_t x = 0; x < fw; ++x) {
                dRGB16 p;
                std::memcpy(&p, row + x * stepX, sizeof p);
                int32_t v[3] = {p.r, p.g, p.b};
                corr.CorrectValues(v);
                for (int32_t c = 0; c < 3; ++c)
                    p.Word(c) = uint16_t(std::min<uint32_t>(uint32_t(v[c]), 0xFFFF));
                std::memcpy(row + x * stepX, &p, sizeof p);
            }
        }
        corr.SetMode(mode);
        work_->frame = std::move(frame);
        result = work_->frame.get();
        return {};
    }
    // An unused spare is kept for the next frame.
    if (reader.spareArray) work_->frame = std::move(reader.spareArray);
    ImageAccumulator sums;
    sums.InitFromSettings(decoded ? &settings : nullptr);
    // A frame with its own Bayer phase, or of the other height parity, is
    // decoded with its own phase.
    if (decoded) SetFramePhase(sums.decoder, f.entry, fh, settings.format);
    const ArrRect* s = setup_.section ? &*setup_.section : nullptr;
    const bool sized =
        s ? sums.SetSizeForRegion(fw, fh, int32_t(s->start0), int32_t(s->start1),
                                  int32_t(s->count0), int32_t(s->count1), setup_.scale)
          : sums.SetSize(fw, fh, setup_.scale);
    const bool added =
        sized && sums.AddTransformedFrame(reader, GetNeutralImageListEntry(), corr, 0, nullptr);
    corr.SetMode(mode);
    if (!added) {
        const char* text = reader.ErrorText();
        return text && *text ? text : kNoResultText;
    }
    if (std::unique_ptr<Arry> held = reader.ReleaseHeldArray()) work_->frame = std::move(held);
    if (sums.GetResult(setup_.zeroOffset, 1.0, work_->out) == 0) return kNoResultText;
    result = &work_->out;
    return {};
}

bool FrameConverter::SetupAllowsBands() const {
    const FrameConversionSetup& s = setup_;
    if (general || s.type != kExportFits || (s.greyOrColourWord & 3) == 0 || s.scale != 1.0 ||
        s.section || s.darkPerFrame || (s.settings.format & kFormatBayer) != 0)
        return false;
    CorrIter& c = corr_;
    if (c.RawDarks() || (c.mode != 0 && !InPlaceGivesTheSums(c))) return false;
    return !BadPixelsCrop(c.BadPixelData());
}

std::optional<FitsBandReader::Samples> FrameConverter::BandsMatchWhole(const StackFrame& f) {
    if (!SetupAllowsBands()) return {};
    // The samples as read, both ways: filling the bad pixels and correcting
    // are the same arithmetic on them either way. The whole reader keeps them
    // as samples where it can, so that the look costs no frame of pixels.
    GreyBands bands;
    if (!bands.Open(f, nullptr)) return {};
    ImageFileIter reader(&setup_.settings, nullptr);
    reader.oddCompatibility = uint8_t(setup_.oddCompatibility);
    reader.keepSamples = true;
    if (!reader.Load(f.path.c_str(), f.index, true, 1)) return {};
    const int32_t w = bands.Width(), h = bands.Height();
    const Arry* whole = reader.Kind() == kSourceSamples ? nullptr : reader.GetArray();
    if (whole ? whole->NumDims() != 2 || whole->ElemSize() != sizeof(dRGB16) ||
                    whole->DimSize(0) != w || whole->DimSize(1) != h
              : reader.SampleWidth() != w || reader.SampleHeight() != h)
        return {};
    while (!bands.Done()) {
        const int32_t y0 = bands.Next();
        int32_t rows = 0;
        const uint16_t* band = bands.Read(rows);
        if (!band) return {};
        for (int32_t y = 0; y < rows; ++y) {
            const uint16_t* row = band + size_t(y) * size_t(w);
            const uint16_t* kept = whole ? nullptr : reader.SampleRow(y0 + y);
            if (!whole && (!kept || !std::equal(row, row + w, kept))) return {};
            for (int32_t x = 0; whole && x < w; ++x)
                // Word 0 is what a grey frame's file is written from.
                if (PixelAt(*whole, x, y0 + y)->r != row[x]) return {};
        }
    }
    return bands.SampleForm();
}

bool FrameConverter::ConvertByBands(const StackFrame& f, const std::string& temp,
                                    FrameOutcome& outcome) {
    GreyBands bands;
    if (!bands.Open(f, corr_.BadPixelData()) || bands.SampleForm() != *this->bands) return false;
    const int32_t w = bands.Width(), h = bands.Height();
    CorrIter& corr = corr_;
    const int32_t mode = EntryTakesCorrection(f.entry) ? int32_t(corr.Mode()) : corr.SetMode(0);
    if (corr.darkOn) corr.dark.Rewind();
    if (corr.flatOn) corr.flat.Rewind();
    const bool correct = corr.mode != 0;
    const bool fits = !correct || corr.FitsGreyRows(w, h);
    std::vector<uint16_t> corrected;
    if (fits && correct) corrected.resize(size_t(kBandRows) * size_t(w));
    FitsGreyWriter writer;
    const char* written = fits ? writer.Create(temp, w, h, uint16_t(setup_.greyOrColourWord),
                                               setup_.description.c_str())
                               : nullptr;
    bool ok = fits && !written;
    while (ok && !written && !bands.Done()) {
        const int32_t y0 = bands.Next();
        int32_t rows = 0;
        const uint16_t* band = bands.Read(rows);
        if (!band) {
            ok = false;
            break;
        }
        if (correct) {
            corr.CorrectGreyRows(band, corrected.data(), w, y0, rows);
            band = corrected.data();
        }
        written = writer.WriteRows(band, rows);
    }
    if (ok && !written) written = writer.Finish();
    corr.SetMode(mode);
    if (!ok) return false;
    Settle(outcome, written ? written : "", temp);
    return true;
}

FrameOutcome FrameConverter::Convert(const StackFrame& f, const std::string& output,
                                     const std::string& temp) {
    FrameOutcome outcome;
    outcome.output = output;
    if (bands && ConvertByBands(f, temp, outcome)) return outcome;
    std::string readError;
    const Arry* out = nullptr;
    std::string message = ComputeInPlace(f, out, readError);
    if (!readError.empty()) {
        outcome.kind = FrameOutcome::kReadError;
        outcome.text = readError;
        return outcome;
    }
    if (message.empty()) {
        const char* written = WriteImageFile(setup_.type, temp, *out, false, setup_.quality,
                                             work_->colourWord, setup_.description.c_str());
        if (written) message = written;
    }
    Settle(outcome, message, temp);
    return outcome;
}

const char* PlaceConvertedFrame(const FrameOutcome& outcome) {
    const std::string from = win::PathToNative(outcome.temp);
    const std::string to = win::PathToNative(outcome.output);
    std::error_code ignored;
    if (std::filesystem::exists(to, ignored)) {
        std::filesystem::remove(from, ignored);
        return kExistsText;
    }
    // A hard link never replaces a file that appeared meanwhile.
    if (::link(from.c_str(), to.c_str()) == 0) {
        std::filesystem::remove(from, ignored);
        return nullptr;
    }
    const int error = errno;
    if (error == EEXIST) {
        std::filesystem::remove(from, ignored);
        return kExistsText;
    }
    // File systems without hard links: a rename, after a last look.
    if (!std::filesystem::exists(to, ignored) && std::rename(from.c_str(), to.c_str()) == 0)
        return nullptr;
    std::filesystem::remove(from, ignored);
    return kPlaceText;
}

// --- The queue -------------------------------------------------------------------

ConversionQueue::ConversionQueue(const FrameConversionSetup& setup, std::vector<StackFrame> frames,
                                 std::string target, int32_t threads)
    : setup_(setup), frames_(std::move(frames)), names_(ConvertedFrameNames(target, frames_)),
      slots_(frames_.size()) {
    const bool shareable =
        !setup.darkPerFrame && !(setup.correction && setup.correction->RawDarks() != nullptr);
    int32_t n =
        shareable ? std::clamp<int32_t>(threads, 1, std::max<int32_t>(1, int32_t(Count()))) : 1;
    // Frames are started at most this many past the one the caller waits for,
    // which bounds the temporary files.
    ahead_ = size_t(2 * n);
    for (int32_t i = 0; i < n; ++i) {
        if (!setup.correction)
            corrections_.push_back(nullptr);
        else if (n == 1)
            corrections_.push_back(nullptr); // the setup's own
        else
            corrections_.push_back(std::make_unique<SharedCorrection>(*setup.correction));
    }
    for (int32_t i = 0; i < n; ++i)
        workers_.emplace_back([this, i] { Run(i); });
}

ConversionQueue::~ConversionQueue() {
    Stop();
}

std::string ConversionQueue::TempName(size_t k) const {
    return win::TempPrefixFor(names_[k]) + std::to_string(::getpid()) + "-cnv" + std::to_string(k) +
           ".tmp";
}

void ConversionQueue::Run(int32_t worker) {
    // With several frames at once, each frame's kernels stay on its thread.
    std::optional<SerialKernelsOnThisThread> serial;
    if (corrections_.size() > 1) serial.emplace();
    const FitsWriteMemoryOnThisThread writeMemory;
    CorrIter* corr = corrections_[size_t(worker)] ? corrections_[size_t(worker)].get()
                     : setup_.correction          ? setup_.correction
                                                  : nullptr;
    CorrIter plain;
    FrameConverter converter(setup_, corr ? *corr : plain);
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        size_t k = slots_.size();
        const size_t end = std::min(slots_.size(), released_ + ahead_);
        for (size_t i = released_; i < end; ++i)
            if (slots_[i].state == Slot::kWaiting) {
                k = i;
                break;
            }
        if (stopping_) return;
        if (k == slots_.size()) {
            if (released_ >= slots_.size()) return;
            changed_.wait(hold);
            continue;
        }
        const StackFrame& frame = frames_[k];
        // One worker looks whether the series may go by bands, with the first
        // frame it takes; the others wait for the answer rather than read
        // whole frames meanwhile.
        if (bands_ == Bands::kProbing) {
            changed_.wait(hold);
            continue;
        }
        if (bands_ == Bands::kUnknown) {
            bands_ = Bands::kProbing;
            hold.unlock();
            std::optional<FitsBandReader::Samples> form;
            try {
                form = converter.BandsMatchWhole(frame);
            } catch (const std::bad_alloc&) {
            }
            hold.lock();
            bands_ = form ? Bands::kOn : Bands::kOff;
            if (form) bandForm_ = *form;
            changed_.notify_all();
            continue;
        }
        if (bands_ == Bands::kOn) converter.bands = bandForm_;
        slots_[k].state = Slot::kRunning;
        const std::string temp = TempName(k);
        hold.unlock();
        FrameOutcome outcome;
        try {
            outcome = converter.Convert(frame, names_[k], temp);
        } catch (const std::bad_alloc&) {
            outcome.output = names_[k];
            outcome.kind = FrameOutcome::kMessage;
            outcome.text = "Nicht genügend Speicher verfügbar!";
        }
        hold.lock();
        slots_[k].outcome = std::move(outcome);
        slots_[k].state = Slot::kDone;
        changed_.notify_all();
    }
}

const FrameOutcome* ConversionQueue::Wait(size_t k, int32_t ms) {
    std::unique_lock<std::mutex> hold(lock_);
    if (k >= slots_.size()) return nullptr;
    changed_.wait_for(hold, std::chrono::milliseconds(ms),
                      [&] { return slots_[k].state == Slot::kDone || stopping_; });
    return slots_[k].state == Slot::kDone ? &slots_[k].outcome : nullptr;
}

void ConversionQueue::Redo(size_t k) {
    std::lock_guard<std::mutex> hold(lock_);
    if (k >= slots_.size() || slots_[k].state != Slot::kDone) return;
    if (!slots_[k].outcome.temp.empty()) {
        std::error_code ignored;
        std::filesystem::remove(win::PathToNative(slots_[k].outcome.temp), ignored);
    }
    slots_[k] = Slot{};
    changed_.notify_all();
}

void ConversionQueue::Release(size_t k) {
    std::lock_guard<std::mutex> hold(lock_);
    if (k >= slots_.size()) return;
    if (slots_[k].state == Slot::kDone && !slots_[k].outcome.temp.empty()) {
        std::error_code ignored;
        std::filesystem::remove(win::PathToNative(slots_[k].outcome.temp), ignored);
        slots_[k].outcome.temp.clear();
    }
    released_ = std::max(released_, k + 1);
    changed_.notify_all();
}

void ConversionQueue::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        changed_.notify_all();
    }
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    std::error_code ignored;
    for (Slot& slot : slots_)
        if (slot.state == Slot::kDone && !slot.outcome.temp.empty()) {
            std::filesystem::remove(win::PathToNative(slot.outcome.temp), ignored);
            slot.outcome.temp.clear();
        }
}
