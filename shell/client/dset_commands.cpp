// The client's data-set commands: choosing the active set, creating, moving,
// deleting, emptying, exchanging and copying sets, their source texts, and the
// dimension check that the transforms start with.
#include "shell/client/dset_commands.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset_classify.h"
#include "core/errors/any_error.h"
#include "shell/app/app_services.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_p.h"
#include "shell/client/client_notify.h"
#include "shell/client/client_windows.h"
#include "shell/client/dset_edits.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

using namespace win;

namespace dsets {

int32_t Classify(const d2DSet& set) {
    // A set marked as having no Z passes null, so whatever its Z array holds does not enter the
    // classification.
    return ClassifyXYZ(&set.X, &set.Y, set.noZ ? nullptr : &set.Z);
}

// Tells the windows that set n is about to be replaced (value 0). The callers here do this before
// they touch the arrays and report the finished change afterwards.
void RefreshViews(Velquo& client, int32_t n) {
    WindowQuery q;
    q.code = kWqSetReplaced;
    q.value = 0;
    q.arg = n;
    client.Windows().QueryWindows(q);
}

void FlagModified(Velquo& client, int32_t n) {
    DSetChain cursor = client.Chain().Cursor();
    cursor.FlagShared(n, false);
}

bool HasInvalid(const Arry& array, bool infinite) {
    if (array.NumDims() <= 0 || !array.Data()) return false;
    Arry values;
    // The work is done on a converted copy, so one loop serves all element types and the array
    // itself is unchanged. Complex arrays stay complex to keep their imaginary parts.
    values.CopyConstruct(array, array.Type() == kArryComplex ? kArryComplex : kArryDouble, 0);
    const auto* v = reinterpret_cast<const double*>(values.Data());
    // A complex element is read as two doubles: 3 elements give 6 values to test.
    const int64_t n = int64_t(values.Count()) * (values.Type() == kArryComplex ? 2 : 1);
    for (int64_t i = 0; i < n; ++i)
        if (std::isnan(v[i]) || (infinite && std::isinf(v[i]))) return true;
    return false;
}

void CreationError(Velquo& client, const char* text) {
    // A null or empty text falls back to the message about missing memory.
    ErrorBoxTitled(&client, text && *text ? text : "Nicht ausreichend Speicher verfügbar!",
                   "Fehler bei der Erzeugung eines Datensatzes:");
}

BusyCursor::BusyCursor() {
    // Qt keeps override cursors on a stack, so nested objects work as long as each constructor is
    // matched by its destructor.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
    QGuiApplication::restoreOverrideCursor();
}

} // namespace dsets

using namespace dsets;

namespace {

// The topic of the dialogs of "Datensätze löschen": that of its menu command.
constexpr int32_t kDeleteSetsHelp = 7190;

// The active-set dialog, started at the 0-based number `start`; the chosen set
// (0-based) or -1 for Cancel.
int32_t RunActiveSetDialog(Velquo& client, int32_t start) {
    // The dialog counts from 1 and the sets from 0: start 0 is shown as 1, and the choice is taken
    // back by 1 on return.
    int32_t value = start + 1;
    IntScrollDialog dlg(&client, "Datensatzauswahl",
                        "Aktiver Datensatz:\n(Schnellauswahl mit Alt-1,2,.. Alt +, Alt -)", &value,
                        1, client.Count(), 7680);
    if (dlg.RunModal() != IDOK) return -1;
    return value - 1;
}

// Runs a dialog of integer rows (and check-box rows) on a template; true for OK.
bool RunRows(Velquo& client, int helpId, int templateId, AutoItem* const* items) {
    // The item list must end with a null pointer. The rows point at the caller's variables, which
    // is how the entered numbers get back.
    AutoDlgSpec spec{};
    AutoInputDialog dlg(&client, HDialogDef{helpId, templateId, nullptr, nullptr}, &spec, items,
                        nullptr);
    dlg.RunModal();
    return spec.result == 1;
}

// The three arrays of a set by number (0 X, 1 Y, 2 Z).
Arry& Field(d2DSet& set, int32_t k) {
    // Every k other than 0 and 1 yields Z, so callers must check the range first.
    return k == 0 ? set.X : (k == 1 ? set.Y : set.Z);
}

} // namespace

bool DataSetEdits::CheckDataSetDims(int32_t n, int32_t dims) {
    const VelquoData* set = client_.At(n);
    // A set that does not exist counts as having no valid form, so it ends in the same error
    // message and false.
    const int32_t bits = set ? Classify(*set) : 0;
    // Only dims 2 asks for a curve; any other value is taken as the three-dimensional case, which
    // a grid or a point list satisfies.
    const bool ok = dims == 2 ? (bits & kXyzCurve) != 0 : (bits & (kXyzGrid | kXyzPointList)) != 0;
    if (ok) return true;
    char text[96];
    std::snprintf(text, sizeof text, "Der Datensatz %d ist nicht %d-dimensional initialisiert!",
                  n + 1, dims);
    AppError(&client_, text);
    return false;
}

bool DataSetEdits::ChooseActiveDataSet() {
    const int32_t chosen = RunActiveSetDialog(client_, client_.ActiveDataSet());
    // Cancel gives -1 and stops before the active set is changed.
    return chosen >= 0 && client_.SetActiveDataSet(chosen);
}

int32_t DataSetEdits::AskActiveDataSet(int32_t proposal) {
    const int32_t chosen = RunActiveSetDialog(client_, proposal);
    if (chosen < 0) return -1;
    client_.SetActiveDataSet(chosen);
    return chosen;
}

int32_t DataSetEdits::CmNewDataSets(int32_t position, int32_t count) {
    const int32_t total = client_.Count();
    // Half of what is left below the 32-bit limit keeps the numbering and the
    // chain's count far from overflowing.
    const int32_t most = int32_t((uint32_t(INT32_MAX - total) >> 1) - 1);
    int32_t howMany = count;
    // The field counts from 1 and names the set before which the new ones go; total + 1 appends
    // them at the end.
    int32_t before = position + 1;
    int32_t allowMore = 0;
    // The variables live outside the loop, so a No to the question below opens the dialog again
    // with the numbers already entered.
    for (;;) {
        AutoItem rows[3];
        AutoItem::InitInt(rows[0], &howMany, 1, most, kNewCountEdit);
        AutoItem::InitInt(rows[1], &before, 1, total + 1, kNewPositionEdit);
        // A check-box row names its own box as its field, so that it stays enabled.
        AutoItem::InitInt(rows[2], &allowMore, 0, 1, kNewAllowCheck);
        rows[2].checkIdOrDigits = -kNewAllowCheck;
        AutoItem* items[] = {&rows[0], &rows[1], &rows[2], nullptr};
        if (!RunRows(client_, 7689, kNewSetsDialog, items)) return -1;
        // Up to 10000 sets need no consent, and the ticked box gives it in advance; otherwise the
        // question decides.
        if (allowMore || howMany <= 10000) break;
        if (AppMessage(&client_, "Mehr als 10000 Datensätze erzeugen?", "Neue Datensätze",
                       MB_YESNO | MB_ICONQUESTION) == IDYES)
            break;
    }
    bool made = false;
    try {
        made = client_.InsertDataSets(before - 1, howMany);
    } catch (const std::bad_alloc&) {
        // Running out of memory is treated like a refused insertion, so both end in the one
        // message below.
        made = false;
    }
    if (made) return howMany;
    AppError(&client_, "Nicht genug Speicher für alle Datensätze vorhanden!");
    return -1;
}

int32_t DataSetEdits::CmMoveDataSets(int32_t first, int32_t count) {
    const int32_t total = client_.Count();
    if (total <= 1) return -1;
    int32_t from = first + 1;
    // The last set is inclusive and counts from 1: first 2 with count 3 proposes sets 3 to 5. The
    // proposal is cut at the last set.
    int32_t to = std::min(first + count, total);
    int32_t target = first + 1;
    for (;;) {
        AutoItem rows[3];
        AutoItem::InitInt(rows[0], &from, 1, total, kMoveFromEdit);
        AutoItem::InitInt(rows[1], &to, 1, total, kMoveToEdit);
        AutoItem::InitInt(rows[2], &target, 1, total + 1, kMoveTargetEdit);
        AutoItem* items[] = {&rows[0], &rows[1], &rows[2], nullptr};
        if (!RunRows(client_, 7682, kMoveSetsDialog, items)) return -1;
        int32_t a = from - 1;
        int32_t b = to - 1;
        // A block entered backwards, such as 5 to 3, is accepted as 3 to 5.
        if (a > b) std::swap(a, b);
        const int32_t t = target - 1;
        const int32_t block = b - a + 1;
        // Targets from a to b + 1 lie inside the block or would leave it where it is. For sets 3
        // to 5 (a = 2, b = 4, block = 3) target 8 is t = 7, which is passed on as 7 - 3 = 4;
        // target 1 is passed on as 0.
        if (t < a || t > b + 1) {
            // The chain counts a target behind the block without the block itself.
            client_.MoveDataSets(a, t > b ? t - block : t, block);
            return block;
        }
        AppErrorTitled(&client_,
                       "Das Ziel darf nicht innerhalb des zu verschiebenden Blocks liegen",
                       "Datensätze verschieben");
        // The dialog comes back with the block in ascending order and the target set to 1.
        from = a + 1;
        to = b + 1;
        target = 1;
    }
}

// With ask 0 one set is deleted, after a question if it holds arrays. Otherwise ask is the number
// proposed in the dialogs. Returns the number deleted, or -1 when nothing was.
int32_t DataSetEdits::CmDeleteDataSets(int32_t first, int32_t ask) {
    const int32_t total = client_.Count();
    if (total < 2) {
        AppError(&client_, "Mindestens ein Datensatz muss erhalten bleiben!");
        return -1;
    }
    int32_t d = std::clamp(first, 0, total - 1);
    int32_t count = 1;
    if (ask != 0) {
        InputDlgSpec spec{};
        spec.Init("Datensätze löschen", "Datensätze löschen ab &Datensatz:", kDeleteSetsHelp,
                  nullptr, false);
        d = InputIndexSpec(&client_, d, total, &spec);
        if (d < 0) return -1;
        // The sum is formed in 64 bits because d + ask could overflow. With 5 sets, d = 3 and ask
        // = 4, the proposal is cut to 2. The dialog's upper limit is then 5 - 3 = 2, and for d = 0
        // it is 4.
        count = int64_t(d) + ask > total ? total - d : ask;
        // From set 0 on, the last set is never offered.
        IntScrollDialog dlg(&client_, "Datensätze löschen",
                            "&Wie viele Datensätze sollen gelöscht werden?", &count, 1,
                            total - std::max(d, 1), kDeleteSetsHelp);
        if (dlg.RunModal() != IDOK) return -1;
    } else if (client_.At(d)->HoldsArrays()) {
        // Only a set with arrays is worth a question; an empty one goes without asking.
        char text[48];
        std::snprintf(text, sizeof text, "Datensatz %d löschen?", d + 1);
        if (AppMessage(&client_, text, "Datensatz löschen", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return -1;
    }
    client_.DeleteDataSets(d, count);
    return count;
}

void DataSetEdits::ClearDataSet(int32_t n) {
    VelquoData* set = client_.At(n);
    if (!set) return;
    // The windows hear of the change while the old arrays still exist; the flag and the general
    // notice follow once they are gone.
    RefreshViews(client_, n);
    set->Clear();
    FlagModified(client_, n);
    client_.NotifyDataSetsChanged(true);
}

void DataSetEdits::ExchangeDataSets(int32_t a, int32_t b) {
    // Equal or missing numbers end here, before the chain is touched.
    if (a == b || !client_.At(a) || !client_.At(b)) return;
    const int32_t lo = std::min(a, b);
    const int32_t hi = std::max(a, b);
    // Set hi goes to lo, which pushes lo one place up; then that one goes to hi.
    client_.Chain().Move(hi, lo, 1);
    // With A B C D, lo = 1 and hi = 3, the first move gives A D B C. B now stands at 2, and moving
    // it to 3 gives A D C B.
    client_.Chain().Move(lo + 1, hi, 1);
    client_.SetsMoved(a, b, 0);
    client_.SetDataChanged(true);
}

bool DataSetEdits::CopyDataSet(int32_t dest, int32_t src) {
    VelquoData* from = client_.At(src);
    VelquoData* into = client_.At(dest);
    if (!from || !into) return false;
    const int32_t bits = Classify(*from);
    // Only the low 16 bits tell whether the source has a usable form.
    if ((bits & 0xFFFF) == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Der Datensatz %d enthält keine Daten!", src + 1);
        AppError(&client_, text);
        return false;
    }
    bool dropZ = false;
    // The source has no Z to overwrite the target's, so an old Z would remain beside the new
    // curve. Yes removes it, No keeps it, and Cancel leaves before anything is announced or
    // changed.
    if ((bits & kXyzCurve) && !(bits & kXyzHasZ) && into->Z.NumDims() > 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Bestehendes Z-Array von Datensatz %d löschen?", dest + 1);
        const int answer =
            AppMessage(&client_, text, "Datensatz zuweisen:", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) return false;
        dropZ = answer == IDYES;
    }
    // Placed after the last early return: from here on every path reaches DataSetChanged, so each
    // announcement is followed by its closing notice.
    RefreshViews(client_, dest);
    // Built aside: a failed copy leaves the target as it was.
    Arry copies[3] = {Arry(into->X.Type()), Arry(into->Y.Type()), Arry(into->Z.Type())};
    bool ok = true;
    try {
        for (int32_t k = 0; k < 3; ++k)
            if (Field(*from, k).NumDims() > 0) copies[k].Copy(Field(*from, k), 0);
    } catch (const AnyError&) {
        ok = false;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (ok) {
        // Arrays the source lacks are skipped, so the target keeps its own there. After a swap the
        // old array sits in copies and is released when the function ends.
        for (int32_t k = 0; k < 3; ++k)
            if (Field(*from, k).NumDims() > 0) Field(*into, k).Swap(copies[k]);
        if (dropZ) into->Z.Reset();
    } else {
        CreationError(client_);
    }
    // Also called after a failed copy, because the windows were already told that the set would be
    // replaced.
    client_.DataSetChanged(dest, false);
    return ok;
}

// The meaning of mask depends on field. With field -1 it is a bit mask (1 X, 2 Y, 4 Z), so 5
// copies X and Z. Otherwise it is the number of the source array: mask 1 with field 2 copies the
// source's Y into the target's Z.
void DataSetEdits::CopyDataSetArrays(int32_t dest, int32_t src, int32_t mask, int32_t field,
                                     int32_t copyFlags) {
    VelquoData* from = client_.At(src);
    VelquoData* into = client_.At(dest);
    if (!from || !into) return;
    // Outside the bit-mask form both numbers select one of three arrays, so they must lie in 0 to
    // 2.
    if (field != -1 && (field < 0 || field > 2 || mask < 0 || mask > 2)) return;
    RefreshViews(client_, dest);
    Arry copies[3] = {Arry(into->X.Type()), Arry(into->Y.Type()), Arry(into->Z.Type())};
    bool ok = true;
    try {
        if (field == -1) {
            // A selected array is copied even when the source's has no dimensions, unlike in
            // CopyDataSet, which skips it.
            for (int32_t k = 0; k < 3; ++k)
                if (mask & (1 << k)) copies[k].Copy(Field(*from, k), copyFlags);
        } else {
            copies[field] = Arry(Field(*into, field).Type());
            copies[field].Copy(Field(*from, mask), copyFlags);
        }
    } catch (const AnyError&) {
        ok = false;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (ok) {
        if (field == -1) {
            for (int32_t k = 0; k < 3; ++k)
                if (mask & (1 << k)) Field(*into, k).Swap(copies[k]);
            // All three bits mean the whole set, so its name and source text go along. They are
            // held in local strings, which keeps the pointers valid while the target is changed,
            // even if dest and src are the same.
            if (mask == 7) {
                const std::string name = from->Name();
                const std::string source = from->Source();
                client_.RenameDataSet(dest, name.c_str());
                SetDataSetSource(dest, source.c_str());
            }
        } else {
            Field(*into, field).Swap(copies[field]);
        }
    } else {
        CreationError(client_);
    }
    client_.DataSetChanged(dest, false);
}

void DataSetEdits::SetDataSetSource(int32_t n, const char* text) {
    // A number without a set is ignored.
    if (VelquoData* set = client_.At(n)) set->SetSource(text);
}

void DataSetEdits::SetSourceForSelection(const std::vector<int32_t>& sets, const char* text) {
    // The view flags are cleared first, so that afterwards exactly the existing sets of the
    // selection carry them.
    client_.Chain().SetAllFlags(kSetInView, false);
    for (int32_t n : sets) {
        VelquoData* set = client_.At(n);
        if (!set) continue;
        set->SetSource(text);
        set->SetFlag(true, kSetInView);
    }
    // One notice after the loop covers the whole selection, instead of one for each set.
    if (!sets.empty()) client_.NotifyWindows(kNotifyMarks, false);
}
