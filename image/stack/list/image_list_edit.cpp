#include "image/stack/list/image_list_edit.h"

#include "image/stack/list/image_list.h"
#include "platform/files/native_path.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// The part of an entry a master change keeps: geometry and transformation.
constexpr size_t kKeptEntryBytes = 200;
static_assert(offsetof(ImageListEntry, flags) == kKeptEntryBytes);

// The slot of the master, switched on or off; -1 without one.
int32_t MasterSlot(const ImageList& list) {
    return list.master >= 0 ? list.master : ~list.master;
}

double SquaredShift(const ImageListEntry& e) {
    return (double(e.shiftX) * e.shiftX + double(e.shiftY) * e.shiftY) / 65536.0;
}

double FoldedRotation(const ImageListEntry& e) {
    double d = std::fmod(std::fabs(double(e.angle) * kDegreesPerRadian), 360.0);
    if (d >= 180.0) d = 360.0 - d;
    return d;
}

// Removes a slot; a removed master passes to the entry that follows it (in its
// switched-on or -off state), or the list has no master any more.
void RemoveAny(ImageList& list, uint32_t slot) {
    const int32_t masterSlot = MasterSlot(list);
    if (int32_t(slot) != masterSlot || list.master == -1) {
        const int32_t keep = list.master;
        // A master value of -1 names no master here: RemoveSlot would spare slot 0.
        if (keep == -1) list.master = int32_t(list.Count());
        list.RemoveSlot(slot);
        if (keep == -1) list.master = -1;
        return;
    }
    const bool on = list.master >= 0;
    list.master = int32_t(list.Count()); // out of reach: no slot is spared
    list.RemoveSlot(slot);
    const int32_t s = int32_t(slot);
    list.master = s < int32_t(list.Count()) ? (on ? s : ~s) : -1;
}

} // namespace

bool ImageFileExists(const char* path) {
    struct stat st {};
    return path && *path && ::stat(win::PathToNative(path).c_str(), &st) == 0;
}

int32_t RemoveEntries(ImageList& list, uint32_t criteria, double limit, ImageFileTest trash) {
    int32_t failed = 0;
    const bool all = (criteria & kRemoveAll) != 0;
    for (int32_t s = int32_t(list.Count()) - 1; s >= 0; --s) {
        if (s >= int32_t(list.Count())) continue;
        const ImageListEntry& e = *list.Entry(uint32_t(s));
        const int32_t masterSlot = MasterSlot(list);
        int32_t victim = -1;
        if (all) victim = s;
        if (victim < 0 && (criteria & kRemoveUnmarked) && !e.IsMarked() && s != masterSlot)
            victim = s;
        if (victim < 0 && (criteria & kRemoveMissing) && !ImageFileExists(list.Name(uint32_t(s))))
            victim = s;
        if (victim < 0 && (criteria & kRemoveDeviation) && e.deviation / 256.0 > limit) victim = s;
        if (victim < 0 && (criteria & kRemoveUnaligned) && !e.IsAligned() &&
            !(s == list.master && list.master >= 0))
            victim = s;
        if (victim < 0 && (criteria & kRemoveDuplicates)) {
            for (int32_t k = s - 1; k >= 0; --k) {
                // Names differing only in case are two files on this system.
                if (std::strcmp(list.Name(uint32_t(k)), list.Name(uint32_t(s))) != 0 ||
                    list.Entry(uint32_t(k))->frame != e.frame)
                    continue;
                // The later one goes, unless it is the master.
                victim = s == masterSlot ? k : s;
                break;
            }
        }
        if (victim < 0) continue;
        if (criteria & kRemoveFiles) {
            const char* path = list.Name(uint32_t(victim));
            const bool gone = (trash && trash(path)) || !ImageFileExists(path);
            if (!gone) {
                ++failed;
                continue;
            }
        }
        RemoveAny(list, uint32_t(victim));
        // An earlier duplicate went: look at this slot's new occupant again.
        if (victim < s) ++s;
    }
    list.resumePosition = -1;
    return failed;
}

void MarkEntries(ImageList& list, int32_t kind, double limit, bool inBlock) {
    int32_t first = 0, last = int32_t(list.Count());
    if (inBlock) list.BlockRange(first, last);
    last = std::min(last, int32_t(list.Count()));
    for (int32_t s = std::max(first, 0); s < last; ++s) {
        ImageListEntry& e = *list.Entry(uint32_t(s));
        switch (kind) {
        case 1:
            e.SetMarked(true);
            break;
        case 2:
            e.Reset();
            e.position = s;
            break;
        case 3:
            e.SetMarked(!e.IsMarked());
            break;
        case 4:
            e.width = e.height = 0;
            break;
        case 5:
            if (limit >= e.deviation / 256.0) e.SetMarked(true);
            break;
        case 6:
            if (limit >= SquaredShift(e)) e.SetMarked(true);
            break;
        case 7:
            if (limit >= FoldedRotation(e)) e.SetMarked(true);
            break;
        case 8:
            e.position = s;
            break;
        case 33:
            e.SetMarked(false);
            break;
        case 37:
            if (e.deviation / 256.0 > limit) e.SetMarked(false);
            break;
        case 38:
            if (SquaredShift(e) > limit) e.SetMarked(false);
            break;
        case 39:
            if (FoldedRotation(e) > limit) e.SetMarked(false);
            break;
        default:
            return;
        }
    }
}

void MovePosition(ImageList& list, int32_t from, int32_t to) {
    for (uint32_t s = 0; s < list.Count(); ++s) {
        ImageListEntry& e = *list.Entry(s);
        const int32_t p = e.position;
        if (p == from) {
            e.position = to;
            continue;
        }
        const int32_t d = p - (from < p ? 1 : 0);
        e.position = d + (d >= to ? 1 : 0);
    }
}

void FixOrder(ImageList& list) {
    const uint32_t n = list.Count();
    if (n < 2) return;
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return list.Entry(a)->position < list.Entry(b)->position;
    });
    std::vector<std::string> names;
    std::vector<ImageListEntry> entries;
    for (uint32_t s : order) {
        names.emplace_back(list.Name(s));
        entries.push_back(*list.Entry(s));
    }
    const int32_t masterSlot = MasterSlot(list);
    int32_t newMaster = -1;
    for (uint32_t i = 0; i < n; ++i) {
        list.SetEntry(i, names[i].c_str());
        *list.Entry(i) = entries[i];
        list.Entry(i)->position = int32_t(i);
        if (int32_t(order[i]) == masterSlot) newMaster = int32_t(i);
    }
    if (list.master != -1 && newMaster >= 0)
        list.master = list.master >= 0 ? newMaster : ~newMaster;
}

uint32_t RemovePositionRange(ImageList& list, int32_t from, int32_t to) {
    if (to < from || to >= int32_t(list.Count())) return list.Count();
    const int32_t times = to - from + 1;
    for (int32_t k = 0; k < times; ++k) {
        int32_t slot = list.FindByNumber(from);
        // The master stays: the following positions go instead.
        while (slot >= 0 && list.master != -1 && slot == MasterSlot(list))
            slot = list.FindByNumber(++from);
        if (slot < 0) break;
        list.RemoveSlot(uint32_t(slot));
    }
    return list.Count();
}

void ScaleShifts(ImageList& list, double f) {
    const int32_t masterSlot = MasterSlot(list);
    for (uint32_t s = 0; s < list.Count(); ++s) {
        ImageListEntry& e = *list.Entry(s);
        e.ScaleShift(f);
        if (int32_t(s) != masterSlot) e.width = e.height = 0;
    }
}

namespace {

// The shift (x, y) turned back by the angle whose snapped cosine and sine are
// c and n: the shift as the unrotated frame sees it.
void TurnBack(double x, double y, double c, double n, double& u, double& v) {
    u = c * x + n * y;
    v = c * y - n * x;
}

// The old master's transformation after another entry became the master:
// the inverse of the new master's linear part with the distortion terms
// negated is kept for reference, but not in force.
void KeepInvertedTrans(ImageListEntry& oldMaster, const TRANS& fromNew) {
    TRANS t = fromNew;
    t.InvertLinear();
    for (int i = 3; i < 8; ++i) {
        t.cx[i] = -t.cx[i];
        t.cy[i] = -t.cy[i];
    }
    t.order = 0;
    oldMaster.trans = t;
}

} // namespace

bool MakeMaster(ImageList& list, int32_t m) {
    if (m < 0 || uint32_t(m) >= list.Count()) return false;
    const int32_t old = list.master == -1 ? -1 : MasterSlot(list);
    ImageListEntry& M = *list.Entry(uint32_t(m));
    const double mx = M.shiftX, my = M.shiftY, ma = M.angle, ms = M.scaling;
    list.master = m;
    // The new master's shift seen without its own turn and scaling.
    double e = mx, f = my;
    if (ma != 0.0) TurnBack(mx, my, SnapUnitValue(std::cos(ma)), SnapUnitValue(std::sin(ma)), e, f);
    if (ms != 1.0) {
        e *= ms;
        f *= ms;
    }
    for (uint32_t s = 0; s < list.Count(); ++s) {
        ImageListEntry& E = *list.Entry(s);
        if (!E.IsMarked() && E.IsUntransformed()) continue;
        const double x = E.shiftX, y = E.shiftY, a = E.angle, k = E.scaling;
        const double c = a != 0.0 ? SnapUnitValue(std::cos(a)) : 1.0;
        const double n = a != 0.0 ? SnapUnitValue(std::sin(a)) : 0.0;
        double u = x, v = y;
        if (a != 0.0) TurnBack(x, y, c, n, u, v);
        if (k != 1.0) {
            u *= k;
            v *= k;
        }
        E.SetAngle(a - ma);
        if (ms != 1.0) E.SetScaling(k / ms);
        u -= e;
        v -= f;
        if (a != 0.0) {
            const double tu = u * c - v * n;
            v = v * c + u * n;
            u = tu;
        }
        if (k != 1.0) {
            u /= k;
            v /= k;
        }
        E.shiftX = float(u);
        E.shiftY = float(v);
    }
    // Exactly neutral, whatever the rounding above left.
    M.shiftX = M.shiftY = 0.0f;
    M.angle = 0.0f;
    M.scaling = 1.0f;
    const TRANS t = M.trans;
    if (t.order == 0 || t.order == 4) return true;
    if (old >= 0 && old != m) {
        ImageListEntry& P = *list.Entry(uint32_t(old));
        if (t.order >= 1 && t.N_match > 2 && !(t.order == 1 && TransIsSimilarity(t)))
            KeepInvertedTrans(P, t);
        else
            P.trans.order = 0;
    }
    M.trans.order = 0;
    return true;
}

bool SetMasterKeepAlignment(ImageList& list, int32_t m, ImageListEntry* record) {
    if (m < 0 || uint32_t(m) >= list.Count()) return false;
    const int32_t old = list.master == -1 ? -1 : MasterSlot(list);
    if (record && m != old) {
        const ImageListEntry& M = *list.Entry(uint32_t(m));
        std::memcpy(static_cast<void*>(record), &M, kKeptEntryBytes);
        if (old >= 0 && uint32_t(old) < list.Count()) {
            ImageListEntry& P = *list.Entry(uint32_t(old));
            P.SetMarked(true);
            P.deviation = M.deviation;
        }
        return MakeMaster(list, m);
    }
    if (record) record->ClearGeometry();
    list.master = m;
    return true;
}

void FormatAlignment(const ImageListEntry& e, const char* path, std::string& text, uint32_t flags) {
    char buffer[64];
    const bool numbered = (flags & kAlignLineNumbered) != 0;
    if (numbered) {
        std::snprintf(buffer, sizeof buffer, "%d:\t", int32_t(flags >> kAlignLineNumberShift) + 1);
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "% .4g", -double(e.shiftX) / 256.0);
    text += std::string(buffer).substr(0, numbered ? 7 : 6);
    std::snprintf(buffer, sizeof buffer, "\t% .4g", -double(e.shiftY) / 256.0);
    text += std::string(buffer).substr(0, 7);
    text += "\t";
    if (e.angle == 0.0f) {
        text += " 0°   \t";
    } else {
        std::snprintf(buffer, sizeof buffer, "% .4f°\t", double(e.angle) * kDegreesPerRadian);
        text += buffer;
    }
    const double s = e.scaling;
    if (!(flags & kAlignLineCompactScale)) {
        if (std::fabs(s - 1.0) > 1e-5) {
            std::snprintf(buffer, sizeof buffer, "%0.4fx\t", s);
            text += buffer;
        } else {
            text += "1.0x   \t";
        }
    } else if (std::fabs(s - 1.0) >= 5e-5) {
        std::snprintf(buffer, sizeof buffer, "%0.4fx\t", s);
        text += buffer;
    }
    const TRANS t = e.trans;
    switch (t.order) {
    case 1:
        if (t.N_match > 2) text += " + ";
        break;
    case 2:
        text += " +-";
        break;
    case 3:
        text += " ++";
        break;
    case 4:
        text += " ++*";
        break;
    default:
        text += "    ";
        break;
    }
    std::snprintf(buffer, sizeof buffer, " %.3g\t", e.deviation / 256.0);
    text += buffer;
    if (e.frame != 0) {
        std::snprintf(buffer, sizeof buffer, "[%u] ", e.frame);
        text += buffer;
    }
    if (!(flags & kAlignLineNoName) && path) {
        if (flags & kAlignLineFullPath) {
            text += path;
        } else {
            const char* name = path;
            for (const char* p = path; *p; ++p)
                if (*p == '\\' || *p == '/') name = p + 1;
            text += name;
        }
    }
}
