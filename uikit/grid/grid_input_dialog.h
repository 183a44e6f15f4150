// GridInputDialog, the ready-made dialog in which the user edits a table of
// numbers: one array in a grid of doubles, or the X, Y and Z arrays of a data set
// in a data-set grid. The caller's array or data set holds the result after OK;
// Cancel leaves it unchanged.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <string>
#include <vector>

class Arry;
class d2DSet;
class DblGrid;
class DSetGrid;

inline constexpr int IDC_GRIDINPUT_PROMPT = 1275;
inline constexpr int IDC_GRIDINPUT_GRID = 1292;

class GridInputDialog : public HDialog {
public:
    GridInputDialog(win::Window* parent, const char* caption, const char* prompt, Arry* array,
                    const char* hint);
    GridInputDialog(win::Window* parent, const char* caption, const char* prompt, Arry* array,
                    int32_t helpId);
    // F1 shows the hint; without one it opens the topic `helpId`.
    GridInputDialog(win::Window* parent, const char* caption, const char* prompt, d2DSet* dataSet,
                    const char* hint, int32_t helpId);
    ~GridInputDialog() override;
    VQ_DECLARE_RESPONSE_TABLE(GridInputDialog);

    void SetArray(Arry* array);
    void SetDataSet(d2DSet* dataSet);
    void SetEditorFlag(bool on);
    DSetGrid* SetGrid() const { return setGrid_; }

    bool CanClose() override;

protected:
    void SetupWindow() override;
    win::LRESULT EvGridMenu(win::WPARAM wParam, win::LPARAM lParam);

private:
    std::string caption_;
    std::string prompt_;
    std::string hint_;
    Arry* target_ = nullptr;    // the caller's array
    d2DSet* dataSet_ = nullptr; // the caller's data set (data-set grid)
    int32_t rows_ = 0, columns_ = 0, dims_ = 0;
    std::vector<double> table_; // the working copy, row-major
    DblGrid* arrayGrid_ = nullptr;
    DSetGrid* setGrid_ = nullptr;
};
