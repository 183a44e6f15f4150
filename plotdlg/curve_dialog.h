// CurveDialog, the style of one curve on six pages (line, symbols and bars, data
// labels, colour coding with its colour reference, lights, sections), and
// KurvenDialog, the same for the curves of a diagram chosen from a list.
#pragma once

#include "plotdlg/diagram_dialog.h"

#include "core/datasets/color_table.h"
#include "plot/model/curve_styles.h"

#include <cstdint>
#include <string>

class BitCheck;
class Check16;
class ColorEdit;
class ColorPickControl;
class CrvXList;
class Curve;
class DblEdit;
class HTabControl;
class RadioGroup;
class S16Edit;
class S32ChkEdit;
class U16Edit;
class VComboBox;
namespace win {
class Edit;
}

// Template and help context of the dialog.
inline constexpr int kCurveDialogTemplate = 3000;
inline constexpr int32_t kCurveDialogHelp = 4408;

// Pages of the dialog, in tab order.
enum : int32_t {
    kCurvePageLine = 0,
    kCurvePageSymbol = 1,
    kCurvePageLabels = 2,
    kCurvePageColour = 3,
    kCurvePageLights = 4,
    kCurvePageSections = 5,
};

// The kind flags of a curve in a diagram of the type (2 2-D, else 3-D or
// contour) for the data kind (2 two-, 3 three-dimensional, 0 undetermined): bit
// 1 sections possible, bit 2 three-dimensional data, bit 4 a surface.
int32_t CurveKindFlags(int32_t diagramType, int32_t dataKind, bool zMatrix);
// The symbol code of the character field: a character between double quotes, a
// number from 32 up, or one character; -1 when the text is none of them.
int32_t CharacterSymbolCode(const std::string& text);

// The dialogs the curve dialog opens from its buttons, installed by their own
// code: the contour dialog on the curve's contour parameters, and the dialog of
// the extra data fields (titled by the caller; `chosen` receives the field the
// user picked, -1 for none). The mode word is the one of HDialog::RunModalEx.
// Each returns the dialog's result (1 for OK).
// The preset formats of data labels and contour labels (null-terminated); a
// preset's text after "\{" describes it.
extern const char* const kLabelFormats[];
// The format part of a preset: the text before "\{".
std::string FormatPart(const std::string& text);

using ContourDialogRunner = int32_t (*)(win::Window* owner, Curve& curve, Diagram* diagram,
                                        uint32_t modeWord);
using ExtraDataDialogRunner = int32_t (*)(win::Window* owner, Curve& curve, Diagram* diagram,
                                          const char* title, uint32_t modeWord, int32_t* chosen);
void SetContourDialogRunner(ContourDialogRunner runner);
void SetExtraDataDialogRunner(ExtraDataDialogRunner runner);
// The mode word for a dialog opened from `owner`: the modal loop over the main
// window while the owner runs non-modal or in that loop itself, else plain
// modal execution.
uint32_t NestedModeWord(const HDialog& owner);

class CurveDialog : public DiagramDialog {
public:
    CurveDialog(win::Window* parent, Curve* curve, const char* title, int templateId,
                int32_t helpId, Diagram* diagram, int32_t pageCode);
    VQ_DECLARE_RESPONSE_TABLE(CurveDialog);

    void LoadValues() override;
    bool StoreValues() override;
    // Selects curve `index` of the list (-1: the current one) and loads it.
    virtual void ShowCurve(int32_t index);

    Curve* EditedCurve() const { return curve_; }
    int32_t CurrentPage() const;
    // Switches the page as the tab does: the page left is validated first; false
    // (the page kept) when a field of it is invalid.
    bool SwitchPage(int32_t page);
    const ColorTable& Palette() const { return palette_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

    // The enabling rules of the shown page.
    void UpdateEnabling();
    // Validates the fields of a page; the first invalid one shows its message.
    bool ValidatePage(int32_t page);
    void SectionsForAll();
    void RunContourDialog();
    // The extra-data dialog from the colour page (`forColour`) or the label page.
    void RunExtraDataDialog(bool forColour);
    // Sets the curve to edit before the first loading (the list's selection).
    virtual void PrepareCurve() {}

    Curve* curve_ = nullptr;
    std::string title_;
    int32_t pageCode_;
    int32_t flags_ = -1;
    ColorTable palette_;
    CurveOptionBlock colourRef_{};
    int32_t extraIndex_ = 0;
    HTabControl* tabs_ = nullptr;

    // "Kurve".
    ColorEdit* colour_;
    U16Edit* lineWidth_;
    RadioGroup* lineMode_;
    DblEdit* slope_;
    Check16* patternOn_;
    S16Edit* patternCode_;
    S16Edit* patternDensity_;
    RadioGroup* interpolation_;
    S16Edit* splineOrder_;
    U16Edit* density_;
    BitCheck* edgeOff_;
    ColorPickControl* topColour_;
    ColorPickControl* bottomColour_;
    ColorPickControl* underLineColour_;
    Check16* transparent_;
    // "Symbol, Balken".
    Check16* symbolsOn_;
    RadioGroup* symbol_;
    Check16* symbolFill_;
    win::Edit* character_;
    S16Edit* symbolSize_;
    Check16* barsOn_;
    DblEdit* barWidth_;
    DblEdit* barBase_;
    U16Edit* barDepth_;
    ColorPickControl* borderColour_;
    // "Datenlabel".
    S32ChkEdit* labelInterval_;
    S16Edit* labelSize_;
    Check16* labelColourAsCurve_;
    VComboBox* labelFormat_;
    RadioGroup* labelAlign_;
    BitCheck* labelPlace_;
    S16Edit* labelAngle_;
    Check16* labelRelative_;
    // "Farbkodierung".
    BitCheck* codedElements_;
    RadioGroup* colourSource_;
    ColorPickControl* upperColour_;
    ColorPickControl* lowerColour_;
    S16Edit* emphasis_;
    S16Edit* extension_;
    BitCheck* refFlags_;
    S16Edit* refFields_;
    DblEdit* refX_;
    DblEdit* refY_;
    DblEdit* refZ_;
    S16Edit* refWidth_;
    S16Edit* refHeight_;
    S16Edit* refDepth_;
    // "Lichter".
    S16Edit* lightShare_;
    S16Edit* lampXY_[3];
    S16Edit* lampXZ_[3];
    ColorPickControl* lampColour_[3];
    Check16* ignoreOrientation_;
    // "Schnitte".
    RadioGroup* sectionMode_;
    DblEdit* sectionPos_;

private:
    void LoadCurve();
    void StoreCurve();
    void StoreSection();
    void SetSectionRange(int32_t button);
    int32_t SectionGridCount() const;
    bool ValidateSymbol();
    bool ValidateLabelFormat();
    int32_t ReadSymbolCode() const;
};

class KurvenDialog : public CurveDialog {
public:
    KurvenDialog(win::Window* parent, Diagram* diagram, int32_t curveIndex, int32_t pageCode,
                 const char* title);
    void LoadValues() override;
    void ShowCurve(int32_t index) override;
    // The title before the curve's name (the owner window's caption changed).
    void SetBaseTitle(const char* title) { title_ = title ? title : ""; }
    CrvXList* List() const { return list_; }

protected:
    void PrepareCurve() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    // Takes the list's selection as the edited curve and titles the dialog.
    void TakeSelection();
    void ListChanged();

    CrvXList* list_;
    int32_t previous_ = 0;
    int32_t preselect_;
    bool switching_ = false;
};
