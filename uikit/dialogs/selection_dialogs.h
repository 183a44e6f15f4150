// Ready-made selection dialogs: one or several entries of a generated list
// (ListSelDialog), a document window (ChildSelDialog), a plot window and one of
// its diagrams (PlotSelDialog), and the helpers that pick a field of a data set,
// a data source, a data set and a 1-based index. Window, plot, diagram and data
// lists come from the MDI client (ClientServices); every list maps its entries to
// values, so results are values, not positions.
#pragma once

#include "uikit/controls/idx_sel.h"
#include "uikit/controls/index_list.h"
#include "uikit/controls/radio_group.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>

class d3DPtrSet;
class NewStr;
struct InputDlgSpec;

// Controls and commands of the list-selection templates.
inline constexpr int IDC_SEL_LIST = 1305;
inline constexpr int IDC_SEL_PROMPT = 1306;
inline constexpr int IDC_SEL_ALL = 1307;
inline constexpr int IDC_SEL_NONE = 1308;
inline constexpr int IDC_SEL_OPTION = 1309;
inline constexpr int IDC_SEL_RADIOGROUP = 1310;
inline constexpr int IDC_SEL_FORALL = 1320;
inline constexpr int IDC_SEL_MARK = 1321;
inline constexpr int IDC_CHILD_LIST = 15380;
inline constexpr int IDC_DIAGRAM_LIST = 15382;
inline constexpr int kSelMultiTemplate = 1300;
inline constexpr int kSelOptionTemplate = 1301;
inline constexpr int kSelSingleTemplate = 1302;
inline constexpr int kSelSingleLargeTemplate = 1303;
inline constexpr int kSelMultiLargeTemplate = 1304;
inline constexpr int kDataFieldTemplate = 1322;
inline constexpr int kChildSelTemplate = 15378;
inline constexpr int IDC_FIELD_OPTION = 1323;
inline constexpr int IDC_FIELD_GROUP = 1324;
inline constexpr int32_t kListSelHelpId = 7725;

// Flags of ListSelDialog.
inline constexpr int32_t kSelTakeSingle = 0x1;
inline constexpr int32_t kSelSingle = 0x2;
inline constexpr int32_t kSelOptionInverted = 0x4;
inline constexpr int32_t kSelOptionPlain = 0x8;
inline constexpr int32_t kSelLarge = 0x10;
inline constexpr int32_t kSelOptionForm = 0x80;
inline constexpr int32_t kSelRadioForm = 0x100;

// Flag bits of the IndexList result.
inline constexpr uint32_t kSelOfferForAll = 0x1;
inline constexpr uint32_t kSelChoseForAll = 0x2;
inline constexpr uint32_t kSelOpen = 0x4;

// Makes the list control of a ListSelDialog on the dialog's control id.
class ListGenerator {
public:
    virtual ~ListGenerator() = default;
    virtual IdxListBox* Create(win::Window* dialog, int id) = 0;
};

// Numbered entries "Datensatz %d" ... (entry j shows the format with j + 1).
class EnumListGenerator : public ListGenerator {
public:
    EnumListGenerator(int32_t count, int32_t initialValue, const char* format)
        : count(count), initialValue(initialValue), format(format) {}
    IdxListBox* Create(win::Window* dialog, int id) override;

    int32_t count;
    int32_t initialValue;
    const char* format; // not owned
};

// The items of a separated text (see StringList).
class StringListGenerator : public ListGenerator {
public:
    StringListGenerator(const char* items, char separator, int32_t initialValue)
        : items(items), separator(separator), initialValue(initialValue) {}
    IdxListBox* Create(win::Window* dialog, int id) override;

    const char* items; // not owned
    char separator;
    int32_t initialValue;
};

// The template a ListSelDialog's flags choose (the option form passes whether it
// has an option text).
int ListSelTemplateId(int32_t flags, bool optionText);

class ListSelDialog : public HDialog {
public:
    // Plain form (flags 0x80 and 0x100 cleared).
    ListSelDialog(win::Window* parent, IndexList* result, ListGenerator* generator,
                  const char* caption, const char* prompt, int32_t helpId, int32_t flags);
    // Option form: caption, prompt, option text, help id and flags from the caller's input
    // description.
    ListSelDialog(win::Window* parent, IndexList* result, ListGenerator* generator,
                  InputDlgSpec* spec);

    VQ_DECLARE_RESPONSE_TABLE(ListSelDialog);

    int32_t Flags() const { return flags_; }
    IdxListBox* List() const { return list_; }

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void CmForAll();
    void CmAll();
    void CmNone();
    void ListDblClk();

private:
    void MakeList(ListGenerator* generator);

    IndexList* result_;
    IdxListBox* list_ = nullptr;
    InputDlgSpec* optionSpec_ = nullptr;
    const char* caption_ = nullptr;
    const char* prompt_ = nullptr;
    int32_t flags_;
};

// One of the document windows of a kind; *result is the chosen window value (-1
// when none).
class ChildSelDialog : public HDialog {
public:
    ChildSelDialog(win::Window* parent, const HDialogDef& def, int32_t* result, int32_t kind,
                   int32_t parameter, const char* caption);
    IdxListBox* List() const { return list_; }

protected:
    void SetupWindow() override;
    bool CanClose() override;

private:
    IdxListBox* list_;
    int32_t* result_;
    int32_t kind_;
    int32_t parameter_;
    const char* caption_;
};

// A plot window (value 0: a new plot) and one of its diagrams (0: a new diagram);
// result[0] and result[1] in and out.
class PlotSelDialog : public HDialog {
public:
    PlotSelDialog(win::Window* parent, const HDialogDef& def, int32_t* result,
                  const DlgAnchor* anchors);
    VQ_DECLARE_RESPONSE_TABLE(PlotSelDialog);

    void FillLists();
    virtual void FillDiagrams();
    IdxListBox* Plots() const { return plots_; }
    IdxListBox* Diagrams() const { return diagrams_; }

protected:
    void SetupWindow() override;
    bool CanClose() override;

private:
    IdxListBox* plots_;
    IdxListBox* diagrams_;
    int32_t* result_;
};

// The field index (0 X, 1 Y, 2 Z), + 0x100 when "referenced" was checked, or -1.
int32_t ChooseDataField(win::Window* parent, uint32_t mask, int32_t preferred);
// Null on success; "" when the user cancelled; else the error text.
const char* ChooseDataSource(win::Window* window, d3DPtrSet* data, NewStr* name, int32_t* kind,
                             const char* prompt);
// A 0-based index chosen as 1 ... count, or -1. F1 in the question opens the
// help topic `helpId`: every question a person meets names the topic that
// explains it.
int32_t InputIndex(win::Window* parent, int32_t current, int32_t count, const char* caption,
                   const char* prompt, int32_t helpId);
int32_t InputIndexSpec(win::Window* parent, int32_t current, int32_t count, InputDlgSpec* spec);
