// ImageList, the ordered list of light frames of an image window, and its
// 280-byte entries: the alignment of every frame relative to the master frame,
// its star statistics, its mark and its display position, with the settings of
// the stacking run and the window's first two sections. Kept as XDF record 38.
#pragma once

#include "datafiles/dropped_files.h"
#include "image/geometry/image_rect.h"
#include "image/geometry/trans.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Arry;
class xdfile;

inline constexpr uint16_t kImageListRecordType = 38;
inline constexpr uint32_t kImageListEntrySize = 280;

// Entry flag bits.
enum : int16_t {
    kEntryMarked = 0x0001,      // takes part in stacking
    kEntryMatchStored = 0x0004, // a star-match result was stored into the entry
};

// Stacking option bits the list itself reads.
enum : uint16_t {
    kStackSelectLimit = 0x0002,
    kStackUnmarked = 0x0004,
    kStackBlockRange = 0x0800,
    kStackUnmarkedUnaligned = 0x1000,
    kStackSigmaClip = 0x2000,
    kStackOptionsUnset = 0xFFFF,
    // The option bits the list stores; the higher ones are remembered apart.
    kStackListOptionsMask = 0xFFFF,
};

#pragma pack(push, 1)
struct ImageListEntry {
    float shiftX;  // 1/256 pixel; the user sees -x/256 pixels
    float shiftY;  // 1/256 pixel
    float angle;   // radians
    float scaling; // 1 = none
    float aspect;  // 1 = none
    float preamp;  // 1 = none
    uint32_t format;
    TRANS trans;
    uint8_t reserved[4];
    int16_t flags;
    uint16_t deviation; // 1/256 units; 0 = not evaluated
    int32_t position;   // display position, 0-based
    uint32_t frame;     // frame within the file
    uint16_t width;     // at alignment time, 0 unknown
    uint16_t height;
    int32_t starsInSection;
    int32_t stars;
    double fwhm;
    double eccentricity;
    double ellipticityAngle;
    double chi2;
    double drift;
    int32_t frameTime;    // ms, 0 unknown
    int32_t frameCache;   // 0: no cached frame-index entry
    int64_t frameFilePos; // position in the video file

    // Copies the neutral entry over the prefix.
    void Reset();
    // Shift, angle and scaling are exactly the neutral values.
    bool IsUntransformed() const;
    // Both shifts whole pixels (the truncated value has 0 in its low 8 bits),
    // angle 0, scaling 1 and a transformation of order below 2: the frame can be
    // added pixel for pixel.
    bool IsWholePixelShift() const;
    // Deviation evaluated or geometry not neutral.
    bool IsAligned() const { return deviation != 0 || !IsUntransformed(); }
    bool IsMarked() const { return (flags & kEntryMarked) != 0; }
    void SetMarked(bool on) { flags = int16_t(on ? flags | kEntryMarked : flags & ~kEntryMarked); }
    void SetAngle(double a);
    void SetScaling(double s);
    void ClearGeometry();
    // The linear transformation of the shift, angle and scaling.
    void DeriveLinearTrans();
    void ScaleShift(double f);
    // Shift, scaling and angle from the (edited) linear coefficients.
    void GeometryFromTrans();

    // Where the entry's alignment moves things (entry_geometry.cpp).
    // Cosine and sine of the angle, exactly 0, 1 or -1 within 1e-7 of them, so
    // that turns by multiples of 90 degrees stay exact.
    double Cos() const;
    double Sin() const;
    // Maps a point in 1/256 pixel relative to the image centre through the
    // rotation, scaling and shift (truncated towards zero).
    void MapPoint(int32_t& x, int32_t& y) const;
    // Moves the rectangle's starts by the shift in whole pixels (rounded towards
    // minus infinity), never below 0; the counts stay.
    void ShiftRect(ImageRect& rect) const;
    // Moves the rectangle's centre, relative to an image of w x h, through
    // MapPoint; starts never below 0, counts stay.
    void MapRect(ImageRect& rect, int32_t w, int32_t h) const;
    // The alignment kept for the same pixels when the points it is measured from
    // move: the master's centre by (mx, my) and the frame's by (fx, fy) pixels of
    // the old grids (a crop moves both the origin and the centre of every
    // frame). A frame turned or scaled about the old centres gets the translation
    // that turning about the new ones needs.
    void MoveCentres(double mx, double my, double fx, double fy);
};
#pragma pack(pop)

static_assert(sizeof(ImageListEntry) == kImageListEntrySize, "stored byte for byte");
static_assert(offsetof(ImageListEntry, format) == 24);
static_assert(offsetof(ImageListEntry, trans) == 28);
static_assert(offsetof(ImageListEntry, reserved) == 196);
static_assert(offsetof(ImageListEntry, flags) == 200);
static_assert(offsetof(ImageListEntry, deviation) == 202);
static_assert(offsetof(ImageListEntry, position) == 204);
static_assert(offsetof(ImageListEntry, frame) == 208);
static_assert(offsetof(ImageListEntry, width) == 212);
static_assert(offsetof(ImageListEntry, height) == 214);
static_assert(offsetof(ImageListEntry, starsInSection) == 216);
static_assert(offsetof(ImageListEntry, stars) == 220);
static_assert(offsetof(ImageListEntry, fwhm) == 224);
static_assert(offsetof(ImageListEntry, drift) == 256);
static_assert(offsetof(ImageListEntry, frameTime) == 264);
static_assert(offsetof(ImageListEntry, frameCache) == 268);
static_assert(offsetof(ImageListEntry, frameFilePos) == 272);

// The neutral entry: no shift or angle, scaling, aspect and preamp 1, all else 0.
const ImageListEntry& GetNeutralImageListEntry();
// A shift in 1/256 pixel as whole pixels (arithmetic shift of the truncated value,
// saturated at the integer range): where a whole-pixel frame is placed.
int32_t WholePixelShift(float shift);

// TRANS operations the list and its editors use.
// Writes the 23 values [order, cx[8], cy[8], N_match, N_ok, N, sig, N_Master, sy]
// into a one-dimensional array (sized to 23 when empty); ArryError otherwise.
void TransToArray(const TRANS& t, Arry& array);
// Takes the distortion terms of a 2 x 6 template (order 4); without one an
// order-4 record becomes linear.
void TransSetDistortion(TRANS& t, const Arry* distortionTemplate);
void TransCopyDistortion(TRANS& target, const TRANS& source, bool onlyIfPresent);
bool TransIsSimilarity(const TRANS& t);

// The image reader's answer for a file that may hold several frames: n = 0 a
// single image; n > 0 frames listed in `list` (list[0] = count listed, then the
// frame numbers; fewer listed than n: key frames of a video); n < 0 the file has
// -n frames counted from 0 and list may be the video frame index (1 + 3 words per
// frame). The reader installs it; without one every file is a single image.
using ImageFrameCounter = int32_t (*)(const char* path, std::vector<int32_t>& list);
void SetImageFrameCounter(ImageFrameCounter counter);

// The window that owns a list, as the list sees it.
class ImageListOwner {
public:
    virtual ~ImageListOwner() = default;
    // The video-frame question for a video with `keyFrames` key frames: 0 all
    // frames, 1 key frames only, 2 key frames without the first; cancel = 0.
    virtual int32_t ChooseVideoFrames(int32_t keyFrames) = 0;
};

class ImageList : public DroppedFiles {
public:
    explicit ImageList(ImageListOwner* owner = nullptr);

    // Completes an entry that was just stored by name (adding files) and appends
    // the further frames of a multi-frame file; returns how many were appended.
    int32_t ExtraEntries(uint32_t slot) override;
    // Converts a stored entry of an older, shorter layout.
    bool FillNewPrefix(char* bytes, uint32_t added) override;

    ImageListEntry* Entry(uint32_t slot);
    const ImageListEntry* Entry(uint32_t slot) const;
    ImageListOwner* Owner() const { return owner_; }

    // Queries.
    bool HasMaster() const { return master >= 0 && uint32_t(master) < Count(); }
    const ImageListEntry* MasterEntry() const;
    const char* MasterFileName() const;
    int32_t MasterPosition() const;
    int32_t FindByNumber(int32_t position) const;
    int32_t FindByNameAndFrame(const char* path, int32_t frame, int32_t from) const;
    int32_t CountMarked(bool inBlock) const;
    int32_t CountUnaligned() const;
    int32_t CountFrames() const { return int32_t(Count()) - (HasMaster() ? 1 : 0); }
    bool BlockRange(int32_t& first0, int32_t& last) const;
    bool IsBlockRangeActive() const;
    int32_t CheckMasterChange(int32_t slot) const;
    int32_t NextCandidate(int32_t position, uint32_t flags) const;
    int32_t StackCandidate(int32_t position, int32_t& limit, bool skipMaster) const;
    uint32_t DefaultStackOptions(bool forConversion) const;

    // Changes.
    void Assign(const ImageList& other);
    bool SetMaster(int32_t slot);
    void SetBlockRange(int32_t first, int32_t last);
    void RemoveSlot(uint32_t slot);

    // The stored record; the container's error text or null.
    const char* Write(xdfile& xdf);
    const char* ReadRecord(xdfile& xdf, int32_t n);
    const char* AppendRecord(xdfile& xdf, int32_t n);

    // List fields.
    uint16_t darkIntensityLimit = 512;
    uint16_t darkDifferenceLimit = 0;
    uint16_t stackOptions = kStackOptionsUnset;
    int16_t stackScaling = 0;
    uint16_t mixLimitLow = 10240;
    uint16_t mixLimitHigh = 40960;
    double mixWeight = 5.0;
    float selectLimit = 1.0f;
    uint16_t zeroOffset = 512;
    float normalGain = 1.0f;
    int32_t resumePosition = -1;
    int32_t rangeFirst = 1;
    int32_t rangeLast = 0;
    uint16_t deviationLimitHigh = 1000;
    uint16_t varianceClipLow = 10000;
    uint16_t kappa = 300;
    bool masterFrameOption = false;
    bool rawSizeCompat = false;
    ImageRect sections[2];
    int32_t master = -1;
    bool active = false;
    int32_t skippedProbes = 0;

private:
    void CopyFields(const ImageList& other);
    const char* Read(xdfile& xdf, int32_t n, bool append);

    ImageListOwner* owner_;
};

// Case-insensitive comparison of program-text names (file extensions).
bool SamePathNoCase(const char* a, const char* b);
// Exact comparison of program-text paths.
bool SamePath(const char* a, const char* b);
