// BadPixelData, an image window's crop and bad-pixel data: one double array that
// holds a small header, the crop word and the sorted lists of bad pixels, whole
// bad rows and whole bad columns with an index by column; BadPixelReader, the
// lookup and ring interpolation over it; and the crop-rectangle rule of readers.
#pragma once

#include <cstddef>
#include <cstdint>

class Arry;

#pragma pack(push, 1)
// One listed pixel: x = -1 is every column of row y, y = -1 every row of column x.
// Coordinates count from the left and top edges of the uncropped image.
struct BadPixelEntry {
    int16_t x;
    int16_t y;
    uint8_t mask; // bad channels: bit 0 red, bit 1 green, bit 2 blue
    uint8_t zero[3];
};
static_assert(sizeof(BadPixelEntry) == 8);
static_assert(offsetof(BadPixelEntry, y) == 2);
static_assert(offsetof(BadPixelEntry, mask) == 4);

// One run of pixel entries with the same x.
struct BadPixelIndexEntry {
    int16_t x;
    uint16_t count;
    int32_t first;
};
static_assert(sizeof(BadPixelIndexEntry) == 8);
static_assert(offsetof(BadPixelIndexEntry, count) == 2);
static_assert(offsetof(BadPixelIndexEntry, first) == 4);

// The pixel columns or rows removed at each edge.
struct BadPixelCrop {
    uint16_t left;
    uint16_t right;
    uint16_t top;
    uint16_t bottom;
};
static_assert(sizeof(BadPixelCrop) == 8);
static_assert(offsetof(BadPixelCrop, top) == 4);
#pragma pack(pop)

constexpr uint8_t kBadAllChannels = 7;

// The sort order of the lists: x, then y, each as the unsigned 16-bit value
// (v + 1) mod 65536, so that -1 comes first. Negative, 0 or positive.
int32_t CompareBadPixelEntries(const BadPixelEntry& a, const BadPixelEntry& b);

// The array layout (one-dimensional, doubles): N, H (1), the reference height, the
// crop word, N pixel entries, R, R index entries. An array without elements is no
// crop and no bad pixels.
namespace BadPixelData {
// Sorts and compacts the n entries of `list` in place and builds `target` from
// them; crop = four values left, right, top, bottom (cut to 16 bits) or null.
// Without pixels and crop the target is emptied.
void Build(BadPixelEntry* list, int32_t n, const int32_t* crop, int32_t referenceHeight,
           Arry& target);
// n + r + 5 zeroed elements with N, H = 1, the reference height and R set; returns
// the address of the crop word, followed by room for the entries.
char* Allocate(int32_t n, int32_t r, int32_t referenceHeight, Arry& target);
// Only the crop word (four values or null); true when anything changed. Removing
// the crop of data without pixels empties it.
bool SetCrop(const int32_t* crop, Arry& target);
// The crop word; zeros and false for empty or malformed data.
bool GetCrop(const Arry& data, BadPixelCrop& crop);
} // namespace BadPixelData

// A camera RAW image being read, one 16-bit value per pixel: the row access gives
// the values of a stored row (loading it when another row is current; a pointer
// stays valid until the next call), null when the row cannot be had.
struct RawRowSource {
    int32_t width = 0;
    int32_t height = 0;
    bool topDown = false; // stored row 0 is the picture's top row
    int32_t phase = 0;    // Bayer phase bits: 1 = x, 2 = y
    uint16_t* (*row)(void* context, int32_t storedRow) = nullptr;
    void* context = nullptr;
};

// A cursor over BadPixelData for one operation; borrows the array's block.
class BadPixelReader {
public:
    // Opens over the data; data that is empty, not a compact double list or whose
    // counts do not fit its length reads as no crop and no pixels.
    void Open(const Arry* data);

    int32_t Count() const { return count; }
    int32_t ReferenceHeight() const { return referenceHeight; }
    const BadPixelCrop& Crop() const { return crop; }
    BadPixelEntry Entry(int32_t i) const;

    // The bad-channel mask of pixel (x, y) in file coordinates; 0 when good.
    uint8_t MaskAt(int32_t y, int32_t x);

    // Fills every listed bad pixel of a two-dimensional array of dRGB16-layout
    // elements (stored bottom-up) from the mean of its nearest good neighbours.
    // mode < 0: colour pixels, per channel of the mask; 0 … 3: a one-plane Bayer
    // mosaic in word 0 with phase bits px = bit 0, py = bit 1; 4 … 7: the mosaic
    // spread over the colour words; + 8 (modes 0 … 15): the nearest ring is skipped.
    // False when there are no entries or the array is empty.
    bool InterpolateArray(Arry& pixels, int32_t mode);
    // How far from a bad pixel the neighbours it is filled from may lie, in rows.
    static constexpr int32_t kReachRows = 64;
    // InterpolateArray's colour mode (-1) for word 0 of a grey image of width ×
    // height read a band at a time: `held` rows from array row heldFirst on
    // (counted from the bottom, `width` samples each) are at `samples`, and the
    // listed pixels of array rows [fillFirst, fillEnd) are filled in them. The
    // held rows must reach kReachRows beyond the filled ones (or the image's
    // edge); the values are those InterpolateArray gives that word. False when
    // there are no entries.
    bool InterpolateGreyRows(uint16_t* samples, int32_t width, int32_t height, int32_t heldFirst,
                             int32_t held, int32_t fillFirst, int32_t fillEnd);
    // The same for a camera RAW image while it is read (one value per pixel): the
    // Bayer lattice of the source's phase, or every neighbour with notBayer; the
    // nearest ring is never skipped. False when there are no entries.
    bool InterpolateRaw(const RawRowSource& raw, bool notBayer);

private:
    const char* entries = nullptr;
    int32_t count = 0;
    int32_t current = 0;
    int32_t indexCount = 0;
    const char* index = nullptr;
    bool hasRowGroup = false;
    BadPixelIndexEntry rowGroup{};
    int32_t cachedPosition = 0;
    int32_t referenceHeight = 0;
    BadPixelCrop crop{};

    BadPixelIndexEntry IndexAt(int32_t i) const;
};

// The rows a reader delivers of a frame: columns x0 … x1 - 1 and stored rows
// y0 … y1 - 1 of a full frame of width × height; with topDown stored row 0 is the
// picture's top row.
struct CropRect {
    int32_t x0;
    int32_t x1;
    int32_t y1;
    int32_t y0;
    int32_t width;
    int32_t height;
    uint8_t topDown;
};

// Applies the crop word to a rectangle of the full frame, keeping at least
// minSize columns and rows when minSize > 0.
void ApplyCropRule(CropRect& rect, const BadPixelCrop& crop, int32_t minSize);

// The margins a reader keeps after cropping a frame.
struct CropMargins {
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

// A reader's crop from the data: `rect` (its width, height and topDown set) is
// reset to the full frame, the crop word applied with the rule when it is not
// zero, and the effective margins stored. Returns the crop's Bayer parity: bit 0
// the left margin odd, bit 1 the top margin odd.
int32_t CropFromBadPixelData(CropRect& rect, const Arry* data, int32_t minSize,
                             CropMargins& margins);
