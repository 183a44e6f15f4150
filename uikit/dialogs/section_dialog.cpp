// The section dialog.
#include "uikit/dialogs/section_dialog.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/uikit_resources.h"

#include <algorithm>
#include <cmath>

using namespace win;

namespace {

// Lets the user choose a section of dimension 0 of an array, by first and last element with a step
// or by lower and upper value bounds. ShowSection fills the fields and remembers their text;
// CanClose compares with that text to decide which field counts for each end, turns bounds into
// indices and sets the range on the array and an optional second one. The sort direction decides
// which bound belongs to which end, so it must be known before a section is shown or a bound
// resolved.
const int32_t kSectionHelpIds[] = {
    IDC_SEC_ALL, 5180,         IDC_SEC_LOWER, 5181,         IDC_SEC_UPPER, 5181, IDC_SEC_FIRST,
    5182,        IDC_SEC_LAST, 5183,          IDC_SEC_STEP, 5184,          0,    0};

HDialogDef SectionDef(int32_t helpId) {
    RegisterUikitResources();
    return HDialogDef{helpId, kSectionTemplate, nullptr, kSectionHelpIds};
}

// Registers the resources before the base constructor sees the caller's definition, which passes
// through unchanged.
HDialogDef WithResources(const HDialogDef& def) {
    RegisterUikitResources();
    return def;
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(AusschnittDialog, HDialog,
                         OnCommand<&AusschnittDialog::CmApplySection>(CM_APPLY),
                         OnCommand<&AusschnittDialog::CmAllElements>(IDC_SEC_ALL))

AusschnittDialog::AusschnittDialog(Window* parent, int32_t helpId, Arry* data, Arry* second)
    : HDialog(parent, SectionDef(helpId)), data_(data), second_(second) {
    Init();
}

AusschnittDialog::AusschnittDialog(Window* parent, const HDialogDef& def, Arry* data, Arry* second)
    : HDialog(parent, WithResources(def)), data_(data), second_(second) {
    Init();
}

void AusschnittDialog::Init() {
    first_ = new ASTEdit(this, IDC_SEC_FIRST);
    lastField_ = new ASTEdit(this, IDC_SEC_LAST);
    step_ = new ASTEdit(this, IDC_SEC_STEP);
    lower_ = new DblEdit(this, IDC_SEC_LOWER);
    upper_ = new DblEdit(this, IDC_SEC_UPPER);
    // Empty bound fields are allowed: they do not take part.
    lower_->SetAllowNaN(true);
    upper_->SetAllowNaN(true);
}

void AusschnittDialog::SetupWindow() {
    HDialog::SetupWindow();
    // Must precede ShowSection, which assigns the two bound fields by the direction.
    DetectDescending();
    ShowSection(nullptr);
}

int32_t AusschnittDialog::Extent() const {
    return data_ && data_->NumDims() > 0 ? data_->Extent(0) : 0;
}

// The value of element `index` of dimension 0 over all elements (the other
// dimensions at their first element).
double AusschnittDialog::ValueAt(int32_t index) const {
    if (!data_ || data_->NumDims() == 0) return NAN;
    Arry all;
    // The full view ignores the section currently set on data_, so the index counts over the whole
    // dimension. Each call builds a view, so a search over n elements may build n of them.
    all.CopyConstruct(*data_, data_->Type(), kArryShare | kArryFullView);
    if (index < 0 || index >= all.Extent(0)) return NAN;
    if (all.NumDims() == 1) return all.Value1D(index);
    if (all.NumDims() == 2) return all.Array2DElement(index, 0);
    return NAN;
}

// Switches the arrays and finds the direction anew, but leaves the fields as they are; ShowSection
// has to be called to fill them.
void AusschnittDialog::AnalyseArray(Arry* data, Arry* second) {
    data_ = data;
    second_ = second;
    DetectDescending();
}

// Compares the outermost values that are not NaN: NaN, 5, 3, 1 compares 5 with 1 and is
// descending. Equal ends, or no usable value at all, count as ascending, since a comparison with
// NaN is false.
void AusschnittDialog::DetectDescending() {
    descending_ = false;
    const int32_t n = Extent();
    double first = NAN, last = NAN;
    for (int32_t i = 0; i < n && std::isnan(first); ++i)
        first = ValueAt(i);
    for (int32_t i = n - 1; i >= 0 && std::isnan(last); --i)
        last = ValueAt(i);
    descending_ = first > last;
}

void AusschnittDialog::ShowSection(const Arry* array) {
    if (!array) array = data_;
    if (!array || array->NumDims() == 0 || Extent() == 0) {
        lower_->SetValue(0);
        upper_->SetValue(0);
        lower_->EnableWindow(false);
        upper_->EnableWindow(false);
        RememberShown();
        return;
    }
    array->GetDimDesc(0, section_);
    const uint32_t start = section_[0], count = section_[1], step = section_[2],
                   extent = section_[3];
    // The last element the step really reaches: start 10, count 4 and step 5 give 3 * 5 + 10 = 25.
    last_ = static_cast<int32_t>((count - 1) * step + start);
    first_->SetValueRange(start, 0, extent - 1);
    lastField_->SetValueRange(static_cast<uint32_t>(last_), 0, extent - 1);
    step_->SetValueRange(step, 1, extent);
    double a = ValueAt(static_cast<int32_t>(start)), b = ValueAt(last_);
    // Descending data has its larger value at the start, so the swap keeps the smaller one in the
    // lower field.
    if (descending_) std::swap(a, b);
    lower_->SetValue(a);
    upper_->SetValue(b);
    lower_->EnableWindow(true);
    upper_->EnableWindow(true);
    RememberShown();
}

namespace {
// The order ties each field to its entry in shown_; RememberShown and Changed both index by it.
constexpr int kSectionFields[5] = {IDC_SEC_LOWER, IDC_SEC_UPPER, IDC_SEC_FIRST, IDC_SEC_LAST,
                                   IDC_SEC_STEP};
}

// Has to run after the fields are filled, since these texts are the baseline for recognising user
// input.
void AusschnittDialog::RememberShown() {
    for (int i = 0; i < 5; ++i)
        if (auto* e = dynamic_cast<HEdit*>(GetDlgItem(kSectionFields[i])))
            shown_[i] = e->FirstLine();
}

// Compares text, not numbers, so 1.0 typed over 1 is a change. A missing control or an id outside
// the table also counts as changed.
bool AusschnittDialog::Changed(int id) const {
    for (int i = 0; i < 5; ++i)
        if (kSectionFields[i] == id) {
            auto* e = dynamic_cast<HEdit*>(GetDlgItem(id));
            return !e || e->FirstLine() != shown_[i];
        }
    return true;
}

// On success at most one of the two flags is set. A lone filled field is used even if unchanged;
// with both empty, the caller's default for that end applies.
bool AusschnittDialog::ResolveEnd(int bound, int index, const char* conflict, bool* useBound,
                                  bool* useIndex) {
    *useBound = Filled(bound);
    *useIndex = Filled(index);
    if (!*useBound || !*useIndex) return true;
    // Showing a section fills both fields of each end; only a field the user
    // changed since then says something, and two changed ones contradict.
    const bool boundChanged = Changed(bound), indexChanged = Changed(index);
    if (boundChanged && indexChanged) return InputConflictBox(conflict);
    // When neither field was changed, the index wins, so an untouched section does not go through
    // a value search.
    if (boundChanged)
        *useIndex = false;
    else
        *useBound = false;
    return true;
}

bool AusschnittDialog::Filled(int id) const {
    auto* e = dynamic_cast<HEdit*>(GetDlgItem(id));
    if (!e) return false;
    const std::string t = e->FirstLine();
    return t.find_first_not_of(" \t") != std::string::npos;
}

// For 1, 3, 5, 7 and x = 4 this gives index 2; for 7, 5, 3, 1 it is also 2. NaN elements never
// match, and without a match the last element is taken. Callers rule out an empty array first,
// which would give -1.
int32_t AusschnittDialog::FirstFromValue(double x) const {
    const int32_t n = Extent();
    for (int32_t i = 0; i < n; ++i) {
        const double v = ValueAt(i);
        if (descending_ ? v <= x : v >= x) return i;
    }
    return n - 1;
}

// Finds the first element beyond x and steps back one: for 1, 3, 5, 7 and x = 4 the search stops
// at index 2 and the result is 1. If nothing lies beyond x, the last element results; if all do,
// element 0.
int32_t AusschnittDialog::LastFromValue(double x) const {
    const int32_t n = Extent();
    int32_t i = n;
    for (int32_t k = 0; k < n; ++k) {
        const double v = ValueAt(k);
        if (descending_ ? v < x : v > x) {
            i = k;
            break;
        }
    }
    return i < 2 ? 0 : i - 1;
}

// Restores the fields from the array's current section, dropping the contradictory input. The
// constant false lets callers return the call directly.
bool InputConflictBox(AusschnittDialog* dialog, const char* text) {
    ErrorBoxTitled(dialog, text, "Fehler - unverträgliche Eingaben:");
    if (dialog) dialog->ShowSection(nullptr);
    return false;
}

bool AusschnittDialog::InputConflictBox(const char* text) {
    return ::InputConflictBox(this, text);
}

// Does more than check: on success the chosen range has been set on the arrays, which is why
// Refresh can use it to apply a section.
bool AusschnittDialog::CanClose() {
    if (Extent() == 0) return false;
    for (ASTEdit* f : {first_, lastField_, step_})
        if (Filled(f->GetId()) && !f->IsValid(false)) return false;
    // For descending data the upper bound plays the part of the first element.
    const int firstBound = descending_ ? IDC_SEC_UPPER : IDC_SEC_LOWER;
    const int lastBound = descending_ ? IDC_SEC_LOWER : IDC_SEC_UPPER;
    bool firstByBound = false, firstSet = false, lastByBound = false, lastSet = false;
    if (!ResolveEnd(firstBound, IDC_SEC_FIRST,
                    descending_ ? "Obergrenze und erstes Element nicht zugleich angeben!"
                                : "Untergrenze und erstes Element nicht zugleich angeben!",
                    &firstByBound, &firstSet))
        return false;
    if (!ResolveEnd(lastBound, IDC_SEC_LAST,
                    descending_ ? "Untergrenze und letztes Element nicht zugleich angeben!"
                                : "Obergrenze und letztes Element nicht zugleich angeben!",
                    &lastByBound, &lastSet))
        return false;
    // Defaults for ends left empty: the whole dimension with step 1.
    int32_t start = 0, last = Extent() - 1;
    uint32_t step = 1;
    if (firstSet) start = static_cast<int32_t>(first_->ParseValue());
    if (lastSet) last = static_cast<int32_t>(lastField_->ParseValue());
    if (Filled(IDC_SEC_STEP)) step = std::max<uint32_t>(step_->ParseValue(), 1);
    DblEdit* fb = descending_ ? upper_ : lower_;
    DblEdit* lb = descending_ ? lower_ : upper_;
    if (firstByBound) {
        if (!fb->IsValid(false)) return false;
        start = FirstFromValue(fb->Current());
    }
    if (lastByBound) {
        if (!lb->IsValid(false)) return false;
        last = LastFromValue(lb->Current());
    }
    // First 10, last 25 and step 4 give 15 / 4 + 1 = 4 elements: 10, 14, 18, 22. A last element
    // before the first gives a count of 1 instead of a wrapped unsigned difference.
    const uint32_t count = static_cast<uint32_t>(std::max(last, start) - start) / step + 1;
    try {
        data_->SetRangeN(static_cast<uint32_t>(start), count, step, 0);
        if (second_ && second_->NumDims() > 0)
            second_->SetRangeN(static_cast<uint32_t>(start), count, step, 0);
    } catch (const AnyError& e) {
        ErrorBox(this, e.What());
        return false;
    }
    return true;
}

void AusschnittDialog::Refresh() {
    // Shows the section again from the array, so the last field moves to the element the step
    // reaches.
    if (CanClose()) ShowSection(nullptr);
}

void AusschnittDialog::CmApplySection() {
    Refresh();
}

// Changes the fields but not the array. The new texts become the baseline, so a following CanClose
// takes the indices and applies the full range.
void AusschnittDialog::CmAllElements() {
    if (!data_ || Extent() == 0) return;
    Arry all;
    all.CopyConstruct(*data_, data_->Type(), kArryShare | kArryFullView);
    ShowSection(&all);
}

// Fills the fields without setting the range on data_. The bounds may come in either order and
// snap to elements: 2 and 6 on 1, 3, 5, 7 select indices 1 to 2 and show 3 and 5.
void AusschnittDialog::SetBounds(double low, double high) {
    if (Extent() == 0) return;
    double a = std::min(low, high), b = std::max(low, high);
    if (descending_) std::swap(a, b);
    const int32_t start = FirstFromValue(a), last = LastFromValue(b);
    const uint32_t count = static_cast<uint32_t>(std::max(last, start) - start) + 1;
    Arry all;
    all.CopyConstruct(*data_, data_->Type(), kArryShare | kArryFullView);
    all.SetRangeN(static_cast<uint32_t>(start), count, 1, 0);
    ShowSection(&all);
}
