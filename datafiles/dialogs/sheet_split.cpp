// The dialog "2D Datenfeld importieren:" and the split of a spreadsheet's field.
#include "datafiles/dialogs/sheet_split.h"

#include "datafiles/dialogs/datafiles_resources.h"
#include "uikit/dialogs/auto_dialogs.h"

#include <algorithm>

namespace {

// F1 in the choice how a workbook's field is read: the part on workbooks.
constexpr int32_t kSheetSplitHelp = 7761;

constexpr int32_t kSplitDialog = 15830;
constexpr int32_t kFirstCheck = 15831;
constexpr int32_t kChoiceGroup = 15835;

// Index `index` of dimension `fixed` held: the vector along the other dimension.
void Slice(const Arry& z, int32_t fixed, int32_t index, Arry& out) {
    // The vector runs along the dimension that is not held: in a field of 3 columns and 50 rows,
    // `fixed` 0 gives 50 values and `fixed` 1 gives 3. `index` is not checked here, so callers
    // must keep it below DimSize(fixed).
    const int32_t n = z.DimSize(1 - fixed);
    out.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        out.At1D<double>(i) = fixed == 0 ? z.Array2DElement(index, i) : z.Array2DElement(i, index);
}

// A counting abscissa for fields without one of their own: n = 4 gives 0, 1, 2, 3.
void Ramp(Arry& out, int32_t n) {
    out.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        out.At1D<double>(i) = i;
}

// A header list may be shorter than the field. A missing text reads as empty, which
// SplitSheetField answers with a numbered name.
std::string Header(const std::vector<std::string>& headers, size_t i) {
    return i < headers.size() ? headers[i] : std::string();
}

} // namespace

// One object for the whole program. The reference is writable, and AskSheetSplit stores the
// confirmed options through it.
SheetSplitOptions& RememberedSheetSplit() {
    static SheetSplitOptions options;
    return options;
}

bool AskSheetSplit(win::Window* parent, int32_t columns, int32_t rows, bool firstIsAbscissa,
                   SheetSplitOptions& options) {
    RegisterDatafilesResources();
    const bool threeWide = columns == 3 || rows == 3;
    // The abscissa bit follows the field at hand, not the last import; the other bits keep what
    // the caller passed in.
    uint32_t flags = options.flags & ~kSplitFirstIsAbscissa;
    if (firstIsAbscissa) flags |= kSplitFirstIsAbscissa;
    // The preset comes from the shape alone, and the incoming options.choice is not consulted. A
    // field of 3 columns and 100 rows starts with columns, as does a square one.
    const int16_t choice = rows >= columns ? kSplitColumns : kSplitRows;
    AutoDlgSpec spec{0,
                     kFirstCheck,
                     kChoiceGroup,
                     0,
                     0xF,
                     flags,
                     0xF,
                     4,
                     choice,
                     uint32_t(threeWide ? 0xF : 0x7)};
    AutoDialog dialog(parent, HDialogDef{kSheetSplitHelp, kSplitDialog, nullptr, nullptr}, &spec,
                      nullptr);
    dialog.RunModal();
    // On any other result the caller's options and the remembered ones stay as they were.
    if (spec.result != 1) return false;
    options.flags = spec.flagWord & 0xF;
    // The clamp keeps the value inside SheetSplitChoice, on which SplitSheetField branches.
    options.choice = std::clamp<int16_t>(spec.radioValue, kSplitRows, kSplit3DLine);
    RememberedSheetSplit() = options;
    return true;
}

std::vector<SheetSplitPart> SplitSheetField(const Arry& z, bool firstIsAbscissa,
                                            const SheetFieldTexts& texts,
                                            const SheetSplitOptions& options, const Arry* givenX,
                                            const Arry* givenY) {
    std::vector<SheetSplitPart> parts;
    // The number of dimensions is tested first because the two sizes have a meaning only for a 2-D
    // field. Anything else gives no parts at all.
    if (z.NumDims() != 2 || z.DimSize(0) < 1 || z.DimSize(1) < 1) return parts;
    const bool sheetInName = (options.flags & kSplitSheetName) != 0;
    if (options.choice == kSplitKeep2D || options.choice == kSplit3DLine) {
        SheetSplitPart part;
        if (options.choice == kSplitKeep2D) {
            part.z.Copy(z, 0);
            // A delivered axis is taken only if it is one-dimensional and has exactly one value
            // per column (X) or row (Y). Otherwise a ramp stands in, so the axes match the field
            // kept whole.
            const auto fits = [](const Arry* a, int32_t n) {
                return a && a->NumDims() == 1 && a->Length() == n;
            };
            if (fits(givenX, z.DimSize(0))) {
                part.x.Copy(*givenX, 0);
            } else {
                Ramp(part.x, z.DimSize(0));
            }
            if (fits(givenY, z.DimSize(1))) {
                part.y.Copy(*givenY, 0);
            } else {
                Ramp(part.y, z.DimSize(1));
            }
        } else {
            // Three vectors of the field: its three columns, or else its first
            // three rows.
            const int32_t fixed = z.DimSize(0) == 3 ? 0 : 1;
            // The order assigns the roles: the first vector becomes X, the second Y, the third Z.
            Arry* targets[3] = {&part.x, &part.y, &part.z};
            // The second bound guards a field with fewer than three vectors; the remaining arrays
            // are then left untouched.
            for (int32_t k = 0; k < 3 && k < z.DimSize(fixed); ++k)
                Slice(z, fixed, k, *targets[k]);
        }
        for (auto it = texts.headers.rbegin(); it != texts.headers.rend(); ++it) {
            if (it->empty()) continue;
            if (!part.name.empty()) part.name += " vs. ";
            part.name += *it;
        }
        if (part.name.empty()) part.name = "Excel-Import";
        if (sheetInName) part.extra = texts.sheet;
        part.withFile = true;
        parts.push_back(std::move(part));
        return parts;
    }
    // One set per row or per column; the header texts count only when they name
    // the rows or columns that become the sets.
    const bool byColumns = options.choice == kSplitColumns;
    const int32_t fixed = byColumns ? 0 : 1;
    const int32_t count = z.DimSize(fixed);
    // Static, so that `headers` can refer to either list without a copy.
    static const std::vector<std::string> none;
    const std::vector<std::string>& headers =
        texts.acrossColumns == byColumns ? texts.headers : none;
    // The import must have found an abscissa, the box must still be checked, and at least one
    // vector must remain as data. A single row or column therefore becomes a set and not an
    // abscissa without sets.
    const bool abscissa = firstIsAbscissa && (options.flags & kSplitFirstIsAbscissa) && count > 1;
    Arry x;
    std::string xText;
    if (abscissa) {
        Slice(z, fixed, 0, x);
        xText = Header(headers, 0);
    } else if (byColumns) {
        Ramp(x, z.DimSize(1));
    }
    // With an abscissa the loop starts behind it, but names still count positions in the field:
    // the first set without a header is then "Spalte 2", not "Spalte 1".
    for (int32_t p = abscissa ? 1 : 0; p < count; ++p) {
        SheetSplitPart part;
        Slice(z, fixed, p, part.y);
        // Each set receives its own copy of the shared abscissa; none is copied when none was
        // built.
        if (x.NumDims()) part.x.Copy(x, 0);
        part.name = Header(headers, size_t(p));
        if (part.name.empty())
            part.name = (byColumns ? "Spalte " : "Zeile ") + std::to_string(p + 1);
        if (!xText.empty()) part.name += " vs. " + xText;
        if (sheetInName) part.extra = texts.sheet;
        part.withFile = (options.flags & kSplitFileName) != 0;
        parts.push_back(std::move(part));
    }
    return parts;
}
