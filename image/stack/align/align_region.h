// The arithmetic of the manual alignment: a region of the master and its place in
// the current frame (in 1/256 pixel), the 8-bit pictures it is compared on, the
// comparison measures, the centroid steps, the whole-step and sub-pixel offset
// searches, the placing of one or two coupled regions and the transformation
// they give. No windows here; the alignment dialog shows the pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImageRect;
struct ImageListEntry;

// An 8-bit picture of three channels (blue, green, red per pixel); rows are
// counted as the image arrays count them (row 0 first).
struct RegionPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgr;

    void Create(int32_t w, int32_t h);
    bool Empty() const { return width <= 0 || height <= 0; }
    uint8_t* Pixel(int32_t x, int32_t y) {
        return bgr.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    }
    const uint8_t* Pixel(int32_t x, int32_t y) const {
        return bgr.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    }
};

// The outside flags of a region's last move.
enum : uint8_t {
    kRegionLeftOut = 1,
    kRegionRightOut = 2,
    kRegionLowOut = 4,
    kRegionHighOut = 8,
};

struct AlignRegion {
    double masterCx = 0.0, masterCy = 0.0; // centroid of the master picture from its centre
    double sharpness = 0.01;
    double measure = 100.0; // the shown comparison value
    RegionPicture master;
    RegionPicture difference;
    RegionPicture frame;
    uint8_t outside = 0;
    int32_t width = 0, height = 0;
    int32_t originX = 0, originY = 0; // section start x 256
    int32_t centreX = 0, centreY = 0; // region centre from the master's centre
    int32_t curX = 0, curY = 0;
    int32_t prevX = 0, prevY = 0;
    int32_t startX = 0, startY = 0;
    int32_t zoom = 1; // > 1 magnified, < 0 shrunk by its negative
    bool wholeFrame = false;

    // From a section of a master of `masterW` x `masterH` pixels.
    void Setup(const ImageRect& section, int32_t masterW, int32_t masterH);
    int32_t ToScreen(int32_t n) const;
    int32_t FromScreen(int32_t n) const;
};

// Whole-pixel rounding (half a pixel rounds down) and the rounding to the
// resolution r (0 .. 3: 1, 1/2, 1/4, 1/8 pixel).
int32_t RoundWholePixel(int32_t v);
int32_t RoundResolution(int32_t v, int32_t r);

// An offset in 1/256 pixel as the dialog writes it: "-", whole pixels, and "'"
// with the eighths when there are any.
void FormatOffset(std::string& text, int32_t value);

// The sharpness of a rectangle of a picture (-1 when too small or dark).
double RegionSharpness(const RegionPicture& picture, int32_t x0, int32_t y0, int32_t w, int32_t h);

// The settings of the comparison and the searches.
struct RegionSearch {
    int32_t unit = 256;             // 256, or 512 for undecoded Bayer frames
    int32_t resolution = 0;         // 0 .. 3
    int32_t step = 256;             // unit >> resolution, or 512
    int32_t cx = 0, cy = 0;         // the centring offsets
    int32_t method = 0;             // 0 correlation, 1 linear, 2 quadratic, 3 multipl., 4 gradient
    uint16_t levels[3] = {1, 1, 1}; // a channel with level 0 takes no part
    int32_t radius = 2;             // search radius in steps
    int32_t interpolation = 1;      // half width of the sub-pixel grid; 0 none
};

// The words of the manual alignment settings (22 16-bit words; word 0 their size).
enum : int {
    kManualWordLevels = 1,
    kManualWordBackgrounds = 4,
    kManualWordSearches = 7,
    kManualWordRadius = 9,
    kManualWordMethod = 10,
    kManualWordOptions = 11,
    kManualWordResolution = 12,
    kManualWordLimit = 13, // a double over words 13 .. 16
    kManualWordInterpolation = 17,
    kManualWordStop = 18,
};

// Option bits of the manual alignment (word kManualWordOptions of its settings).
enum : uint16_t {
    kManualAlwaysCentroid = 0x001,
    kManualLockMarked = 0x002,
    kManualAutoAdjust = 0x004,
    kManualParallel = 0x008,
    kManualRotation = 0x010,
    kManualFollow = 0x020,
    kManualFromPosition = 0x040,
    kManualOnlyMarked = 0x080,
    kManualSnapScale = 0x100,
    kManualDistortion = 0x200,
    // Set in every stored word of the current layout; an older word lacks it
    // and has kManualLegacyInverted inverted.
    kManualCurrentLayout = 0x8000,
    kManualLegacyInverted = kManualAutoAdjust | kManualFromPosition,
};

// One or two regions compared against the current frame picture.
class RegionMatcher {
public:
    RegionSearch search;
    uint16_t options = 0;
    const RegionPicture* frame = nullptr; // the whole frame picture
    AlignRegion regions[2];
    int32_t count = 1;

    bool Rotation() const { return count == 2 && (options & kManualRotation); }

    // The master picture's centroid and sharpness (after it was filled).
    void MasterStatistics(AlignRegion& r) const;
    double CompareMeasure(const AlignRegion& r) const;
    double DisplayMeasure(AlignRegion& r) const;
    void CentroidShift(const AlignRegion& r, int32_t& dx, int32_t& dy) const;
    void MoveRegionTo(AlignRegion& r, int32_t tx, int32_t ty, int32_t steps) const;
    void PixelSearch(AlignRegion& r) const;
    void SearchOffset(AlignRegion& r) const;
    bool SubPixel() const { return search.step != search.unit && search.interpolation != 0; }
    // Region i (-1 all) to a target with up to `steps` centroid steps and a search
    // when steps is not 0.
    void PlaceRegion(int32_t i, int32_t tx, int32_t ty, int32_t steps, bool noSnap);
    // flags -1 all regions; else bit 0 the region, bit 3 this region only.
    void MoveRegions(int32_t flags, int32_t& dx, int32_t& dy, int32_t steps);
    // Moves region i by whole pixels and snaps it to whole pixels.
    void MoveRegionPixels(int32_t i, int32_t dx, int32_t dy);
    double SumMeasures() const;
    // Angle and scale from the two regions' centres and positions.
    void RegionRotation(double& angle, double& scale) const;
    // Shift, angle and scale of an entry from the current positions.
    void ComputeTransform(ImageListEntry& e) const;
    // The start positions from an entry's stored alignment.
    void PredictRegions(const ImageListEntry& e);
    // Exchanges current and start positions and places the regions there.
    void SwapPositions();
};
