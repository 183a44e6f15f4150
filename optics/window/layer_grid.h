// LayerGrid, the grid of a layer's own n,k table on the page "n, k" of the
// model-parameter dialog: the abscissa in wavenumbers, eV or nm, a first row
// that stands for the layer's n(E=0), rows appended at the end by keyboard,
// and every change reported to the dialog.
#pragma once

#include "core/arrays/arry.h"
#include "uikit/grid/dset_grid.h"

#include <cstdint>

class OpticLayer;

inline constexpr int IDC_MODEL_NKGRID = 8593;
inline constexpr uint32_t kLayerGridFlags = 197943;
// The abscissa units of the grid and their commands.
inline constexpr int32_t kGridWavenumber = 0, kGridEnergy = 1, kGridWavelength = 2;
inline constexpr int CM_LAYERGRID_WAVENUMBER = 4711;
inline constexpr int CM_LAYERGRID_ENERGY = 4712;
inline constexpr int CM_LAYERGRID_WAVELENGTH = 4713;
// The grid's report of a changed n(E=0) (wParam of its change message).
inline constexpr int kLayerGridIndexChanged = 2;

class LayerGrid : public DSetGrid {
public:
    LayerGrid(win::Window* parent, int id);
    VQ_DECLARE_RESPONSE_TABLE(LayerGrid);

    // Shows the layer's table (none: empty); a layer without a table gets one
    // row of its own: 0, n(E=0), 0.
    void SetLayer(OpticLayer* layer, bool editable);
    void SetEditable(bool editable);
    bool Editable() const { return editable_; }
    int32_t Unit() const { return unit_; }
    void SetUnit(int32_t unit);
    // The grid's three arrays back into the layer's table (emptied when it
    // holds fewer than two points).
    void WriteBack();
    // The popup menu of the grid: rows, units and the display options.
    void ShowLayerMenu(win::POINT screenPoint);

    std::string ColumnTitle(int32_t column) override;
    const void* GetCell(int32_t row, int32_t column) override;
    void SetCell(int32_t row, int32_t column, const void* value) override;
    int32_t CellState(int32_t row, int32_t column) override;
    bool InsertRows(int32_t row, int32_t count, bool fill, double value) override;
    int32_t MoveBy(int32_t delta, bool reload) override;

protected:
    void SetupWindow() override;
    // Files dropped on the table go to the dialog, which loads the first one
    // into the layer's table.
    win::LRESULT EvDropFiles(win::WPARAM drop, win::LPARAM);
    void CmUnit(win::UINT id);
    void CeUnit(win::CommandEnabler& ce);

private:
    OpticLayer* layer_ = nullptr;
    bool editable_ = true;
    int32_t unit_ = kGridEnergy;
    Arry x_, n_, k_;
    double shown_ = 0;
};
