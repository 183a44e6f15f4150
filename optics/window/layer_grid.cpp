// The n,k table grid of the model-parameter dialog.
#include "optics/window/layer_grid.h"

#include "optics/optic_layer.h"
#include "optics/optics_types.h"
#include "platform/qt/menu.h"

#include <cstring>

namespace {

constexpr double kEnergyOfWavenumber = 1.23981e-4;

// Turns a stored wavenumber into the unit on display; the arrays stay in 1/cm whichever unit is
// chosen. 20000 1/cm becomes 1e7 / 20000 = 500 nm, and 0 stays 0 because it has no finite
// wavelength.
double Shown(double stored, int32_t unit) {
    switch (unit) {
    case kGridEnergy:
        return stored * kEnergyOfWavenumber;
    case kGridWavelength:
        return stored != 0.0 ? 1e7 / stored : 0.0;
    default:
        return stored;
    }
}

// The way back for a typed abscissa: 500 nm is stored as 1e7 / 500 = 20000 1/cm. A typed 0 is
// stored as 0, which avoids the division.
double Stored(double typed, int32_t unit) {
    switch (unit) {
    case kGridEnergy:
        return typed * kEvToWavenumber;
    case kGridWavelength:
        return typed != 0.0 ? 1e7 / typed : 0.0;
    default:
        return typed;
    }
}

void OneValue(Arry& a, double v) {
    a.Construct1D(kArryDouble, 1);
    a.At1D<double>(0) = v;
}

} // namespace

// Both command ranges rely on the three unit ids being consecutive and in the order of the kGrid
// unit constants.
VQ_DEFINE_RESPONSE_TABLE(LayerGrid, DSetGrid,
                         win::OnCommandRange<&LayerGrid::CmUnit>(CM_LAYERGRID_WAVENUMBER,
                                                                 CM_LAYERGRID_WAVELENGTH),
                         win::OnCommandEnableRange<&LayerGrid::CeUnit>(CM_LAYERGRID_WAVENUMBER,
                                                                       CM_LAYERGRID_WAVELENGTH),
                         win::OnMessage<&LayerGrid::EvDropFiles>(win::WM_DROPFILES));

LayerGrid::LayerGrid(win::Window* parent, int id) : DSetGrid(parent, id, kLayerGridFlags) {}

void LayerGrid::SetupWindow() {
    DSetGrid::SetupWindow();
    DragAcceptFiles(true);
}

// The grid loads nothing itself: it hands the drop on to its parent, and ignores it while no layer
// is set.
win::LRESULT LayerGrid::EvDropFiles(win::WPARAM drop, win::LPARAM) {
    if (!layer_ || !Parent()) return 0;
    return Parent()->Send(win::WM_DROPFILES, drop, 0);
}

void LayerGrid::SetLayer(OpticLayer* layer, bool editable) {
    editable_ = editable;
    // The same layer again changes the editability alone; the arrays keep their contents and are
    // not read from the layer anew. A caller that has replaced the layer's table must pass nullptr
    // first, as MLSimDialog::LoadLayer does.
    if (layer == layer_ && layer) {
        SetEditable(editable);
        return;
    }
    layer_ = layer;
    if (!layer) {
        SetArrays(nullptr, nullptr, nullptr, false, true);
        return;
    }
    const OptikRef& ref = layer->reference;
    if (ref.X.NumDims() == 1 && ref.X.Count() > 0) {
        x_.CopyConstruct(ref.X, kArryDouble, 0);
        n_.CopyConstruct(ref.Y, kArryDouble, 0);
        // A k column that is missing or differs in length from X is replaced by zeros, so that k_
        // has as many rows as x_.
        if (ref.Z.NumDims() == 1 && ref.Z.Count() == ref.X.Count()) {
            k_.CopyConstruct(ref.Z, kArryDouble, 0);
        } else {
            k_.Construct1D(kArryDouble, x_.Count());
            for (int32_t i = 0; i < k_.Count(); ++i)
                k_.At1D<double>(i) = 0.0;
        }
    } else {
        OneValue(x_, 0.0);
        OneValue(n_, layer->p.indexE0);
        OneValue(k_, 0.0);
    }
    // The grid shows the copies in x_, n_ and k_, so an edit reaches the layer's table through
    // WriteBack and not before.
    SetArrays(&x_, &n_, &k_, false, true);
    if (editable_ && IsCreated()) SetCurrentCell(0, 1);
}

void LayerGrid::SetEditable(bool editable) {
    editable_ = editable;
    Relayout(true);
    if (!editable && RowCount() > 1 && IsCreated()) SetCurrentCell(1, 0);
}

void LayerGrid::SetUnit(int32_t unit) {
    if (unit == unit_) return;
    unit_ = unit;
    Relayout(true);
}

void LayerGrid::WriteBack() {
    if (!layer_) return;
    OptikRef& ref = layer_->reference;
    // The single row made up for a layer without a table must not become a table, hence the lower
    // bound of two points.
    if (x_.NumDims() != 1 || x_.Count() < 2) {
        ref.Clear();
        return;
    }
    ref.X.CopyConstruct(x_, kArryDouble, 0);
    ref.Y.CopyConstruct(n_, kArryDouble, 0);
    ref.Z.CopyConstruct(k_, kArryDouble, 0);
}

std::string LayerGrid::ColumnTitle(int32_t column) {
    switch (column) {
    case 1:
        return unit_ == kGridEnergy ? "E (eV)" : unit_ == kGridWavelength ? "WL (nm)" : "E (1/cm)";
    case 2:
        return "n";
    case 3:
        return "k";
    default:
        return DSetGrid::ColumnTitle(column);
    }
}

// Fetches the stored number from the base grid and converts it for display. Row 0 ignores its
// array contents and shows 0, n(E=0), 0 while a layer is set.
const void* LayerGrid::GetCell(int32_t row, int32_t column) {
    const void* cell = DSetGrid::GetCell(row, column);
    double v;
    std::memcpy(&v, cell, sizeof v);
    if (row == 0 && layer_) {
        // Row 0 is the point nu = 0 of the table, whose n is the layer's n(E=0).
        v = column == 2 ? layer_->p.indexE0 : 0.0;
    } else if (column == 1) {
        v = Shown(v, unit_);
    }
    // The caller gets a pointer to this one member, so the value holds until the next GetCell
    // call.
    shown_ = v;
    return &shown_;
}

void LayerGrid::SetCell(int32_t row, int32_t column, const void* value) {
    if (!editable_ || !value) return;
    double v;
    std::memcpy(&v, value, sizeof v);
    if (row == 0) {
        // In row 0 n is the one cell that can change; it goes straight to the layer and not into
        // n_, and the parent hears of it under a code of its own.
        if (column != 2 || !layer_) return;
        layer_->p.indexE0 = v;
        if (Parent()) Parent()->Send(WM_DSETGRIDMODIFIED, kLayerGridIndexChanged, 1);
        return;
    }
    // Only the abscissa has units; n and k are stored as typed.
    if (column == 1) v = Stored(v, unit_);
    DSetGrid::SetCell(row, column, &v);
}

int32_t LayerGrid::CellState(int32_t row, int32_t column) {
    if (!editable_ || (row == 0 && column != 2)) return kCellReadOnly;
    return DSetGrid::CellState(row, column);
}

bool LayerGrid::InsertRows(int32_t row, int32_t count, bool fill, double value) {
    if (!editable_) return false;
    return DSetGrid::InsertRows(row, count, fill, value);
}

int32_t LayerGrid::MoveBy(int32_t delta, bool reload) {
    // Moving down from the last row of an editable table adds an empty row.
    if (editable_ && delta > 0 && CurrentRow() == RowCount() - 1 && layer_) {
        // The typed value goes into its cell before the table grows.
        if (IsEditorModified() && !StoreEditor(true)) return 0;
        // The new row is filled with zeros and becomes the last one, so the move below has a row
        // to go to. If the insertion fails, the cursor stays.
        if (!InsertRows(RowCount(), 1, true, 0.0)) return 0;
    }
    return DSetGrid::MoveBy(delta, reload);
}

void LayerGrid::CmUnit(win::UINT id) {
    // An open input was typed in the old unit and must be stored before the switch: 500 typed as
    // nm would otherwise be converted as 500 eV. A refused input keeps the old unit.
    if (IsEditorModified() && !StoreEditor(true)) return;
    // The distance from the first id is the unit: 4713 - 4711 = 2, kGridWavelength.
    SetUnit(int32_t(id) - CM_LAYERGRID_WAVENUMBER);
}

void LayerGrid::CeUnit(win::CommandEnabler& ce) {
    ce.SetCheck(int32_t(ce.id) - CM_LAYERGRID_WAVENUMBER == unit_ ? 1 : 0);
}

void LayerGrid::ShowLayerMenu(win::POINT screenPoint) {
    using win::MenuItem;
    const uint32_t insert = editable_ ? win::MF_STRING : win::MF_GRAYED;
    // Row 0 stands for n(E=0) of the layer and is not offered for deletion.
    const uint32_t remove = editable_ && CurrentRow() > 0 ? win::MF_STRING : win::MF_GRAYED;
    auto unitItem = [&](int id, const char* text) {
        return MenuItem{
            id, text, id - CM_LAYERGRID_WAVENUMBER == unit_ ? win::MF_CHECKED : win::MF_STRING, {}};
    };
    std::vector<MenuItem> items = {
        {CM_GRIDINSERTROW, "&Reihe einfügen\tStrg+Ins", insert, {}},
        {CM_GRIDDELETEROW, "Reihe &löschen\tStrg+Del", remove, {}},
        {0, "", win::MF_SEPARATOR, {}},
        unitItem(CM_LAYERGRID_WAVENUMBER, "Wellen&zahlen"),
        unitItem(CM_LAYERGRID_ENERGY, "&Energie in eV"),
        unitItem(CM_LAYERGRID_WAVELENGTH, "&Wellenlänge in nm"),
        {0, "", win::MF_SEPARATOR, {}},
    };
    MenuItem options{0, "&Anzeigeoptionen", win::MF_POPUP, {}};
    options.items = {{CM_GRIDDIGITS, "&Format, Stellenzahl...", win::MF_STRING, {}},
                     {CM_GRIDFONT, "Sch&riftart...", win::MF_GRAYED, {}},
                     {CM_GRIDUPPERLIMIT, "&Oberer Grenzwert...", win::MF_STRING, {}},
                     {CM_GRIDLOWERLIMIT, "&Unterer Grenzwert...", win::MF_STRING, {}},
                     {CM_GRIDSCROLLER, "&Scroller anzeigen", win::MF_STRING, {}}};
    items.push_back(std::move(options));
    items.push_back({CM_GRIDHELP, "&Hilfe zu Eingabefeldern", win::MF_STRING, {}});
    const win::Menu menu(std::move(items));
    const int command = win::TrackPopupMenu(menu, win::TPM_RIGHTBUTTON | win::TPM_RETURNCMD,
                                            screenPoint.x, screenPoint.y, this);
    // With TPM_RETURNCMD the menu hands back the chosen id, which is then sent to the grid as an
    // ordinary command. 0 means that nothing was chosen.
    if (command) Send(win::WM_COMMAND, win::MAKEWPARAM(uint32_t(command), 0), 0);
}
