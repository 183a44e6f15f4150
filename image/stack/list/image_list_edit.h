// Operations on a whole image list: removing entries by criteria, marking by
// deviation, shift or rotation, reordering, removing a range of positions,
// scaling all shifts, and the one-line alignment text of an entry that the list
// displays show.
#pragma once

#include <cstdint>
#include <string>

class ImageList;
struct ImageListEntry;

// Criteria of RemoveEntries.
enum : uint32_t {
    kRemoveUnmarked = 0x01,   // the master's slot is spared
    kRemoveMissing = 0x02,    // the file does not exist
    kRemoveDuplicates = 0x04, // same path (exactly) and frame: the later one
    kRemoveAll = 0x08,
    kRemoveDeviation = 0x10, // deviation above the limit
    kRemoveFiles = 0x20,     // also delete the files of the removed entries
    kRemoveUnaligned = 0x40, // not aligned (an enabled master is spared)
};

// Whether a file exists, and moving a file to the trash (true when it is gone);
// the window installs the trash, which needs the desktop.
using ImageFileTest = bool (*)(const char* path);

// Removes the entries that meet any criterion, from the last slot to the first;
// returns the number of files that could not be deleted (their entries stay).
int32_t RemoveEntries(ImageList& list, uint32_t criteria, double limit,
                      ImageFileTest trash = nullptr);
// Kinds 1 mark, 2 reset to neutral (position = slot), 3 invert, 4 clear the size
// words, 5/6/7 mark when the limit is not below the deviation / squared shift /
// folded rotation, 8 position = slot, 33 unmark, 37/38/39 unmark when above the
// limit. Over the block range when `inBlock` and the range is on.
void MarkEntries(ImageList& list, int32_t kind, double limit, bool inBlock);
// The entry at position `from` goes to `to`, the others close up.
void MovePosition(ImageList& list, int32_t from, int32_t to);
// Stores the entries in the order of their positions.
void FixOrder(ImageList& list);
// Removes the positions from..to (the master survives; the following positions
// go instead); returns the new count.
uint32_t RemovePositionRange(ImageList& list, int32_t from, int32_t to);
// Every shift times f; the size words of all entries but the master cleared.
void ScaleShifts(ImageList& list, double f);
// Makes the entry in `slot` the (switched-on) master and expresses every marked
// or transformed entry's shift, angle and scaling relative to it; the entry
// itself becomes neutral. Its polynomial transformation is switched off (order
// 0), and so is the old master's, which keeps the inverted linear part of a
// higher-order or anisotropic one (not in force). An entry of order 0 or 4
// leaves every transformation as it is. False when the slot is out of range.
bool MakeMaster(ImageList& list, int32_t slot);
// The master change that keeps the new master's former alignment: with a
// record and another slot than the master's (switched on or off), the first 200
// bytes of the entry (geometry and transformation) go into the record, an old
// master is marked and takes the entry's deviation, and the list is
// re-referenced (MakeMaster). For the master's own slot the record's geometry
// is cleared. Otherwise the master simply becomes the slot. False when the slot
// is out of range.
bool SetMasterKeepAlignment(ImageList& list, int32_t slot, ImageListEntry* record);
// FormatAlignment's flags; bits kAlignLineNumberShift and up hold the number - 1.
enum : uint32_t {
    kAlignLineFullPath = 0x01,     // the full path instead of the file name
    kAlignLineNumbered = 0x02,     // a leading number
    kAlignLineNoName = 0x04,       // no file name
    kAlignLineCompactScale = 0x08, // a scaling of 1 left out
    kAlignLineNumberShift = 8,
};
// The alignment line of an entry (flags kAlignLine…).
void FormatAlignment(const ImageListEntry& e, const char* path, std::string& text, uint32_t flags);
// A slot's file exists (through the program's path boundary).
bool ImageFileExists(const char* path);
