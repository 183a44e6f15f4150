// UserFuncDialog "Fitfunktion bearbeiten": edits the formula of a user-defined
// function, checks its syntax, evaluates it at one x value, inserts ready-made
// terms with their parameter declarations, and on acceptance either keeps the
// parameter values or initialises them anew.
#pragma once

#include "core/strings/new_str.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <string>

class DblEdit;
class DiagControl;
class StrComboBox;
class TxtEdit;
class UserFunction;

inline constexpr int kUserFuncTemplate = 1340;
inline constexpr int32_t kUserFuncHelp = 7735;
inline constexpr int IDC_USERFUNC_FORMULA = 1341;
inline constexpr int IDC_USERFUNC_CHECK = 1342;
inline constexpr int IDC_USERFUNC_TEST = 1343;
inline constexpr int IDC_USERFUNC_X = 1344;
inline constexpr int IDC_USERFUNC_OK = 1345;
inline constexpr int IDC_USERFUNC_ACCEPTMENU = 1346;
inline constexpr int IDC_USERFUNC_ARGUMENT = 1349;
inline constexpr int IDC_USERFUNC_PREVIEW = 1353;
inline constexpr int kUserFuncMenu = 1350;
inline constexpr int IDC_USERFUNC_INSERT = 1347;
inline constexpr int CM_USERFUNC_NEWPARAMS = 1351;
inline constexpr int CM_USERFUNC_KEEPPARAMS = 1352;

// The ready-made terms: names, expression templates and declaration templates;
// "?" stands for the parameter index chosen at insertion.
struct FuncInsertTable {
    const char* const* names;
    const char* const* expressions;
    const char* const* declarations;
    int32_t count;
};
// The eight terms the fit window offers.
const FuncInsertTable& FitInsertTable();

class UserFuncDialog : public HDialog {
public:
    UserFuncDialog(win::Window* parent, UserFunction* function, const FuncInsertTable* table,
                   int32_t helpId = kUserFuncHelp);
    VQ_DECLARE_RESPONSE_TABLE(UserFuncDialog);

    bool KeepParams() const { return keepParams_ != 0; }
    // The x of the test, shared by every such dialog while the program runs.
    static double& TestX();
    // The index the next insertion proposes, shared the same way.
    static int32_t& InsertIndex();
    // Builds the term and the declaration of entry k with the index (or the
    // polynomial's order) into the formula text with the selection [start, end);
    // returns the new text and the caret position.
    static std::string InsertTerm(const FuncInsertTable& table, int32_t k, int32_t number,
                                  const UserFunction& function, const std::string& text, int start,
                                  int end, int* caret);

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void Restore() override;
    virtual void Test();
    // The message box of the function's errors (null: its compile error).
    void ShowError(const char* text);
    // For derived dialogs: the function, the formula edit, the preview, and the
    // test value taken from its edit (false when that is not valid).
    UserFunction* Function() const { return function_; }
    TxtEdit* FormulaEdit() const { return formula_; }
    DiagControl* Preview() const { return preview_; }
    bool CommitTestValue();

    void CmCheck();
    void CmTest() { Test(); }
    void CmEnter() {}
    void CmOk() override;
    void CmKeep();
    void CmInsert();
    void CmInsertFocus();

private:
    UserFunction* function_;
    const FuncInsertTable* table_;
    NewStr text_;
    TxtEdit* formula_;
    DblEdit* testEdit_;
    StrComboBox* insertBox_;
    DiagControl* preview_;
    uint8_t keepParams_ = 0;
};
