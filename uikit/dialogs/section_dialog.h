// AusschnittDialog, the dialog "Datenausschnitt" that restricts a data array (and
// a second array with it) to a section of dimension 0: by first and last element
// and step, or by lower and upper bound of the values.
#pragma once

#include "uikit/controls/number_edit.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <string>

class Arry;

inline constexpr int kSectionTemplate = 15360;
inline constexpr int IDC_SEC_LOWER = 15361, IDC_SEC_UPPER = 15362, IDC_SEC_ALL = 15364;
inline constexpr int IDC_SEC_STEP = 15365, IDC_SEC_LAST = 15366, IDC_SEC_FIRST = 15367;

class AusschnittDialog : public HDialog {
public:
    AusschnittDialog(win::Window* parent, int32_t helpId, Arry* data, Arry* second);
    AusschnittDialog(win::Window* parent, const HDialogDef& def, Arry* data, Arry* second);
    VQ_DECLARE_RESPONSE_TABLE(AusschnittDialog);

    // Shows the section of the array (null: the data array) in the fields.
    void ShowSection(const Arry* array);
    // Shows the section between two values (not applied).
    void SetBounds(double low, double high);
    void DetectDescending();
    int32_t FirstFromValue(double x) const;
    int32_t LastFromValue(double x) const;
    void Refresh();
    bool CanClose() override;
    // Takes another array to edit (and its companion, or null) and prepares the
    // value-to-index conversion for it.
    void AnalyseArray(Arry* data, Arry* second);
    Arry* Data() const { return data_; }

protected:
    void SetupWindow() override;
    void CmApplySection();
    void CmAllElements();
    // The refusal of conflicting inputs; false.
    bool InputConflictBox(const char* text);

private:
    void Init();
    double ValueAt(int32_t index) const;
    int32_t Extent() const;
    bool Filled(int id) const;
    // Whether the user changed the field since the section was last shown.
    bool Changed(int id) const;
    // Which of two filled fields that name the same end of the section counts:
    // the one the user changed; false (refused) when both were changed.
    bool ResolveEnd(int bound, int index, const char* conflict, bool* useBound, bool* useIndex);
    void RememberShown();

    Arry* data_;
    Arry* second_;
    uint32_t section_[4] = {}; // start, count, step, extent
    std::string shown_[5];     // the texts of the five fields as last shown
    int32_t last_ = 0;
    bool descending_ = false;
    ASTEdit* first_;
    ASTEdit* lastField_;
    ASTEdit* step_;
    DblEdit* lower_;
    DblEdit* upper_;
};

// The conflict box on its own: caption "Fehler - unverträgliche Eingaben:", then
// the dialog's fields are shown again. Returns false.
bool InputConflictBox(AusschnittDialog* dialog, const char* text);
