// The modal dialogs through which the user picks data sets: several sets to be
// saved or exported together, one set, the sets and curve options of a new or
// an existing plot, and the sets a data view shows with their curve options.
#pragma once

#include "core/datasets/color_table.h"
#include "docwin/dset_iter.h"
#include "uikit/controls/index_list.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <cstdint>

class ColorEdit;
class DataWindow;
class DiagControl;
class DListBox;
class Velquo;

inline constexpr int kDSetSelTemplate = 17080;
inline constexpr int kDSetSmplSelTemplate = 17081;
inline constexpr int IDC_DSET_LIST = 17082;
inline constexpr int IDC_DSET_PROMPT = 17083;
inline constexpr int IDC_DSET_ALL = 17084;
inline constexpr int IDC_DSET_NONE = 17085;
inline constexpr int IDC_DSET_UNSAVED = 17086;

// The plot-selection dialog's controls.
enum : int {
    kPlotSelTemplate = 17010,
    IDC_PSEL_LIST = 17011,
    IDC_PSEL_COPY = 17012,
    IDC_PSEL_FLAG = 17013,
    IDC_PSEL_ALL = 17014,
    IDC_PSEL_COLOUR = 17015,
    IDC_PSEL_AXIS = 17017,
    IDC_PSEL_LEFT = 17018,
    IDC_PSEL_NEWAXIS = 17019,
    IDC_PSEL_INVERT = 17020,
    IDC_PSEL_FLAGGED = 17021,
    IDC_PSEL_FROMFILE = 17022,
    IDC_PSEL_PREVIEW = 17023,
};

// The data-view selection dialog's controls.
enum : int {
    kViewSelTemplate = 17025,
    IDC_VSEL_LIST = 17026,
    IDC_VSEL_LINE = 17027,
    IDC_VSEL_SYMBOL = 17028,
    IDC_VSEL_COLOUR = 17029,
    IDC_VSEL_LABELS = 17031,
    IDC_VSEL_FLAG = 17032,
    IDC_VSEL_ALL = 17033,
    IDC_VSEL_INVERT = 17034,
    IDC_VSEL_SHOWN = 17035,
    IDC_VSEL_FLAGGED = 17036,
    IDC_VSEL_OWN = 17037,
    IDC_VSEL_PREVIEW = 17038,
};

inline constexpr const char* kNoDrawableSet =
    "Kein Datensatz ist für die grafische Darstellung geeignet!";

// The state of a three-state check box over several entries: the first value
// merged sets it, a later different one makes it mixed (2) for good. Nothing
// merged reads as mixed as well.
struct MergeCheckState {
    static constexpr int32_t kLocked = 12348;
    int32_t value = 2;
    int32_t first = 2;
    void Merge(bool on);
};

// Several data sets to be saved (or exported) into one file; on OK their numbers
// are appended to the result list.
class DSetSelDialog : public HDialog {
public:
    DSetSelDialog(win::Window* parent, Velquo* client, IndexList* result, int32_t listKind);
    VQ_DECLARE_RESPONSE_TABLE(DSetSelDialog);
    DListBox* List() const { return list_; }

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void CmAll();
    void CmNone();
    void CmUnsaved();

private:
    DListBox* list_;
    IndexList* result_;
    int32_t listKind_;
};

// One data set: on OK *result is the list position of the chosen entry (the set's
// number when the list shows every set), -1 when none is chosen. The entry of set
// `start` or the next one is chosen first (-1: the active set).
class DSetSmplSelDialog : public HDialog {
public:
    DSetSmplSelDialog(win::Window* parent, Velquo* client, int32_t* result, int32_t listKind,
                      const char* caption, int32_t start = -1);
    DListBox* List() const { return list_; }

protected:
    void SetupWindow() override;
    bool CanClose() override;

private:
    DListBox* list_;
    int32_t* result_;
    int32_t listKind_;
    const char* caption_;
    int32_t start_;
};

// The plot-selection dialog: flags data sets in a list and gives them curve
// options (copy or reference, left or new axis, colour), then makes their
// curves in a new or an existing plot.
class PAuswahlDialog : public PlotSelDialog {
public:
    PAuswahlDialog(win::Window* parent, Velquo* client, bool allowMixed);
    ~PAuswahlDialog() override;
    VQ_DECLARE_RESPONSE_TABLE(PAuswahlDialog);

    PlotSelection& Selection() { return selection_; }
    DListBox* List() const { return list_; }
    ColorEdit* Colour() const { return colour_; }
    DiagControl* Preview() const { return preview_; }
    int32_t ListChanged() const { return listChanged_; }

    void Refresh(bool preview);
    void FlagSelected();
    // Mode 0 "&Übernehmen", 1 OK; false when it stopped before making a plot.
    bool Apply(int32_t mode);
    void FillDiagrams() override;

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void Apply() override;
    void Restore() override;

private:
    // The plot and diagram lists, with the target chosen.
    void FillPlots();
    void ListSelChanged();
    void ListDblClk();
    void FlagClicked();
    void CopyClicked();
    void AxisClicked(int32_t index);
    void LeftClicked() { AxisClicked(0); }
    void NewAxisClicked() { AxisClicked(1); }
    void ColourChanged();
    void CmAll();
    void CmFlagged();
    void CmInvert();
    void CmFromFile();

    Velquo* client_;
    PlotSelection selection_;
    IndexList listSets_;
    ColorTable palette_;
    ColorTable plotPalette_;
    int32_t target_[2] = {0, 0};
    bool allowMixed_;
    int32_t listChanged_ = 0;
    // The list still has the highlight it opened with, and nothing was
    // flagged or chosen since: OK and "Übernehmen" plot what is highlighted.
    bool openingHighlight_ = false;
    DListBox* list_;
    ColorEdit* colour_;
    DiagControl* preview_;
};

// The data-view selection dialog: which sets the view shows, with line, symbols,
// data labels and colour, kept with the sets or (own settings) in the view.
class DiagrDialog : public HDialog {
public:
    DiagrDialog(DataWindow* view, Velquo* client, bool allowMixed);
    ~DiagrDialog() override;
    VQ_DECLARE_RESPONSE_TABLE(DiagrDialog);

    PlotSelection& Selection() { return selection_; }
    DListBox* List() const { return list_; }
    ColorEdit* Colour() const { return colour_; }
    DiagControl* Preview() const { return preview_; }

    void Refresh(bool keepFlagBox, bool preview);
    void FlagSelected();
    bool Apply(int32_t mode);

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void Apply() override;
    void Restore() override;

private:
    void ListSelChanged();
    void ListDblClk();
    void FlagClicked();
    void StyleClicked(int id, uint32_t bit);
    void LineClicked() { StyleClicked(IDC_VSEL_LINE, kSelLine); }
    void SymbolClicked() { StyleClicked(IDC_VSEL_SYMBOL, kSelSymbols); }
    void LabelsClicked() { StyleClicked(IDC_VSEL_LABELS, kSelLabels); }
    void ColourChanged();
    void OwnClicked();
    void CmAll();
    void CmShown();
    void CmFlagged();
    void CmInvert();

    DataWindow* view_;
    Velquo* client_;
    PlotSelection selection_;
    IndexList listSets_;
    ColorTable palette_;
    bool allowMixed_;
    bool ownSettings_ = false;
    int32_t listChanged_ = 0;
    DListBox* list_;
    ColorEdit* colour_;
    DiagControl* preview_;
};

// Main-menu and data-view command "&Plot erstellen...".
void RunPAuswahlDialog(Velquo* client);
// The data view's command "Daten a&uswählen...".
void RunDataViewDialog(DataWindow* view, Velquo* client);

// The client's data-set code 18 with ArgA 0: the user picks one set, starting at
// `start`, in a dialog captioned `caption` (null: the template's); the set's
// number or -1.
int32_t ChooseDataSet(Velquo& client, int32_t start, const char* caption);

// Hands the client the plot-selection dialog (its command) and the choice of a
// data set at start-up.
void RegisterDataSetDialogs();
