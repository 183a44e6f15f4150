// Building, reading and looking up the crop and bad-pixel data, and the crop
// rectangle rule of the image readers.
#include "image/calib/badpixels/bad_pixel_data.h"

#include "core/arrays/arry.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Packs crop margins and a bad-pixel list into a one-dimensional array of doubles, whose 8-byte
// elements hold either a number or a small record, and looks pixels up in it. Build sorts and
// compacts a list, then writes counts, crop word, entries and an index with one record per run of
// equal x; SetCrop changes the crop word alone. Reading goes through ParseLayout, which checks the
// counts against the array's length. BadPixelReader::Open has to run before MaskAt, which searches
// the index from the column it found last. The crop functions turn stored margins into a
// rectangle.
constexpr int32_t kElement = 8;

// Puts -1, the mark of a whole row or column, in front: -1 gives 0, 0 gives 1, 32767 gives 32768.
// Other negative values come last, -2 giving 65535.
uint16_t SortKey(int16_t v) {
    return static_cast<uint16_t>(static_cast<uint16_t>(v) + 1);
}

// Copying bytes lets an element of a double array be read as a packed record without breaking the
// aliasing rules.
template <class T> T Load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> void Store(char* p, const T& v) {
    std::memcpy(p, &v, sizeof v);
}

// A stored count: a whole number in 0 … limit.
bool ToCount(double v, int64_t limit, int32_t& out) {
    // Written as a negation so that NaN fails too; the range has to be settled before the cast to
    // an integer.
    if (!(v >= 0.0 && v <= static_cast<double>(limit))) return false;
    const auto n = static_cast<int32_t>(v);
    if (static_cast<double>(n) != v) return false;
    out = n;
    return true;
}

// Where the parts of a data array lie; false for empty or malformed data.
struct Layout {
    // Element order: n, h, the h header values, crop word, n entries, r, r index records. With h =
    // 1 and n = 4 the crop word is element 3, the entries are 4 … 7, r is element 8 and the index
    // starts at 9.
    const char* base = nullptr;
    int32_t n = 0;
    int32_t h = 0;
    int32_t r = 0;
    int32_t referenceHeight = 0;

    const char* CropWord() const { return base + int64_t{kElement} * (h + 2); }
    const char* Entries() const { return base + int64_t{kElement} * (h + 3); }
    const char* Index() const { return base + int64_t{kElement} * (h + 4 + n); }
};

bool ParseLayout(const Arry* data, Layout& layout) {
    // The result is filled in only after the last check, so a failed parse leaves an empty layout.
    layout = Layout{};
    if (!data || data->NumDims() != 1 || data->Type() != kArryDouble) return false;
    int64_t step = 0;
    const char* base = data->FirstPtr(&step);
    if (!base || step != kElement) return false;
    const int64_t length = data->DimSize(0);
    if (length < 5) return false;
    auto element = [base](int64_t i) { return Load<double>(base + kElement * i); };
    Layout l;
    l.base = base;
    if (!ToCount(element(0), length, l.n) || !ToCount(element(1), length, l.h)) return false;
    // Each count may be as large as the length, so the sum is made in 64 bits. The element holding
    // r must exist before it is read, and its r records must then end within the array.
    const int64_t rAt = int64_t{l.h} + 3 + l.n;
    if (rAt >= length) return false;
    if (!ToCount(element(rAt), length, l.r)) return false;
    if (rAt + 1 + l.r > length) return false;
    if (l.h > 0) {
        // Only the first header value is used; a height that is NaN, not positive or too large for
        // the integer counts as 0.
        const double height = element(2);
        l.referenceHeight =
            height > 0.0 && height < 2147483647.0 ? static_cast<int32_t>(height) : 0;
    }
    layout = l;
    return true;
}

bool CropIsZero(const int32_t* crop) {
    return !crop || (crop[0] == 0 && crop[1] == 0 && crop[2] == 0 && crop[3] == 0);
}

// Margins are expected in 0 … 65535: the casts keep the low 16 bits.
BadPixelCrop CropWordOf(const int32_t* crop) {
    if (!crop) return BadPixelCrop{};
    return BadPixelCrop{static_cast<uint16_t>(crop[0]), static_cast<uint16_t>(crop[1]),
                        static_cast<uint16_t>(crop[2]), static_cast<uint16_t>(crop[3])};
}

// Writes the crop word of well-formed data. Another array may share the block:
// the change is this array's alone.
void StoreCrop(Arry& target, const BadPixelCrop& crop) {
    // Has to come before the parse, since the layout's pointers must point into the block that is
    // written.
    target.MakeUnique();
    Layout l;
    if (ParseLayout(&target, l)) Store(const_cast<char*>(l.CropWord()), crop);
}

} // namespace

// Orders by x, then y, with -1 first: whole rows (x = -1) lead the list, and a whole column's
// entry (y = -1) leads its column. Compaction and lookup rely on this.
int32_t CompareBadPixelEntries(const BadPixelEntry& a, const BadPixelEntry& b) {
    if (SortKey(a.x) != SortKey(b.x)) return SortKey(a.x) < SortKey(b.x) ? -1 : 1;
    if (SortKey(a.y) != SortKey(b.y)) return SortKey(a.y) < SortKey(b.y) ? -1 : 1;
    return 0;
}

// Lays out an array with one header value, zeroed except for the counts and the height, and
// returns the address of its crop word. The 5 fixed elements are n, h, the height, the crop word
// and r.
char* BadPixelData::Allocate(int32_t n, int32_t r, int32_t referenceHeight, Arry& target) {
    const int64_t elements = int64_t{n} + r + 5;
    if (n < 0 || r < 0 || elements > INT32_MAX) throw ArryError(ArryError::kBadSize, &target, 0);
    target.Construct1D(kArryDouble, static_cast<int32_t>(elements));
    char* base = target.FirstPtr();
    std::memset(base, 0, static_cast<size_t>(elements) * kElement);
    Store(base, static_cast<double>(n));
    Store(base + kElement, 1.0);
    Store(base + 2 * kElement, static_cast<double>(referenceHeight));
    Store(base + int64_t{kElement} * (4 + n), static_cast<double>(r));
    return base + 3 * kElement;
}

void BadPixelData::Build(BadPixelEntry* list, int32_t n, const int32_t* crop,
                         int32_t referenceHeight, Arry& target) {
    // Without a list only the crop is stored. Otherwise the caller's list is sorted and compacted
    // in place, so its contents change.
    if (n < 0 || !list) n = 0;
    std::stable_sort(list, list + n, [](const BadPixelEntry& a, const BadPixelEntry& b) {
        return CompareBadPixelEntries(a, b) < 0;
    });
    int32_t i = 0;
    // An entry with both coordinates -1 names neither a row nor a column; sorting has put these
    // first.
    while (i < n && list[i].x == -1 && list[i].y == -1)
        ++i;

    // Compact in place: list[0 … kept - 1] are the kept entries.
    int32_t kept = 0;
    int32_t columnStart = -1; // first kept entry of the current column
    std::vector<int16_t> wholeRows;
    for (; i < n; ++i) {
        BadPixelEntry e = list[i];
        if (kept > 0 && list[kept - 1].x == e.x && list[kept - 1].y == e.y) {
            BadPixelEntry& last = list[kept - 1];
            // Equal positions merge into one entry: masks 1 and 4 become 5, while a zero mask on
            // either side makes it kBadAllChannels.
            last.mask = last.mask != 0 && e.mask != 0 ? static_cast<uint8_t>(last.mask | e.mask)
                                                      : kBadAllChannels;
            continue;
        }
        if (e.x != -1) {
            // The whole column's entry was kept first, so its later single pixels add nothing.
            if (columnStart >= 0 && list[columnStart].x == e.x && list[columnStart].y == -1)
                continue;
            if (std::binary_search(wholeRows.begin(), wholeRows.end(), e.y)) continue;
        } else {
            // Whole rows come first, sorted by y.
            wholeRows.push_back(e.y);
        }
        if (kept == 0 || list[kept - 1].x != e.x) columnStart = kept;
        e.zero[0] = e.zero[1] = e.zero[2] = 0;
        // kept never passes i, so no entry still to be read is overwritten.
        list[kept++] = e;
    }

    // The array's size depends on the number of runs, so they are counted before allocation. Kept
    // positions (-1,4), (3,7), (3,9), (10,-1) make 3 runs and 4 + 3 + 5 = 12 elements; their index
    // records (x, count, first) are (-1,1,0), (3,2,1) and (10,1,3).
    int32_t runs = 0;
    for (int32_t k = 0; k < kept; ++k) {
        if (k == 0 || list[k].x != list[k - 1].x) ++runs;
    }
    if (kept == 0 && CropIsZero(crop)) {
        target.Reset();
        return;
    }
    char* word = Allocate(kept, runs, referenceHeight, target);
    Store(word, CropWordOf(crop));
    char* entries = word + kElement;
    // A crop alone comes without a list.
    if (kept > 0) std::memcpy(entries, list, static_cast<size_t>(kept) * kElement);
    // The extra element skipped is r, which Allocate has already written.
    char* index = entries + int64_t{kElement} * (kept + 1);
    int32_t run = 0;
    for (int32_t k = 0; k < kept; ++k) {
        if (k > 0 && list[k].x == list[k - 1].x) continue;
        int32_t end = k + 1;
        while (end < kept && list[end].x == list[k].x)
            ++end;
        // A run holds distinct 16-bit y values, at most 65535 after compaction.
        const BadPixelIndexEntry entry{list[k].x, static_cast<uint16_t>(std::min(end - k, 65535)),
                                       k};
        Store(index + int64_t{kElement} * run++, entry);
    }
}

bool BadPixelData::GetCrop(const Arry& data, BadPixelCrop& crop) {
    // Cleared first, so the caller gets zero margins when the data is empty or malformed. True
    // means well-formed data, even with a zero crop.
    crop = BadPixelCrop{};
    Layout l;
    if (!ParseLayout(&data, l)) return false;
    crop = Load<BadPixelCrop>(l.CropWord());
    return true;
}

// Returns true only when the array was changed. A zero or null crop clears the margins but keeps a
// bad-pixel list.
bool BadPixelData::SetCrop(const int32_t* crop, Arry& target) {
    Layout l;
    const bool present = ParseLayout(&target, l);
    if (CropIsZero(crop)) {
        if (!present) return false;
        const BadPixelCrop old = Load<BadPixelCrop>(l.CropWord());
        if (old.left == 0 && old.right == 0 && old.top == 0 && old.bottom == 0) return false;
        if (l.n > 0) {
            StoreCrop(target, BadPixelCrop{});
        } else {
            // With neither entries nor margins left, the array becomes empty, as Build leaves it
            // in that case.
            target.Reset();
        }
        return true;
    }
    const BadPixelCrop wanted = CropWordOf(crop);
    if (!present) {
        // Empty or malformed data is replaced by a new array holding the crop alone, with
        // reference height 0.
        Store(Allocate(0, 0, 0, target), wanted);
        return true;
    }
    const BadPixelCrop old = Load<BadPixelCrop>(l.CropWord());
    if (std::memcmp(&old, &wanted, sizeof old) == 0) return false;
    StoreCrop(target, wanted);
    return true;
}

// --- BadPixelReader ----------------------------------------------------------------

void BadPixelReader::Open(const Arry* data) {
    *this = BadPixelReader{};
    Layout l;
    if (!ParseLayout(data, l)) return;
    crop = Load<BadPixelCrop>(l.CropWord());
    referenceHeight = l.referenceHeight;
    count = l.n;
    // These pointers lead into the array's own block, so the array must outlive the reader and
    // stay unchanged while it is used.
    entries = l.n > 0 ? l.Entries() : nullptr;
    index = l.Index();
    indexCount = l.r;
    if (indexCount > 0) {
        const BadPixelIndexEntry first = IndexAt(0);
        // Whole rows sort first, so their run can only be record 0. Taking it out leaves the
        // columns in ascending unsigned x, the order MaskAt searches by.
        if (first.x == -1) {
            hasRowGroup = true;
            rowGroup = first;
            index += kElement;
            --indexCount;
        }
    }
    // Index entries must name entries that exist.
    auto inside = [this](const BadPixelIndexEntry& e) {
        return e.first >= 0 && int64_t{e.first} + e.count <= count;
    };
    if (hasRowGroup && !inside(rowGroup)) hasRowGroup = false;
    for (int32_t i = 0; i < indexCount; ++i) {
        // One column record pointing outside the list turns off the whole index, rows included;
        // the crop stays usable.
        if (!inside(IndexAt(i))) {
            indexCount = 0;
            hasRowGroup = false;
            break;
        }
    }
}

BadPixelEntry BadPixelReader::Entry(int32_t i) const {
    return Load<BadPixelEntry>(entries + int64_t{kElement} * i);
}

BadPixelIndexEntry BadPixelReader::IndexAt(int32_t i) const {
    return Load<BadPixelIndexEntry>(index + int64_t{kElement} * i);
}

uint8_t BadPixelReader::MaskAt(int32_t y, int32_t x) {
    if (hasRowGroup) {
        // Whole rows are asked before columns, so a row's nonzero mask wins over that of a column
        // or single pixel.
        for (int32_t i = rowGroup.first + rowGroup.count - 1; i >= rowGroup.first; --i) {
            const BadPixelEntry e = Entry(i);
            if (e.y == y && e.mask != 0) return e.mask;
        }
    }
    if (indexCount <= 0) return 0;
    const auto key = static_cast<uint16_t>(x);
    // Starting at the last column found keeps neighbouring lookups short. The lookup writes this
    // position, so threads cannot share a reader without locking.
    int32_t pos = std::clamp(cachedPosition, 0, indexCount - 1);
    int32_t found = -1;
    if (key < static_cast<uint16_t>(IndexAt(pos).x)) {
        for (int32_t i = pos - 1; i >= 0; --i) {
            if (static_cast<uint16_t>(IndexAt(i).x) <= key) {
                found = i;
                break;
            }
        }
    } else {
        for (int32_t i = pos; i < indexCount; ++i) {
            // Stops at the first column not below the key. With columns 3, 10 and 20, x = 15 stops
            // at 20, fails the equality test below and returns 0 with the cached position
            // unchanged.
            if (static_cast<uint16_t>(IndexAt(i).x) >= key) {
                found = i;
                break;
            }
        }
    }
    if (found < 0) return 0;
    const BadPixelIndexEntry column = IndexAt(found);
    if (static_cast<uint16_t>(column.x) != key) return 0;
    cachedPosition = found;
    // Also keeps Entry from being called when the list is empty and entries is null.
    if (column.count == 0) return 0;
    const BadPixelEntry head = Entry(column.first);
    if (head.y == -1) return head.mask;
    int32_t lo = column.first;
    int32_t hi = column.first + column.count - 1;
    // Outside 16 bits the cast below would wrap y onto another row.
    if (y < -32768 || y > 32767) return 0;
    const uint16_t wanted = SortKey(static_cast<int16_t>(y));
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const BadPixelEntry e = Entry(mid);
        if (SortKey(e.y) == wanted) return e.mask;
        if (SortKey(e.y) < wanted) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return 0;
}

// --- Crop rectangle ----------------------------------------------------------------

void ApplyCropRule(CropRect& rect, const BadPixelCrop& crop, int32_t minSize) {
    const int32_t w = rect.width;
    const int32_t h = rect.height;
    rect.x0 = crop.left;
    rect.x1 = w - crop.right;
    // The stored top and bottom refer to the picture, y0 and y1 to rows in memory. For height 100,
    // top 10 and bottom 5, the rows are 10 … 95 top-down and 5 … 90 bottom-up, ends excluded.
    if (rect.topDown) {
        rect.y0 = crop.top;
        rect.y1 = h - crop.bottom;
    } else {
        rect.y0 = crop.bottom;
        rect.y1 = h - crop.top;
    }
    if (minSize <= 0) return;
    if (rect.x1 - rect.x0 < minSize) {
        // Grows to the right if there is room, otherwise shifts to the right edge. With width 100
        // and minSize 16, x0 = 60 and x1 = 65 become 60 … 76; x0 = 90 and x1 = 95 become 84 … 100.
        if (w < crop.left + minSize) {
            rect.x1 = w;
            rect.x0 = std::max(w - minSize, 0);
        } else {
            rect.x1 = crop.left + minSize;
        }
    }
    // d is the number of rows lacking. Unlike in x, y1 stays and y0 moves down: 60 … 65 with
    // minSize 16 gives d = 11 and 49 … 65. If y0 is less than d, the rows start at 0 and y1 rises
    // instead: 4 … 9 becomes 0 … 20, if the height allows.
    const int32_t d = rect.y0 + minSize - rect.y1;
    if (d > 0) {
        if (rect.y0 < d) {
            rect.y1 = std::min(rect.y0 + minSize, h);
            rect.y0 = 0;
        } else {
            rect.y0 -= d;
        }
    }
}

int32_t CropFromBadPixelData(CropRect& rect, const Arry* data, int32_t minSize,
                             CropMargins& margins) {
    rect.x0 = 0;
    rect.x1 = rect.width;
    rect.y1 = rect.height;
    rect.y0 = 0;
    BadPixelCrop crop{};
    if (data && BadPixelData::GetCrop(*data, crop) &&
        (crop.left != 0 || crop.right != 0 || crop.top != 0 || crop.bottom != 0))
        ApplyCropRule(rect, crop, minSize);
    // Taken back from the rectangle, since the minimum size may have changed the stored margins.
    margins.left = rect.x0;
    margins.right = rect.width - rect.x1;
    margins.top = rect.topDown ? rect.y0 : rect.height - rect.y1;
    margins.bottom = rect.topDown ? rect.height - rect.y1 : rect.y0;
    // Bit 0 is set for an odd left margin, bit 1 for an odd top margin: left 3 and top 5 give 3,
    // left 2 and top 5 give 2.
    return (margins.left & 1) | ((margins.top & 1) << 1);
}
