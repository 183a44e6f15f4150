// The user formula dialog.
#include "docwin/user_func_dialog.h"

#include "cmdlang/user_function.h"
#include "docwin/docwin_resources.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/str_combo_box.h"
#include "plotwin/diagram_control.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/menu_button.h"
#include "uikit/dialogs/message_boxes.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Lets the user edit a formula, check it, evaluate it at one x and insert ready-made terms. While
// the dialog is open the working text lives in the formula edit: CmCheck and Test pass it to
// UserFunction::Define, and CanClose hands it over with SetDefinition. CmInsert asks for an index
// or a polynomial order, then has InsertTerm build the new text. The test x and the proposed index
// are static, so they outlast a single dialog.
constexpr const char* kCaption = "Benutzerdefinierte Funktion";

// Runs while the base class's arguments are evaluated, so the resources are registered before the
// HDialog constructor receives the template id.
HDialogDef UserFuncDef(int32_t helpId) {
    RegisterDocwinResources();
    return {helpId, kUserFuncTemplate, nullptr, nullptr};
}
// Both the caption in the list and the key IsPolynomial compares with, so the entry may stand at
// any position in a table.
constexpr const char* kPolynomial = "Polynom(x)";

// The three arrays run in parallel: entry k of each belongs to the same term, and the count in
// FitInsertTable must match. The closing null is not counted.
constexpr const char* kInsertNames[] = {"Boltzmann-Verteilung",
                                        "Diodenkennlinie (ohne Rs)",
                                        "Diode nach 2-Dioden-Modell (ohne Rs)",
                                        "Gauß-Peak",
                                        "Exponentieller Anstieg/Abfall",
                                        "Lorentz-Peak (asymmetrisch)",
                                        kPolynomial,
                                        "sin(w*x - phi)",
                                        nullptr};
// The polynomial's entry is empty because InsertTerm builds its term and declaration from the
// chosen order.
constexpr const char* kInsertExpressions[] = {
    "bAmp? / (1 + exp((x - bx?) / bW?))",
    "Io? * (exp((x * 39.585 / A?)) - 1) + x / Rp? - Iph?",
    "Io1 * (exp((x * 39.585 / A1)) - 1) + Io2 * (exp((x * 39.585 / A2)) - 1) + x / Rp - Iph",
    "gAmp? * exp(-sqr((x - gx?) / gW?))",
    "exp((x - ex?) / ek?)",
    "lA? / (1 + 4/sqr(lW?/(x - lx?) - lT?))",
    "",
    "sAmp? * sin(w?*x - phi?)"};
constexpr const char* kInsertDeclarations[] = {
    "bAmp? = 1, bx? = 0, bW? = 1;",
    "Io? = 1e-9, A? = 1.3, Rp? = 1e6, Iph? = 0;",
    "Io1 = 1e-10, A1 = 1.3, Io2 = 1e-10, A2 = 1.5, Rp = 1e6, Iph = 0;",
    "gAmp? = 1, gx? = ?, gW? = 0.1;",
    "ex? = ?, ek? = 1;",
    "lA? = 1, lx? = ?, lW? = 0.3, lT? = -0.1;",
    "",
    "sAmp? = 1, w? = 1, phi? = 0;"};

// The template with each "?" replaced by the index (dropped for -1).
std::string Fill(const char* pattern, int32_t index) {
    // With index 2, "bW? = 1" becomes "bW2 = 1"; with -1 it becomes "bW = 1".
    const std::string number = index >= 0 ? std::to_string(index) : std::string();
    std::string out;
    for (const char* p = pattern ? pattern : ""; *p; ++p)
        if (*p == '?')
            out += number;
        else
            out += *p;
    return out;
}

bool IsPolynomial(const FuncInsertTable& table, int32_t k) {
    return std::strcmp(table.names[k], kPolynomial) == 0;
}

} // namespace

const FuncInsertTable& FitInsertTable() {
    static const FuncInsertTable table{kInsertNames, kInsertExpressions, kInsertDeclarations, 8};
    return table;
}

double& UserFuncDialog::TestX() {
    static double x = 0;
    return x;
}

int32_t& UserFuncDialog::InsertIndex() {
    static int32_t index = 0;
    return index;
}

// IDOK goes to the empty CmEnter, so the Return key does not accept the dialog; acceptance comes
// through the OK button or the two menu commands.
VQ_DEFINE_RESPONSE_TABLE(
    UserFuncDialog, HDialog, win::OnCommand<&UserFuncDialog::CmCheck>(IDC_USERFUNC_CHECK),
    win::OnCommand<&UserFuncDialog::CmTest>(IDC_USERFUNC_TEST),
    win::OnCommand<&UserFuncDialog::CmOk>(IDC_USERFUNC_OK),
    win::OnCommand<&UserFuncDialog::CmOk>(CM_USERFUNC_NEWPARAMS),
    win::OnCommand<&UserFuncDialog::CmKeep>(CM_USERFUNC_KEEPPARAMS),
    win::OnCommand<&UserFuncDialog::CmEnter>(win::IDOK),
    win::OnNotify<&UserFuncDialog::CmInsert>(IDC_USERFUNC_INSERT, win::CBN_SELENDOK),
    win::OnNotify<&UserFuncDialog::CmInsertFocus>(IDC_USERFUNC_INSERT, win::CBN_SETFOCUS));

// The function must not be null, since its definition is read at once. A null table is allowed and
// leaves the insert list without entries.
UserFuncDialog::UserFuncDialog(win::Window* parent, UserFunction* function,
                               const FuncInsertTable* table, int32_t helpId)
    : HDialog(parent, UserFuncDef(helpId)), function_(function), table_(table) {
    text_.Assign(function->Definition());
    formula_ = new TxtEdit(this, IDC_USERFUNC_FORMULA, &text_);
    testEdit_ = new DblEdit(this, IDC_USERFUNC_X, &TestX());
    insertBox_ = new StrComboBox(this, IDC_USERFUNC_INSERT, table ? table->names : nullptr);
    (new MenuButton(this, IDC_USERFUNC_ACCEPTMENU))->SetMenu(win::Menu::Load(kUserFuncMenu));
    // The preview stays empty here; dialogs derived from this one draw into it.
    preview_ = new DiagControl(this, IDC_USERFUNC_PREVIEW);
    preview_->SetSizeMode(1);
}

void UserFuncDialog::SetupWindow() {
    HDialog::SetupWindow();
    insertBox_->SetSelIndex(-1);
    if (!table_) EnableDlgItem(this, IDC_USERFUNC_INSERT, false);
}

void UserFuncDialog::ShowError(const char* text) {
    ErrorBoxTitled(this, text ? text : function_->compiled.ErrorText(), kCaption);
}

void UserFuncDialog::Restore() {
    text_.Assign(function_->Definition());
    formula_->SetText(text_.Text());
}

void UserFuncDialog::CmCheck() {
    const std::string text = formula_->GetText();
    // Only a negative result is an error here; zero passes, whereas Test rejects it.
    if (function_->Define(text.c_str(), nullptr, nullptr, nullptr, true) < 0) {
        ShowError(nullptr);
        return;
    }
    TitledMessageBox(this, "Die Funktion ist syntaktisch korrekt.", kCaption,
                     win::MB_OK | win::MB_ICONINFORMATION);
}

bool UserFuncDialog::CommitTestValue() {
    return testEdit_->Commit();
}

void UserFuncDialog::Test() {
    // Must come before TestX() is read, because the edit is bound to that variable.
    if (!testEdit_->Commit()) return;
    const std::string text = formula_->GetText();
    const double x = TestX();
    double y = 0;
    // Zero without a compile error means that the formula declares no parameter, which gets its
    // own message.
    if (function_->Define(text.c_str(), &x, &y, nullptr, false) <= 0) {
        ShowError(function_->compiled.HasError() ? nullptr
                                                 : "Mindestens 1 Parameter muss angegeben werden!");
        return;
    }
    char result[96];
    std::snprintf(result, sizeof result, "f( %g ) = %g", x, y);
    TitledMessageBox(this, result, kCaption, win::MB_OK | win::MB_ICONINFORMATION);
}

bool UserFuncDialog::CanClose() {
    const std::string text = formula_->GetText();
    if (function_->SetDefinition(text.c_str(), keepParams_ != 0)) return true;
    ShowError(nullptr);
    // Cleared after a failure, or a later plain OK would still keep the old parameter values.
    keepParams_ = 0;
    return false;
}

void UserFuncDialog::CmInsertFocus() {
    insertBox_->ShowDropDown(true);
}

void UserFuncDialog::CmOk() {
    CloseWindow(win::IDOK);
}

void UserFuncDialog::CmKeep() {
    // Set before closing, because CanClose passes the flag on to SetDefinition.
    keepParams_ = 1;
    CloseWindow(win::IDOK);
}

std::string UserFuncDialog::InsertTerm(const FuncInsertTable& table, int32_t k, int32_t number,
                                       const UserFunction& function, const std::string& original,
                                       int start, int end, int* caret) {
    std::string text = original;
    start = std::clamp(start, 0, int(text.size()));
    end = std::clamp(end, start, int(text.size()));
    text.erase(size_t(start), size_t(end - start));
    // Tested after the selection is erased, so replacing the whole text counts as starting a new
    // formula.
    const bool empty = text.empty();
    // In a new formula the caret goes behind the leading line break, to the start of the
    // assignment.
    int remembered = 2;
    if (!empty) {
        // Finds the start of the line being edited: in "a;\r\ny = x" with start 9, the newline at
        // 3 gives caret 4. At start 0 there is nothing to search, and start - 1 would wrap around.
        const size_t lineEnd = start > 0 ? text.rfind('\n', size_t(start - 1)) : std::string::npos;
        remembered = lineEnd == std::string::npos ? 0 : int(lineEnd + 1);
    }
    const bool polynomial = IsPolynomial(table, k);
    const char* expression = table.expressions[k];
    std::string term;
    // An expression with a comma gets a line of its own. Otherwise the term is added to the
    // existing formula, or assigned to the output name when there is none.
    if (std::strchr(expression, ','))
        term = "\r\n";
    else if (!empty)
        term = " + ";
    else
        term = "\r\n" + function.OutputName() + " = ";
    std::string declaration;
    if (polynomial) {
        std::string nested, closing;
        double coefficient = 1;
        // Nests the powers without a constant term: order 3 with input x gives "x*(a1 + x*(a2 +
        // x*(a3)))", declared as "a1 = 1, a2 = 0.1, a3 = 0.01".
        for (int32_t i = 1; i <= number; ++i) {
            nested += (i > 1 ? " + " : "") + function.InputName() + "*(a" + std::to_string(i);
            closing += ")";
            char one[48];
            std::snprintf(one, sizeof one, "%s%d = %g", i > 1 ? ", a" : "a", int(i), coefficient);
            declaration += one;
            coefficient /= 10;
        }
        term += nested + closing;
        // Ended like every other declaration: without the ";" the formula would
        // read the next line as part of the declaration and fail to compile.
        declaration += ";";
    } else {
        term += Fill(expression, number);
        declaration = Fill(table.declarations[k], number);
    }
    term += empty ? ";\r\n" : "\r\n";
    text.insert(size_t(start), term);
    // Goes in after the term, since text put at the front shifts the position start refers to; the
    // caret is moved by the same length.
    if (!declaration.empty()) {
        declaration = "Var " + declaration + "\r\n";
        text.insert(0, declaration);
        remembered += int(declaration.size());
    }
    if (caret) *caret = remembered;
    return text;
}

void UserFuncDialog::CmInsert() {
    const int k = insertBox_->GetSelIndex();
    if (!table_ || k < 0 || k >= table_->count) return;
    int32_t number = -1;
    bool indexUsed = false;
    // The order is passed in the same number that otherwise carries the index, but indexUsed stays
    // false, so it does not advance the proposed index.
    if (IsPolynomial(*table_, k)) {
        number = 3;
        IntInputDialog ask(this, table_->names[k], "Ordnung des Polynoms:", &number, 1, 30,
                           HelpId());
        if (ask.RunModal() != win::IDOK) return;
    } else if (std::strchr(table_->declarations[k], '?')) {
        number = InsertIndex();
        IntInputDialog ask(this, table_->names[k],
                           "Parameter-Index für die eingefügte Funktion:\n(-1 um ohne Index "
                           "einzufügen)",
                           &number, -1, 123456, HelpId());
        if (ask.RunModal() != win::IDOK) return;
        indexUsed = number >= 0;
    }
    int start = 0, end = 0;
    formula_->GetSelection(start, end);
    int caret = 0;
    const std::string text =
        InsertTerm(*table_, k, number, *function_, formula_->GetText(), start, end, &caret);
    formula_->SetText(text);
    // Advances only after an insertion with an index, so that the next proposal yields fresh
    // parameter names: after 0 comes 1.
    if (indexUsed) ++InsertIndex();
    formula_->SetFocus();
    formula_->SetSelection(caret, caret);
    insertBox_->ShowDropDown(false);
}
