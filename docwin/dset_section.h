// The non-modal section dialog of the client: restricts the X or the Y array of a
// data set to a range of elements ("Datenausschnitt"), keeping the arrays that
// must stay as long as the edited one in step, and walks through the flagged
// sets of a selection with one or two preset ranges.
#pragma once

#include "docwin/dset_iter.h"
#include "shell/client/dset_dialog_links.h"
#include "uikit/dialogs/section_dialog.h"

#include <cstdint>
#include <memory>
#include <string>

class Velquo;
class SetBox;

inline constexpr int kSubDialogTemplate = 17090;
inline constexpr int IDC_SUB_SETS = 17093, IDC_SUB_KEEP = 17097, IDC_SUB_SWAP = 17098,
                     IDC_SUB_FIELD = 17099;

class VelquoSubDialog : public AusschnittDialog {
public:
    // Mode 1: the user chooses the set; 0: the set is fixed; -1: walk through the
    // flagged sets of a selection with one range; -2: walk first for X, then for Y
    // with the second range.
    struct Request {
        int32_t set = 0;
        int32_t field = 0;
        int32_t mode = 1;
        std::string caption;
        double range[2] = {0, 0};
        double secondRange[2] = {0, 0};
        // A walk stands on the flagged sets of this selection instead of `set`
        // (the combo box takes a copy; only read while starting).
        const PlotSelection* selection = nullptr;
    };

    VelquoSubDialog(Velquo* client, const Request& request);
    VQ_DECLARE_RESPONSE_TABLE(VelquoSubDialog);

    // Takes new parameters while the window is open and starts again.
    void Restart(const Request& request);
    void Start();
    void SelectField(int32_t f);
    void SetMode(int32_t m);
    // Takes the present inputs over for the combo box's set; false when refused.
    bool TakeOver();
    // The next flagged set of a walk; false when the walk has ended.
    bool NextSet();
    // The client's change report (0x10: sets added, removed, moved or changed).
    void ClientChanged(uint32_t flagWord);

    int32_t Current() const { return current_; }
    int32_t Field() const { return field_; }
    int32_t Mode() const { return mode_; }
    bool CanClose() override;

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    bool Walking() const { return mode_ < 0; }
    bool HasRange() const { return range_[0] != range_[1]; }
    void CmSwapField();
    void CmKeepSection();
    void CmApplySub();
    void SetChosen();
    // Runs a change of the combo box that the program makes, so that its
    // selection notices are not taken for the user's choice.
    template <class F> void Quietly(F&& change) {
        const bool was = filling_;
        filling_ = true;
        change();
        filling_ = was;
    }
    // Gives `array` the section start/count/step in dimension d; asks with
    // `question` when it cannot hold count elements there. Returns the count that
    // the edited arrays must be reduced to (0: none).
    uint32_t Follow(Arry& array, int32_t d, uint32_t start, uint32_t count, uint32_t step,
                    const char* question);

    Velquo* client_;
    Request request_;
    int32_t current_ = -1;
    int32_t field_ = 0;
    int32_t mode_ = 1;
    bool busy_ = false;
    bool filling_ = false;
    double range_[2] = {0, 0};
    double secondRange_[2] = {0, 0};
    Arry* other_ = nullptr;
    Arry* third_ = nullptr;
    SetBox* setBox_;
};

// The section dialog a client keeps while its window is closed.
class SectionDialogHolder : public SectionDialogs {
public:
    explicit SectionDialogHolder(Velquo& client) : client_(client) {}
    ~SectionDialogHolder() override;

    // Opens the dialog with the request, or restarts the open one with it.
    VelquoSubDialog* Open(const VelquoSubDialog::Request& request);
    VelquoSubDialog* Dialog() const;
    void Close();

    void UpdateDataSetDialogs(uint32_t flagWord) override;
    void CloseForProject() override;

    // The client's holder, made on first use.
    static SectionDialogHolder& Of(Velquo& client);

private:
    Velquo& client_;
    std::unique_ptr<VelquoSubDialog> dialog_;
};

// Opens the section dialog for set `set` and field `field` (0 X, 1 Y); mode 1
// lets the user choose the set, 0 keeps it fixed; bounds (lower, upper) preset the
// range when given.
VelquoSubDialog* OpenSectionDialog(Velquo& client, int32_t set, int32_t field, int32_t mode,
                                   const char* caption, const double* bounds);
// The data view's way: sections for every flagged set of `selection`; kind 3 walks
// for X with bounds[0..1], then for Y with bounds[2..3]; kind 2 walks for X only;
// other kinds let the user choose.
VelquoSubDialog* OpenSectionsForSelection(Velquo& client, const PlotSelection& selection,
                                          int32_t kind, const char* caption, const double* bounds);
// The main menu's command: closes an open section dialog, else opens it on the
// active set.
void ToggleSectionDialog(Velquo& client);
// Installs the menu command and the client's section requests.
void RegisterSectionDialog();
