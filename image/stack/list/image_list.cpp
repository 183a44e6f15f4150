/*
 * Keeps each image of a list as a fixed-size alignment entry stored as a prefix in front of its
 * path, and saves or loads the list with its stacking settings as an XDF record. ExtraEntries sets
 * up a newly added slot and expands a video into one entry per frame; FillNewPrefix converts the
 * shorter entries of older records to the present layout. Slots are storage places, while an
 * entry's position is its 0-based number in the list, so work by number goes through FindByNumber
 * and removals renumber. The master is held as a slot, or as the complement of a slot when
 * negative, and whatever moves slots must keep it in step. Stack options stay at a special unset
 * value until chosen, which has to be tested before single bits are read.
 */
#include "image/stack/list/image_list.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"
#include "image/io/image_formats.h"
#include "image/stack/list/stack_options.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Clears the raw bytes first so that no field is left undefined; the three factors must then be 1,
// because a zero gain or scaling would not be neutral.
ImageListEntry MakeNeutral() {
    ImageListEntry e;
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.scaling = 1.0f;
    e.aspect = 1.0f;
    e.preamp = 1.0f;
    return e;
}

const ImageListEntry g_neutral = MakeNeutral();
// While this is null, ExtraEntries takes every file as a single image and adds no further entries.
ImageFrameCounter g_frameCounter = nullptr;

// Windows-1252 letters fold to their lower-case forms.
unsigned char FoldCase(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    // The accented capitals lie 32 below their small forms, for example 0xC4 becomes 0xE4. 0xD7 is
    // the multiplication sign, not a letter, and stays as it is.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 16);
    // This capital has its small form outside the regular distances, so it is mapped singly.
    if (c == 0x9F) return 0xFF;
    return c;
}

bool HasExtension(const char* path, const char* const* list) {
    const char* dot = std::strrchr(path, '.');
    // A separator after the last dot means that the dot belongs to a folder: "a.b/film" has no
    // extension.
    if (!dot || std::strpbrk(dot, "/\\")) return false;
    for (; *list; ++list)
        if (SamePathNoCase(dot + 1, *list)) return true;
    return false;
}

// Videos beside the table's AVI: their frames are always counted.
const char* const kOtherVideoTypes[] = {"mov", "mp4", "divx", "mpg", "mpeg", "mpe", nullptr};

bool IsVideoName(const char* path) {
    return NamesImageFormat(path, ImageFormatId::kAvi) || HasExtension(path, kOtherVideoTypes);
}

// Files of one picture each are not worth a frame count.
bool IsOnePictureName(const char* path) {
    const ImageFormat* f = ImageFormatOfName(path);
    return f && (f->flags & kFormatOnePicture);
}

// Copies the bytes because the fields of old layouts may lie at unaligned addresses, where a
// direct typed read would be undefined.
template <class T> T Get(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Snaps to an exact 0, since the alignment tests compare the angle with 0.0f without a tolerance.
double AngleFromRaw(double a) {
    return std::fabs(a) < 1e-12 ? 0.0 : a;
}

// The run that every older layout shares: int16 flags, uint16 deviation, int32
// position, uint32 frame, uint16 width and height.
void ReadEntryTail(ImageListEntry& e, const char* q) {
    // The run is 16 bytes long, which closes the sums of the layouts using it: 12 + 16 = 28, 12 +
    // 4 + 16 = 32, 20 + 16 = 36 and 20 + 8 + 16 = 44.
    e.flags = Get<int16_t>(q);
    e.deviation = Get<uint16_t>(q + 2);
    e.position = Get<int32_t>(q + 4);
    e.frame = Get<uint32_t>(q + 8);
    e.width = Get<uint16_t>(q + 12);
    e.height = Get<uint16_t>(q + 14);
}

// The 32- and 28-byte layouts: int32 x, y, angle in 1/256 degree, [scaling in
// 2^-24], then flags, deviation, position, frame, width, height.
void FromFixedPoint(ImageListEntry& e, const char* p, bool withScaling) {
    // The shifts are already in 1/256 pixel and need no conversion. The angle does: a raw 11520 is
    // 45 degrees, stored as about 0.785 radians.
    e.shiftX = float(Get<int32_t>(p));
    e.shiftY = float(Get<int32_t>(p + 4));
    e.angle = float(AngleFromRaw(Get<int32_t>(p + 8) / 256.0 * std::numbers::pi / 180.0));
    const char* q = p + 12;
    if (withScaling) {
        // A raw 16777216 is scaling 1. One step more differs by about 6e-8 and is snapped back to
        // exactly 1 by SetScaling. Without this field the entry keeps the scaling it came with.
        e.SetScaling(Get<int32_t>(q) / 16777216.0);
        q += 4;
    }
    ReadEntryTail(e, q);
}

// The 18- and 14-byte layouts: int16 x, y in 1/8 pixel, angle in 1/128 degree,
// flags, deviation, position [, frame].
void FromShort(ImageListEntry& e, const char* p, bool withFrame) {
    // 1/8 pixel is 32/256 pixel: a raw 12, or 1.5 pixels, becomes 384. Width and height are not
    // part of these layouts and keep their neutral values.
    e.shiftX = float(Get<int16_t>(p) * 32);
    e.shiftY = float(Get<int16_t>(p + 2) * 32);
    e.angle = float(AngleFromRaw(Get<int16_t>(p + 4) / 128.0 * std::numbers::pi / 180.0));
    e.flags = Get<int16_t>(p + 6);
    e.deviation = Get<uint16_t>(p + 8);
    e.position = Get<int32_t>(p + 10);
    e.frame = withFrame ? Get<uint32_t>(p + 14) : 0;
}

} // namespace

// A null path equals only another null path. The end is tested after the comparison, so a path
// that is merely the beginning of the other one differs at its terminator.
bool SamePathNoCase(const char* a, const char* b) {
    if (!a || !b) return a == b;
    for (;; ++a, ++b) {
        if (FoldCase(static_cast<unsigned char>(*a)) != FoldCase(static_cast<unsigned char>(*b)))
            return false;
        if (!*a) return true;
    }
}

bool SamePath(const char* a, const char* b) {
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

// ---------------------------------------------------------------------------
// Entries

int32_t WholePixelShift(float shift) {
    // Truncates to an integer first and then floors to whole pixels, which matters for negative
    // shifts: 300 gives 1, -0.5 gives 0, but -1 gives -1 and -300 gives -2. Values beyond the
    // 32-bit range are saturated before the conversion, which would otherwise be undefined.
    const double t = std::trunc(double(shift));
    const int32_t v = t >= 2147483647.0 ? INT32_MAX : t <= -2147483648.0 ? INT32_MIN : int32_t(t);
    return v >> 8;
}

const ImageListEntry& GetNeutralImageListEntry() {
    return g_neutral;
}

void ImageListEntry::Reset() {
    *this = g_neutral;
}

// The exact comparisons work because SetAngle and SetScaling snap nearly neutral values to 0 and
// 1. The coefficients in trans are not looked at.
bool ImageListEntry::IsUntransformed() const {
    return shiftX == 0.0f && shiftY == 0.0f && angle == 0.0f && scaling == 1.0f;
}

namespace {

// The low 8 bits of a shift in 1/256 truncated to an integer; out-of-range and
// NaN shifts count as fractional.
bool IsWholeShift(float v) {
    // The limit is the largest float below 2^31, so the cast in the next line cannot overflow. The
    // comparison is negated because NaN fails every comparison and must end up here too.
    if (!(std::fabs(v) < 2147483520.0f)) return false;
    // 512 and 512.7 both truncate to 512 and count as two whole pixels; 384 leaves 128 and is
    // fractional. Negative multiples such as -256 also have zero low bits in two's complement.
    return (static_cast<int32_t>(v) & 0xFF) == 0;
}

} // namespace

bool ImageListEntry::IsWholePixelShift() const {
    return IsWholeShift(shiftX) && IsWholeShift(shiftY) && angle == 0.0f && scaling == 1.0f &&
           trans.order < 2;
}

void ImageListEntry::SetAngle(double a) {
    angle = std::fabs(a) < 1e-12 ? 0.0f : float(a);
}

void ImageListEntry::SetScaling(double s) {
    scaling = std::fabs(s - 1.0) < 1e-7 ? 1.0f : float(s);
}

// Resets just the simple alignment values; trans, gain, marks and position stay as they are.
void ImageListEntry::ClearGeometry() {
    shiftX = shiftY = angle = 0.0f;
    scaling = aspect = 1.0f;
}

void ImageListEntry::DeriveLinearTrans() {
    // The record is packed: the transformation is built in an aligned copy. As a
    // linear one it drops the distortion terms of an order-4 transformation.
    TRANS t = trans;
    t.order = 1;
    // The transformation works in pixels, the entry in 1/256 pixel: a shift of 384 is passed on as
    // 1.5.
    t.SetLinear(shiftX / 256.0, shiftY / 256.0, scaling, angle);
    trans = t;
}

void ImageListEntry::ScaleShift(double f) {
    shiftX = float(shiftX * f);
    shiftY = float(shiftY * f);
}

// The way back from DeriveLinearTrans, using the constant and linear coefficients only. Where the
// x and y rows disagree, the result is a compromise between them, as the entry has room for one
// scaling and one angle.
void ImageListEntry::GeometryFromTrans() {
    // The record is packed: its coefficients are read from an aligned copy.
    const TRANS t = trans;
    const double* cx = t.cx;
    const double* cy = t.cy;
    shiftX = float(cx[0] * 256.0);
    shiftY = float(cy[0] * 256.0);
    // The reciprocal of the geometric mean of the two row lengths, because the entry's scaling
    // divides: rows (2, 0) and (0, 2) have length 2 and give scaling 0.5.
    SetScaling(1.0 / std::sqrt(std::sqrt(cy[1] * cy[1] + cy[2] * cy[2]) *
                               std::sqrt(cx[1] * cx[1] + cx[2] * cx[2])));
    // The mean of the angles of both rows. For a pure rotation by a, cy is (sin a, cos a) and cx
    // is (cos a, -sin a), so both terms contribute a and half their sum is a.
    SetAngle((std::atan2(cy[1], cy[2]) - std::atan2(cx[2], cx[1])) / 2.0);
}

// ---------------------------------------------------------------------------
// TRANS

void TransToArray(const TRANS& t, Arry& array) {
    // An empty array is made to fit; an existing one must be one-dimensional and keeps its length.
    // The 23 values are the order, eight x and eight y coefficients and six match figures.
    if (array.NumDims() == 0 || array.Count() == 0) array.Construct1D(kArryDouble, 23);
    if (array.NumDims() != 1) throw ArryError(ArryError::kOnlyFor1D, &array, 0);
    double v[23];
    v[0] = t.order;
    for (int i = 0; i < 8; ++i) {
        v[1 + i] = t.cx[i];
        v[9 + i] = t.cy[i];
    }
    v[17] = t.N_match;
    v[18] = t.N_ok;
    v[19] = t.N;
    v[20] = t.sig;
    v[21] = t.N_Master;
    v[22] = t.sy;
    Arry values;
    values.Construct1D(kArryDouble, 23);
    for (int32_t i = 0; i < 23; ++i)
        values.At1D<double>(i) = v[i];
    // A shorter array receives the leading values only: with length 9 it gets the order and the x
    // coefficients.
    const int32_t n = array.Length() < 23 ? array.Length() : 23;
    Arry target;
    target.Copy(array, 4);
    target.SubRangeN(0, uint32_t(n), 1, 0);
    values.SubRangeN(0, uint32_t(n), 1, 0);
    target.CopyElements(values);
}

// The template needs two rows, x and y, and at least six columns. Column 0 is skipped and columns
// 1 to 5 go into coefficients 3 to 7, leaving the linear part alone. Without a usable template, a
// transformation of order 4 loses its distortion and other orders are not touched.
void TransSetDistortion(TRANS& t, const Arry* tmpl) {
    if (tmpl && tmpl->NumDims() == 2 && tmpl->DimSize(0) >= 2 && tmpl->DimSize(1) >= 6) {
        for (int j = 0; j < 5; ++j) {
            t.cx[3 + j] = tmpl->Array2DElement(0, j + 1);
            t.cy[3 + j] = tmpl->Array2DElement(1, j + 1);
        }
        t.order = 4;
    } else if (t.order == 4) {
        t.ClearDistortion();
    }
}

// With onlyIfPresent false the source's terms are taken whatever its order, and the target becomes
// order 4 even if they are all zero. Coefficients 0 to 2 of the target are kept in every case.
void TransCopyDistortion(TRANS& target, const TRANS& source, bool onlyIfPresent) {
    if (!onlyIfPresent || source.order == 4) {
        for (int j = 3; j < 8; ++j) {
            target.cx[j] = source.cx[j];
            target.cy[j] = source.cy[j];
        }
        target.order = 4;
    } else if (target.order == 4) {
        target.ClearDistortion();
    }
}

bool TransIsSimilarity(const TRANS& t) {
    const double lx = std::hypot(t.cx[1], t.cx[2]);
    const double ly = std::hypot(t.cy[1], t.cy[2]);
    // The tolerance is relative to the sum of the lengths: rows of 1 and 1.001 differ by 0.001,
    // far above 2e-6, and are rejected.
    if (std::fabs(lx - ly) > 1e-6 * (lx + ly)) return false;
    // Both rows must show the same rotation. A mirrored axis has equal lengths but fails here,
    // since its angles lie half a turn apart.
    return std::fabs(-std::atan2(t.cx[2], t.cx[1]) - std::atan2(t.cy[1], t.cy[2])) <= 1e-4;
}

void SetImageFrameCounter(ImageFrameCounter counter) {
    g_frameCounter = counter;
}

// ---------------------------------------------------------------------------
// The list

ImageList::ImageList(ImageListOwner* owner) : DroppedFiles(kImageListEntrySize), owner_(owner) {}

ImageListEntry* ImageList::Entry(uint32_t slot) {
    // Null outside the list, which also covers an empty list: MasterPosition then asks for slot 0
    // when the master is -1.
    return slot < Count() ? reinterpret_cast<ImageListEntry*>(PrefixBytes(slot)) : nullptr;
}

const ImageListEntry* ImageList::Entry(uint32_t slot) const {
    return slot < Count() ? reinterpret_cast<const ImageListEntry*>(EntryText(slot)) : nullptr;
}

// Returns how many entries were added beyond the slot itself, 0 for a single image. The slot must
// be the last one, because the further frames are appended directly behind it.
int32_t ImageList::ExtraEntries(uint32_t slot) {
    ImageListEntry* e = Entry(slot);
    if (!e) return 0;
    e->Reset();
    e->position = int32_t(slot);
    const char* path = Name(slot);
    if (!IsVideoName(path)) {
        // After more than 100 fruitless probes, files without a video name are no longer opened,
        // which keeps adding a long series of pictures fast. A file with countable frames sets the
        // counter back to 0.
        if (skippedProbes > 100) return 0;
        if (IsOnePictureName(path)) {
            ++skippedProbes;
            return 0;
        }
    }
    std::vector<int32_t> list;
    // A positive result is a frame count whose list may hold frame numbers, a negative one is a
    // negated count whose list may hold an index; -1 stands for a single image and 0 for no
    // result. The first list word says how much follows.
    const int32_t n = g_frameCounter ? g_frameCounter(path, list) : 0;
    if (n == 0) return 0;

    // The frames to take: listed numbers, or consecutive from `first`.
    std::vector<int32_t> frames;
    const int32_t* index = nullptr; // video frame index, 3 words per frame
    int32_t count = 0;
    int32_t first = 0;
    const int32_t listed = list.empty() ? 0 : list[0];
    if (n > 0) {
        if (listed == n && int32_t(list.size()) > n) {
            frames.assign(list.begin() + 1, list.begin() + 1 + n);
        } else if (listed >= 1 && int32_t(list.size()) > listed) {
            // The list names a different number of frames than the file has, so the owner chooses.
            // With n = 100 and the list 3, 10, 50, 90, choice 1 takes frames 10, 50 and 90, choice
            // 2 takes 50 and 90, and anything else takes 100 consecutive frames from 10. Without
            // an owner the last case applies.
            const int32_t choice = owner_ ? owner_->ChooseVideoFrames(listed) : 0;
            if (choice == 1)
                frames.assign(list.begin() + 1, list.begin() + 1 + listed);
            else if (choice == 2 && listed > 1)
                frames.assign(list.begin() + 2, list.begin() + 1 + listed);
            else {
                first = list[1];
                count = n;
            }
        } else {
            count = n;
        }
        if (!frames.empty()) count = int32_t(frames.size());
    } else {
        if (n == -1) {
            ++skippedProbes;
            return 0;
        }
        count = -n;
        // The index is used only when its length fits the count exactly: for two frames the first
        // word must be 7. The size is compared in 64 bits and first, so a huge count cannot
        // overflow the second product.
        if (int64_t(list.size()) >= 1 + 3 * int64_t(count) && listed == 1 + 3 * count)
            index = list.data() + 1;
    }
    e->frame = uint32_t(frames.empty() ? first : frames[0]);
    if (index) {
        e->frameTime = index[0];
        // Passing through uint32_t keeps file positions of 2 GB and more positive instead of
        // extending their sign.
        e->frameFilePos = int64_t(uint32_t(index[1]));
        e->frameCache = index[2];
    }
    skippedProbes = 0;
    if (count < 2) return 0;

    const int32_t m = count - 1;
    // Holds the prefix and the path, taken before Grow so that the copies do not depend on the
    // storage staying where it is. Each copy inherits the first frame's values; position, frame
    // and index data are then set anew.
    const std::string text(EntryText(slot), kImageListEntrySize + std::strlen(path));
    const uint32_t old = Count();
    // The new elements follow the slot being added, which is the last one.
    Grow(uint32_t(m));
    for (int32_t i = 1; i <= m; ++i) {
        const uint32_t s = old - 1 + uint32_t(i);
        SetEntryBytes(s, text.data(), uint32_t(text.size()));
        ImageListEntry* c = Entry(s);
        c->position = int32_t(slot) + i;
        c->frame = uint32_t(frames.empty() ? first + i : frames[size_t(i)]);
        if (index) {
            c->frameTime = index[3 * i];
            c->frameFilePos = int64_t(uint32_t(index[3 * i + 1]));
            c->frameCache = index[3 * i + 2];
        }
    }
    return m;
}

// The old prefix of `stored` bytes ends at `bytes` and the added room follows it, so the full
// entry is written from the old start. The stored size alone identifies the layout; an unknown
// size returns false and changes nothing.
bool ImageList::FillNewPrefix(char* bytes, uint32_t added) {
    if (added > kImageListEntrySize) return false;
    const uint32_t stored = kImageListEntrySize - added;
    char* start = bytes - stored;
    // A copy is needed because the new entry is written over the old bytes.
    const std::string old(start, stored);
    const char* p = old.data();
    // Starting from the neutral entry gives every field that an old layout lacks a usable value.
    ImageListEntry e = g_neutral;
    switch (stored) {
    case 264:
        std::memcpy(static_cast<void*>(&e), p, 264);
        break;
    case 260: {
        std::memcpy(static_cast<void*>(&e), p, 196);
        ReadEntryTail(e, p + 196);
        std::memcpy(&e.starsInSection, p + 212, 48);
        // That layout kept the six linear coefficients one after the other.
        if (e.trans.order == 0 || e.trans.order == 1)
            for (int i = 0; i < 3; ++i) {
                // The y coefficients sat in cx[3] to cx[5]. They must be cleared there after the
                // move, since those places now hold the distortion terms.
                e.trans.cy[i] = e.trans.cx[3 + i];
                e.trans.cx[3 + i] = 0.0;
            }
        break;
    }
    case 44:
    case 36: {
        const bool full = stored == 44;
        e.shiftX = Get<float>(p);
        e.shiftY = Get<float>(p + 4);
        e.angle = Get<float>(p + 8);
        e.scaling = Get<float>(p + 12);
        e.aspect = Get<float>(p + 16);
        const char* q = p + 20;
        if (full) {
            e.preamp = Get<float>(q);
            e.format = Get<uint32_t>(q + 4);
            q += 8;
        }
        ReadEntryTail(e, q);
        // These layouts hold no transformation, so it is derived, after shift, angle and scaling
        // have been filled in.
        e.DeriveLinearTrans();
        break;
    }
    case 32:
    case 28:
        FromFixedPoint(e, p, stored == 32);
        e.DeriveLinearTrans();
        break;
    case 18:
    case 14:
        FromShort(e, p, stored == 18);
        e.DeriveLinearTrans();
        break;
    default:
        return false;
    }
    std::memcpy(start, &e, sizeof e);
    return true;
}

const ImageListEntry* ImageList::MasterEntry() const {
    return HasMaster() ? Entry(uint32_t(master)) : nullptr;
}

const char* ImageList::MasterFileName() const {
    return HasMaster() ? Name(uint32_t(master)) : nullptr;
}

// Carries the sign convention over from slot to position: a master of ~4 whose entry has position
// 7 yields ~7. Without such an entry the result is -1.
int32_t ImageList::MasterPosition() const {
    const int32_t slot = master >= 0 ? master : ~master;
    const ImageListEntry* e = Entry(uint32_t(slot));
    if (!e) return -1;
    return master >= 0 ? e->position : ~e->position;
}

int32_t ImageList::FindByNumber(int32_t p) const {
    const int32_t n = int32_t(Count());
    if (p < 0 || p >= n) return -1;
    // Outward from the slot the position would have without moves: p+1, p, p+2,
    // p-1, ... so that a moved entry is found near its old place.
    int32_t up = p + 1, down = p;
    // When one side has run off the list the other goes on alone, so every slot has been tested
    // once before -1 is returned.
    while (up < n || down >= 0) {
        if (up < n && Entry(uint32_t(up))->position == p) return up;
        ++up;
        if (down >= 0 && Entry(uint32_t(down))->position == p) return down;
        --down;
    }
    return -1;
}

// A negative frame matches any frame of the path. To find the next match, call again with the
// returned slot plus 1.
int32_t ImageList::FindByNameAndFrame(const char* path, int32_t frame, int32_t from) const {
    for (uint32_t s = uint32_t(from < 0 ? 0 : from); s < Count(); ++s)
        if (SamePath(Name(s), path) && (frame < 0 || Entry(s)->frame == uint32_t(frame)))
            return int32_t(s);
    return -1;
}

int32_t ImageList::CountMarked(bool inBlock) const {
    if (!active) return 0;
    int32_t first = 0, last = int32_t(Count());
    if (inBlock) BlockRange(first, last);
    // The stored range is not adjusted when entries are removed and may reach past the end.
    if (last > int32_t(Count())) last = int32_t(Count());
    int32_t n = 0;
    for (int32_t s = first < 0 ? 0 : first; s < last; ++s)
        if (Entry(uint32_t(s))->IsMarked() || s == master) ++n;
    return n;
}

int32_t ImageList::CountUnaligned() const {
    int32_t n = 0;
    for (uint32_t s = 0; s < Count(); ++s)
        if (int32_t(s) != master && !Entry(s)->IsAligned()) ++n;
    return n;
}

// The unset value has to be excluded first, as its bits are not flags. A range whose last number
// lies below its first, such as 1 to 0, counts as switched off.
bool ImageList::IsBlockRangeActive() const {
    return stackOptions != kStackOptionsUnset && (stackOptions & kStackBlockRange) &&
           rangeLast >= rangeFirst;
}

bool ImageList::BlockRange(int32_t& first0, int32_t& last) const {
    if (IsBlockRangeActive()) {
        // Turns the 1-based inclusive range into a 0-based one with an exclusive end: 3 to 7
        // becomes 2 and 7, which is five slots.
        first0 = rangeFirst - 1;
        last = rangeLast;
        return true;
    }
    first0 = 0;
    last = int32_t(Count());
    return false;
}

// Negative results refuse the change: -4 no such slot, -3 no master yet, -2 already the master, -1
// the slot itself is shifted, rotated or scaled. 0 means that some other entry has an alignment, 1
// that none has.
int32_t ImageList::CheckMasterChange(int32_t slot) const {
    if (slot < 0 || uint32_t(slot) >= Count()) return -4;
    if (!HasMaster()) return -3;
    if (slot == master) return -2;
    if (!Entry(uint32_t(slot))->IsUntransformed()) return -1;
    for (uint32_t s = 0; s < Count(); ++s)
        if (!Entry(s)->IsUntransformed()) return 0;
    return 1;
}

// Takes a position and returns a slot, or -1 when the entry is to be passed over. Bit 0x04 skips
// marked entries, bit 0x80 aligned ones.
int32_t ImageList::NextCandidate(int32_t p, uint32_t flags) const {
    const int32_t slot = FindByNumber(p);
    if (slot < 0 || slot == master) return -1;
    const ImageListEntry* e = Entry(uint32_t(slot));
    if ((flags & 0x04) && e->IsMarked()) return -1;
    if ((flags & 0x80) && e->IsAligned()) return -1;
    return slot;
}

// Takes a position and returns the slot to stack or -1. The master bypasses the tests for marks
// and deviation. An unmarked entry needs one option to be admitted, and a second one if it is
// unaligned as well.
int32_t ImageList::StackCandidate(int32_t p, int32_t& limit, bool skipMaster) const {
    limit = 0;
    const int32_t slot = FindByNumber(p);
    if (slot < 0) return -1;
    if (slot == master) return skipMaster ? -1 : slot;
    const ImageListEntry* e = Entry(uint32_t(slot));
    if (!e->IsMarked()) {
        if (!(stackOptions & kStackUnmarked)) return -1;
        if (!e->IsAligned() && !(stackOptions & kStackUnmarkedUnaligned)) return -1;
    }
    // The deviation is kept in 1/256: 640 means 2.5 and exceeds a select limit of 2. Such a frame
    // is still taken when its deviation is below darkDifferenceLimit, but then with the dark
    // intensity limit handed to the caller.
    if ((stackOptions & kStackSelectLimit) && selectLimit < e->deviation / 256.0) {
        if (e->deviation < darkDifferenceLimit) {
            limit = darkIntensityLimit;
            return slot;
        }
        return -1;
    }
    return slot;
}

uint32_t ImageList::DefaultStackOptions(bool forConversion) const {
    if (stackOptions != kStackOptionsUnset) return stackOptions;
    if (active) {
        int32_t n = 0;
        for (uint32_t s = 0; s < Count(); ++s)
            if (Entry(s)->IsMarked() || int32_t(s) == master) ++n;
        // The master is counted along, so with a master at least one more marked frame is needed
        // before the marks are taken as the user's selection.
        if (n >= (HasMaster() ? 2 : 1)) return kStackLimitInterpolation;
    }
    const uint32_t common = kStackAutoAlign | kStackLimitInterpolation;
    return forConversion ? common | kStackUnmarkedUnaligned | kStackUnmarked : common;
}

// The master is a slot number and fits only the entries it came with, so Assign copies the entries
// first. The owner and the probe counter are not copied here.
void ImageList::CopyFields(const ImageList& o) {
    darkIntensityLimit = o.darkIntensityLimit;
    darkDifferenceLimit = o.darkDifferenceLimit;
    stackOptions = o.stackOptions;
    stackScaling = o.stackScaling;
    mixLimitLow = o.mixLimitLow;
    mixLimitHigh = o.mixLimitHigh;
    mixWeight = o.mixWeight;
    selectLimit = o.selectLimit;
    zeroOffset = o.zeroOffset;
    normalGain = o.normalGain;
    resumePosition = o.resumePosition;
    rangeFirst = o.rangeFirst;
    rangeLast = o.rangeLast;
    deviationLimitHigh = o.deviationLimitHigh;
    varianceClipLow = o.varianceClipLow;
    kappa = o.kappa;
    masterFrameOption = o.masterFrameOption;
    rawSizeCompat = o.rawSizeCompat;
    sections[0] = o.sections[0];
    sections[1] = o.sections[1];
    master = o.master;
    active = o.active;
}

void ImageList::Assign(const ImageList& other) {
    if (&other == this) return;
    CopyFrom(other);
    CopyFields(other);
}

// Accepts a slot or its complement and checks the slot behind it: -3 is valid when slot 2 exists.
// A refused value leaves the old master in place.
bool ImageList::SetMaster(int32_t slot) {
    const int32_t s = slot >= 0 ? slot : ~slot;
    if (uint32_t(s) >= Count()) return false;
    master = slot;
    return true;
}

void ImageList::SetBlockRange(int32_t first, int32_t last) {
    // The unset value must be replaced before single bits are set or cleared in it.
    if (stackOptions == kStackOptionsUnset) stackOptions = 128;
    if (first == 0 && last == 0) {
        stackOptions &= uint16_t(~kStackBlockRange);
        return;
    }
    rangeFirst = first;
    // A last number of 0 means up to the end, fixed at the present count; entries added later are
    // not included.
    rangeLast = last == 0 ? int32_t(Count()) : last;
    stackOptions |= kStackBlockRange;
}

void ImageList::RemoveSlot(uint32_t slot) {
    if (slot >= Count() || int32_t(slot) == master) return;
    // Read before RemoveAt, since the entry is gone afterwards. The higher positions then move
    // down by one, so the numbering stays without gaps.
    const int32_t gone = Entry(slot)->position;
    RemoveAt(slot);
    for (uint32_t s = 0; s < Count(); ++s)
        if (Entry(s)->position > gone) --Entry(s)->position;
    const int32_t s = int32_t(slot);
    if (master > s) {
        --master;
    } else if (master < 0) {
        // A complemented master follows its slot too: for ~5, removing slot 2 gives ~4, while
        // removing slot 5 itself gives -1.
        const int32_t off = ~master;
        if (off == s)
            master = -1;
        else if (off > s)
            master = ~(off - 1);
    }
    // The positions have changed, so a remembered place to resume from would point to a different
    // frame.
    resumePosition = -1;
}

// ---------------------------------------------------------------------------
// The record

namespace {

// The list's fields in the free part of the record head (offsets from the head's
// start).
#pragma pack(push, 1)
struct ListHead {
    ImageRect section0; // 12
    int32_t master;     // 36
    int32_t flags;      // 40
    uint16_t darkIntensityLimit;
    uint16_t darkDifferenceLimit;
    // From 48 on the optional groups, packed by their flags.
    uint8_t groups[124];
};
#pragma pack(pop)
// Write and Read copy this structure as raw bytes, so its size and packing are part of the file
// format.
static_assert(sizeof(ListHead) == 160);

enum : int32_t {
    kHeadActive = 0x001,
    kHeadSection1 = 0x004,
    kHeadStacking = 0x008,
    kHeadSelect = 0x010,
    kHeadGain = 0x020,
    kHeadRange = 0x040,
    kHeadClip = 0x080,
    kHeadFineUnits = 0x100,
    kHeadKappa = 0x200,
    // Covers the bits from kHeadSection1 to kHeadKappa, including kHeadFineUnits, which tells the
    // unit of the limits and adds no data.
    kHeadAllGroups = 0x3FC,
    kHeadMasterOption = 0x400,
    kHeadNoRawCompat = 0x800,
    // The mixing weight follows the groups in full precision as well; the float in
    // the stacking group stays for readers that do not know this bit.
    kHeadMixDouble = 0x1000,
};

template <class T> void Put(uint8_t*& p, T v) {
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}
// Older records kept some limits in whole units; the scaled value saturates.
uint16_t TimesUnits(uint32_t v) {
    // 10 becomes 2560 and 255 becomes 65280, but 256 would be 65536 and is held at 65535.
    return uint16_t(v * 256 > 0xFFFF ? 0xFFFF : v * 256);
}
template <class T> T Take(const uint8_t*& p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

} // namespace

const char* ImageList::Write(xdfile& xdf) {
    DroppedFilesHeader header;
    FillXdfHeader(header);
    // Zeroed so that the unused rest of the groups is written with defined content.
    ListHead head{};
    head.section0 = sections[0];
    head.master = master;
    // All groups are always written, which lets Read find the full mixing weight behind them. The
    // raw-size flag is stored inverted, so records that lack the bit read as compatible.
    head.flags = kHeadAllGroups | kHeadMixDouble | (active ? kHeadActive : 0) |
                 (masterFrameOption ? kHeadMasterOption : 0) |
                 (rawSizeCompat ? 0 : kHeadNoRawCompat);
    head.darkIntensityLimit = darkIntensityLimit;
    head.darkDifferenceLimit = darkDifferenceLimit;
    uint8_t* p = head.groups;
    // The groups carry no tags, so order and width here must match the Take calls in Read exactly.
    // The 16-bit mix limits occupy 32 bits each in the record.
    Put(p, sections[1]);
    Put(p, stackOptions);
    Put(p, uint16_t(stackScaling));
    Put(p, uint32_t(mixLimitLow));
    Put(p, uint32_t(mixLimitHigh));
    Put(p, float(mixWeight));
    Put(p, selectLimit);
    Put(p, zeroOffset);
    Put(p, kappa);
    Put(p, normalGain);
    Put(p, resumePosition);
    Put(p, rangeFirst);
    Put(p, rangeLast);
    Put(p, deviationLimitHigh);
    Put(p, varianceClipLow);
    Put(p, mixWeight);
    std::memcpy(header.free, &head, sizeof head);
    return WriteXdf(xdf, header, 0, kImageListRecordType);
}

const char* ImageList::ReadRecord(xdfile& xdf, int32_t n) {
    Clear();
    return Read(xdf, n, false);
}

const char* ImageList::AppendRecord(xdfile& xdf, int32_t n) {
    return Read(xdf, n, true);
}

const char* ImageList::Read(xdfile& xdf, int32_t n, bool append) {
    const uint32_t before = Count();
    DroppedFilesHeader header;
    const char* error = ReadXdf(xdf, header, n, kImageListRecordType, nullptr);
    // Appending to a list with entries takes over the entries only and keeps this list's settings.
    // An append to an empty list goes on below and loads the settings as well.
    if (before > 0 && append) {
        // The appended positions move behind the old ones; a damaged record whose
        // position would leave the integer range is taken back whole.
        for (uint32_t s = before; s < Count(); ++s) {
            // All sums are checked in 64 bits before any position is changed, so a failure needs
            // nothing more than removing the new entries from the end. With three old entries,
            // appended positions 0 and 1 become 3 and 4.
            const int64_t moved = int64_t{Entry(s)->position} + before;
            if (moved > INT32_MAX) {
                while (Count() > before)
                    RemoveAt(Count() - 1);
                return FileErrorText(kFileBadObjectSize);
            }
        }
        for (uint32_t s = before; s < Count(); ++s)
            Entry(s)->position += int32_t(before);
        // Even after a read error, the entries that did arrive stay in the list, already
        // renumbered.
        return error;
    }
    if (error) return error;
    ListHead head;
    std::memcpy(&head, header.free, sizeof head);
    const int32_t f = head.flags;
    sections[0] = head.section0;
    master = head.master;
    active = (f & kHeadActive) != 0;
    masterFrameOption = (f & kHeadMasterOption) != 0;
    rawSizeCompat = (f & kHeadNoRawCompat) == 0;
    darkIntensityLimit = head.darkIntensityLimit;
    darkDifferenceLimit = head.darkDifferenceLimit;
    const uint8_t* p = head.groups;
    if (f & kHeadSection1)
        sections[1] = Take<ImageRect>(p);
    else
        sections[1].Clear();
    if (f & kHeadStacking) {
        stackOptions = Take<uint16_t>(p);
        stackScaling = int16_t(Take<uint16_t>(p));
        mixLimitLow = uint16_t(Take<uint32_t>(p));
        mixLimitHigh = uint16_t(Take<uint32_t>(p));
        mixWeight = Take<float>(p);
        if (f & kHeadSelect) {
            selectLimit = Take<float>(p);
            zeroOffset = Take<uint16_t>(p);
            // The word is taken in any case to keep the read pointer in step, but it counts as
            // kappa only when its flag is set.
            const uint16_t k = Take<uint16_t>(p);
            if (f & kHeadKappa) kappa = k;
        }
    }
    if (f & kHeadGain) {
        normalGain = Take<float>(p);
        resumePosition = Take<int32_t>(p);
    } else {
        normalGain = 1.0f;
        resumePosition = -1;
    }
    if (f & kHeadRange) {
        rangeFirst = Take<int32_t>(p);
        rangeLast = Take<int32_t>(p);
    } else {
        // 1 to 0 is an empty range, which IsBlockRangeActive treats as off even if the option bit
        // is set.
        rangeFirst = 1;
        rangeLast = 0;
    }
    if (f & kHeadClip) {
        deviationLimitHigh = Take<uint16_t>(p);
        varianceClipLow = Take<uint16_t>(p);
        // Without a kappa of its own, the record's upper deviation limit serves as kappa.
        if (!(f & kHeadKappa)) kappa = deviationLimitHigh;
        // The full weight only when every group was written before it and it
        // agrees with the float (a writer that changed only the float wins).
        if ((f & kHeadMixDouble) && (f & kHeadAllGroups) == kHeadAllGroups) {
            const double full = Take<double>(p);
            // The stored float is the rounded form of the weight: a weight of 0.1 agrees with its
            // float after rounding, and the double then restores the lost digits.
            if (float(full) == float(mixWeight)) mixWeight = full;
        }
    } else {
        // Older records kept these in whole units.
        zeroOffset = TimesUnits(zeroOffset);
        darkDifferenceLimit = TimesUnits(darkDifferenceLimit);
        varianceClipLow = 10000;
        kappa = 300;
        deviationLimitHigh = 1000;
    }
    // Independent of the clip group: these three limits are converted whenever the record lacks
    // the fine-unit flag, so that they are in 1/256 from here on.
    if (!(f & kHeadFineUnits)) {
        darkIntensityLimit = TimesUnits(darkIntensityLimit);
        mixLimitLow = TimesUnits(mixLimitLow);
        mixLimitHigh = TimesUnits(mixLimitHigh);
    }
    return nullptr;
}
