// GaussDialog "Absorptionspeaks verwalten": inserts, deletes and sorts the
// absorption peaks of the current layer, listed by GaussListBox in a column or
// a line format.
#pragma once

#include "platform/qt/controls.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <string>

class GaussSet;
class TrnFrame;

inline constexpr int kGaussTemplate = 8760;
inline constexpr int32_t kGaussHelp = 7550;
inline constexpr int IDC_GAUSS_DELETE = 8761;
inline constexpr int IDC_GAUSS_SORT = 8762;
inline constexpr int IDC_GAUSS_INSERT = 8763;
inline constexpr int IDC_GAUSS_LIST = 8764;
inline constexpr int IDC_GAUSS_COLUMNS = 8765;
inline constexpr int IDC_GAUSS_HEADER = 8766;

// The line of a peak in the column format (" Xo\tA\tB\tstatus") or the line
// format ("Xo=.., A=.., B=..status"); the status is " inaktiv" for an
// inactive peak.
std::string PeakLine(const GaussSet& peaks, int32_t i, bool columns);

class GaussListBox : public win::ListBox {
public:
    GaussListBox(win::Window* parent, int id, GaussSet& peaks);
    // Fills the list (the column format on the first fill, else as the check
    // box says) and selects the line when it is not negative; returns whether
    // the column format is in use.
    bool Refill(int32_t selection);

private:
    GaussSet& peaks_;
    bool firstFill_ = true;
};

class GaussDialog : public HDialog {
public:
    explicit GaussDialog(TrnFrame* frame);
    VQ_DECLARE_RESPONSE_TABLE(GaussDialog);

protected:
    void SetupWindow() override;
    void CmInsert();
    void CmDelete();
    void CmSort();
    void CmColumns();

private:
    TrnFrame* frame_;
    int32_t layerIndex_;
    GaussSet& peaks_;
    GaussListBox* list_;
};
