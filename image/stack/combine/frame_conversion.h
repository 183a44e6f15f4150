// Converting a series of frames: each frame is read (the reader interpolating
// the bad pixels), corrected by the master dark and flat, optionally decoded,
// scaled or cut to a section, and written as an image file. Several frames are
// worked on at once, one per thread, each into a temporary file beside its
// output; the caller takes the outcomes in frame order and puts each file in
// place, so that questions and errors come one at a time, in order, and nothing
// is written under a frame's name before the frames ahead of it are settled.
#pragma once

#include "core/arrays/arry.h"
#include "image/calib/settings/image_settings.h"
#include "image/stack/frames/fits_band_reader.h"
#include "image/stack/combine/stack_list_source.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CorrIter;

// What every frame of a conversion is done with.
struct FrameConversionSetup {
    FrameConversionSetup() = default;
    FrameConversionSetup(const FrameConversionSetup&) = delete;
    FrameConversionSetup& operator=(const FrameConversionSetup&) = delete;

    ImageSettings settings;  // the window's settings (decoding of mosaics)
    bool keepMosaic = false; // a mosaic is written undecoded
    double scale = 1.0;      // the scaling factor
    std::optional<ArrRect> section;
    double zeroOffset = 0; // offset of signed sums
    int32_t oddCompatibility = 0;
    int32_t type = 0;    // the writer's file type
    int32_t quality = 0; // JPEG quality
    int32_t greyOrColourWord = 0;
    std::string description; // the text written with each file
    // The master dark and flat (with the bad pixels and a RAW dark for the
    // reader); not owned, null for none. Its frames are only read while the
    // conversion runs.
    CorrIter* correction = nullptr;
    // The correction derives its dark for each frame (its sensor temperature):
    // then the frames are worked on one after another.
    bool darkPerFrame = false;
};

// The outcome of one frame.
struct FrameOutcome {
    enum Kind { kWritten, kReadError, kMessage };
    Kind kind = kMessage;
    std::string output; // the name the frame is to be written under
    std::string temp;   // the written file (kWritten), to be put in place
    std::string text;   // the read error or the message
};

// The names of a series' frames: the target's folder, the frame's file name
// without its image ending, packed forms whole (ImageNameStem; with "_%04u" for a
// frame other than the first of its file) and the target's extension, unless an
// earlier frame has that name already (case ignored: "L.fits.gz" and
// "L.fits.fz"); such a frame takes "_2", "_3", ... behind its stem.
std::vector<std::string> ConvertedFrameNames(const std::string& target,
                                             const std::vector<StackFrame>& frames);

// One frame read, corrected and written to `temp` (the output's name in the
// outcome) on the calling thread with the given correction (its cursors are
// used); with `general` the way of the sum image is taken even where the direct
// way would serve (for comparisons).
class FrameConverter {
public:
    FrameConverter(const FrameConversionSetup& setup, CorrIter& correction);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // `output`: the name the frame is to be written under.
    FrameOutcome Convert(const StackFrame& frame, const std::string& output,
                         const std::string& temp);

    bool general = false;
    // Frames that allow it (grey 16-bit FITS frames written as FITS, whole,
    // with masters of their size) are read, corrected and written a band of
    // rows at a time instead of whole; set once BandsMatchWhole held.
    // The frames whose samples the file keeps this way go by bands.
    std::optional<FitsBandReader::Samples> bands;

    // Whether a conversion of this setup may go by bands at all.
    bool SetupAllowsBands() const;
    // Whether the frame read by bands (its bad pixels filled band by band)
    // gives the samples the whole reader gives, so that the series may go by
    // bands (the frames of the same sample form): the one look at a frame read
    // both ways that a series needs. The form, or nothing.
    std::optional<FitsBandReader::Samples> BandsMatchWhole(const StackFrame& frame);

private:
    // The frame by bands into `temp`; false when it is not such a frame or a
    // band could not be read (the whole way then names the fault).
    bool ConvertByBands(const StackFrame& frame, const std::string& temp, FrameOutcome& outcome);
    // The corrected frame only, as it is written, left where it was made (the
    // frame's pixels or the sums' result; valid until the next frame): empty on
    // success, else the message; a frame that cannot be read gives its error in
    // readError.
    std::string ComputeInPlace(const StackFrame& frame, const Arry*& result,
                               std::string& readError);
    struct Work;
    const FrameConversionSetup& setup_;
    CorrIter& corr_;
    std::unique_ptr<Work> work_;
};

// Puts a frame's written file in place under its output name, never over an
// existing file: null, or the message ("Eine Datei dieses Namens existiert
// bereits - bitte zuerst löschen!" for an existing one). The temporary file is
// gone afterwards either way.
const char* PlaceConvertedFrame(const FrameOutcome& outcome);

// The frames of a conversion worked on by up to `threads` threads, at most a
// few frames ahead of the one the caller waits for.
class ConversionQueue {
public:
    ConversionQueue(const FrameConversionSetup& setup, std::vector<StackFrame> frames,
                    std::string target, int32_t threads);
    ~ConversionQueue();
    ConversionQueue(const ConversionQueue&) = delete;
    ConversionQueue& operator=(const ConversionQueue&) = delete;

    size_t Count() const { return frames_.size(); }
    int32_t Threads() const { return int32_t(workers_.size()); }
    // Frame k's outcome once it is there, waiting at most `ms` milliseconds;
    // null while it is not. k must be the first frame not yet released.
    const FrameOutcome* Wait(size_t k, int32_t ms);
    // Frame k is worked on again (its temporary file is removed).
    void Redo(size_t k);
    // Done with frame k: a temporary file left is removed and the queue moves on.
    void Release(size_t k);
    // Stops the threads after their current frames and removes every temporary
    // file of frames not released.
    void Stop();

private:
    struct Slot {
        enum State { kWaiting, kRunning, kDone } state = kWaiting;
        FrameOutcome outcome;
    };
    void Run(int32_t worker);
    std::string TempName(size_t k) const;

    const FrameConversionSetup& setup_;
    std::vector<StackFrame> frames_;
    std::vector<std::string> names_; // each frame's output name
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<CorrIter>> corrections_;
    // Whether the frames go by bands: not yet looked at, being looked at by
    // one worker (the others wait), on or off.
    enum class Bands { kUnknown, kProbing, kOn, kOff } bands_ = Bands::kUnknown;
    FitsBandReader::Samples bandForm_;
    std::mutex lock_;
    std::condition_variable changed_;
    size_t released_ = 0; // frames before it are done with
    size_t ahead_ = 0;    // how far past released_ frames may be started
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
