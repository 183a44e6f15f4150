// The curve style dialog: loading a curve into the six pages, the enabling rules,
// validation page by page and storing into the live curve and diagram.
#include "plotdlg/curve_dialog.h"

#include "plotdlg/diagram_lists.h"
#include "plotdlg/page_tabs_p.h"

#include "core/arrays/arry.h"
#include "plot/device/output_device.h"
#include "plot/draw/label_format.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_edits.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/plot_styles.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/color_controls.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/radio_group.h"
#include "uikit/controls/str_combo_box.h"
#include "uikit/controls/tab_control.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/message_boxes.h"

#include <QTabBar>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>

namespace {

// Control ids.
enum : int {
    kTabs = 3001,
    kCurveList = 2901,
    kColour = 2930,
    kLineWidth = 2912,
    kLineMode = 2779,
    kSlope = 2914,
    kPatternOn = 2941,
    kPatternCode = 2908,
    kPatternDensity = 2907,
    kInterpolation = 2960,
    kSplineOrder = 2964,
    kDensity = 2909,
    kEdgeOff = 2777,
    kTopColour = 2814,
    kBottomColour = 2816,
    kUnderLineColour = 2772,
    kTransparent = 2756,
    kContour = 2762,
    kSymbolsOn = 2910,
    kSymbol = 3109,
    kSymbolFill = 3101,
    kCharacter = 3102,
    kSymbolSize = 2906,
    kBarsOn = 2902,
    kBarWidth = 2903,
    kBarBase = 2904,
    kBarDepth = 2755,
    kBorderColour = 2932,
    kLabelInterval = 2925,
    kLabelSize = 2920,
    kLabelColour = 2919,
    kLabelFormat = 2917,
    kLabelFormatHelp = 2916,
    kLabelAlign = 2934,
    kLabelPlace = 2938,
    kLabelAngle = 2928,
    kLabelRelative = 2929,
    kLabelData = 2918,
    kCodedElements = 2785,
    kColourSource = 2789,
    kExtraData = 2798,
    kUpperColour = 2846,
    kLowerColour = 2848,
    kEmphasis = 2818,
    kExtension = 2819,
    kRefFlags = 2827,
    kRefFields = 2825,
    kRefX = 2820,
    kRefY = 2821,
    kRefZ = 2849,
    kRefWidth = 2822,
    kRefHeight = 2824,
    kRefDepth = 2823,
    kLightShare = 2811,
    kLampXY = 2835,
    kLampXZ = 2830,
    kLampColour = 2840,
    kIgnoreOrientation = 2810,
    kSectionMode = 2950,
    kSectionPos = 2955,
    kSectionsAll = 2956,
    kNoSections = 2957,
    kSectionsText = 2958,
};

constexpr int32_t kCurvePageCount = 6;
// The last of the twelve symbol buttons; the eleven before it take their codes from
// kSymbolButtonCodes.
constexpr int32_t kCharacterButton = 11;
// The last of the eight colour sources. The curve stores 7 + n for extra field n, so a stored 9
// means this button with field 2.
constexpr int32_t kExtraSourceButton = 7;
// Close to the largest double; used with both signs where a position has no real limits.
constexpr double kUnlimited = 1.797693e308;

// The pages: each page's controls, the diagram-wide ones last (hidden without a
// diagram).
const uint16_t kLinePage[] = {3201, 2930, 2931, 3202, 2912, 2779, 2780, 2781, 2782, 2783, 2914,
                              2941, 3203, 2908, 3204, 2907, 2960, 2961, 2962, 2963, 3205, 2964,
                              3206, 2814, 3207, 2816, 3208, 2772, 2756, 2762, 3209, 2909, 2777};
// Counts from the end of kLinePage: 3209, 2909 and 2777 are hidden without a diagram. A new
// control that belongs to the curve must be placed before them.
constexpr int32_t kLineDiagramControls = 3;
const uint16_t kSymbolPage[] = {2910, 3109, 3110, 3111, 3112, 3113, 3114, 3115, 3116,
                                3117, 3118, 3119, 3120, 3121, 3102, 3101, 3211, 2906,
                                2902, 3212, 2903, 3213, 2904, 3214, 2755, 3215, 2932};
const uint16_t kCurveLabelPage[] = {2925, 2926, 3221, 3222, 2920, 2919, 3223, 2917, 2916, 2934,
                                    2935, 2936, 2937, 2938, 2939, 2940, 3224, 2928, 2929, 2918};
const uint16_t kColourPage[] = {2785, 2786, 2787, 2788, 2789, 2790, 2791, 2792, 2793, 2794,
                                2795, 2796, 2797, 2798, 3231, 2846, 3232, 2848, 3233, 2818,
                                3234, 2819, 2827, 2828, 2829, 3235, 2825, 3236, 2820, 3237,
                                2821, 3238, 2849, 3239, 2822, 3240, 2824, 3241, 2823};
const uint16_t kLightPage[] = {3251, 2811, 3252, 3253, 3254, 3255, 3256, 2835, 2830, 2840,
                               3257, 2836, 2831, 2841, 3258, 2837, 2832, 2842, 2810};
// Counts from the start of kLightPage: the first two controls belong to the curve, and everything
// after them is hidden without a diagram.
constexpr int32_t kLightOwnControls = 2;
const uint16_t kSectionPage[] = {2957, 2958, 2950, 2951, 2952, 2953, 2954, 2955, 2956};

// The position in this table is the page number that SwitchPage, ValidatePage and UpdateEnabling
// work with, so the order must match the kCurvePage constants.
const TabPageDef kCurvePages[kCurvePageCount] = {
    {kLinePage, int32_t(std::size(kLinePage)), "&Kurve"},
    {kSymbolPage, int32_t(std::size(kSymbolPage)), "&Symbol, Balken"},
    {kCurveLabelPage, int32_t(std::size(kCurveLabelPage)), "&Datenlabel"},
    {kColourPage, int32_t(std::size(kColourPage)), "F&arbkodierung"},
    {kLightPage, int32_t(std::size(kLightPage)), "Lichter"},
    {kSectionPage, int32_t(std::size(kSectionPage)), "S&chnitte"},
};

// The colour-coded elements: the stored low two bits hold a code, the dialog
// shows one box per element.
constexpr uint16_t kCodeToBoxes[4] = {0, 2, 3, 1};

// A number field read back: false (its message shown, focus kept) when invalid.
template <class T> bool Read(NumberEdit<T>* edit, T& out) {
    if (!edit->Commit()) return false;
    out = edit->Current();
    return true;
}

// A disabled field passes unchecked, since the user could not correct it. An enabled one must
// commit, which also makes its value available through Current().
template <class T> bool CurveValid(NumberEdit<T>* edit) {
    return !edit->IsWindowEnabled() || edit->Commit();
}

} // namespace

// Each entry is a label format, the marker "\{" and a description for the user. FormatPart cuts at
// the marker, so new entries must contain it before any description. The contour dialog uses the
// same list.
const char* const kLabelFormats[] = {
    "%!\\{ Standardformat",
    "%.3^g\\{ 3 signifikante Stellen, ggf. 10^",
    "%.2f\\{ 2 Nachkommastellen",
    "%[tt.MM., hh:mm]\\{ Tag.Monat., Stunde:Minuten",
    "%[hh:mm:ss]\\{ Uhrzeit",
    "%[ss.000]\\{ Sekunden mit Tausendsteln",
    "%[M/jj]\\{ Monat und Jahr",
    "\\/-30\\ %[tt.MM.jj]\\{ Datum, unter 30° nach unten",
    "\\/-30%[tttt,\\nt. MMMM jjjj]\\{ Wochentag, darunter Datum, 30°",
    nullptr,
};

// "%.2f\{ 2 Nachkommastellen" gives "%.2f". Text typed without the marker is returned whole.
std::string FormatPart(const std::string& text) {
    const size_t cut = text.find("\\{");
    return cut == std::string::npos ? text : text.substr(0, cut);
}

// The result is a set of bits that steers the whole dialog: 1 allows sections, 2 marks a spatial
// curve, 4 a surface. Kind 3 with a Z matrix gives 3 in a 2D diagram (spatial data shown as a
// section) and 6 elsewhere (a surface); without a matrix it gives 2 in both. Unknown kinds give 0.
int32_t CurveKindFlags(int32_t diagramType, int32_t dataKind, bool zMatrix) {
    const bool flat = diagramType == kDiagram2D;
    switch (dataKind) {
    case 0:
        return flat ? 0 : 6;
    case 2:
        return flat ? 0 : 1;
    case 3:
        if (!zMatrix) return 2;
        return flat ? 3 : 6;
    default:
        return 0;
    }
}

// Accepts a quoted character, a decimal code or a bare character: "A" in quotes, 65 and a bare A
// all give 65. Codes below 32 or above 255, empty text and longer words give -1. Trailing blanks
// are dropped first, so a blank as symbol must be quoted or entered as 32.
int32_t CharacterSymbolCode(const std::string& raw) {
    std::string text = raw;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // The quoted form comes first because it is the only way to enter a digit as a character: a
    // quoted 7 gives 55, a bare 7 is refused below.
    if (text.size() == 3 && text.front() == '"' && text.back() == '"')
        return static_cast<unsigned char>(text[1]) >= 32 ? static_cast<unsigned char>(text[1]) : -1;
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    // Two or more digits are a code, so 31 and 300 are both refused. A number too long for strtol
    // comes back as its largest value and fails the same range check.
    if (digits && text.size() > 1) {
        const long n = std::strtol(text.c_str(), nullptr, 10);
        return n >= 32 && n <= 255 ? int32_t(n) : -1;
    }
    if (text.size() == 1) {
        const auto c = static_cast<unsigned char>(text[0]);
        // A lone digit is a number below 32, not a character.
        return c >= 32 && !std::isdigit(c) ? c : -1;
    }
    return -1;
}

// CurveDialog -----------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(CurveDialog, DiagramDialog);

CurveDialog::CurveDialog(win::Window* parent, Curve* curve, const char* title, int templateId,
                         int32_t helpId, Diagram* diagram, int32_t pageCode)
    : DiagramDialog(parent,
                    HDialogDef{helpId ? helpId : kCurveDialogHelp,
                               templateId ? templateId : kCurveDialogTemplate, nullptr, nullptr},
                    diagram),
      curve_(curve), title_(title ? title : ""), pageCode_(pageCode) {
    // The dialog works on its own copy of the palette, so colours edited here reach the diagram's
    // output only when StoreValues copies it back.
    palette_.InitDefault();
    if (diagram)
        if (const ColorTable* p = LayoutOf(*diagram).OutputPalette()) palette_ = *p;
    auto* tabs = new PageTabs(this, kTabs, kCurvePages, kCurvePageCount);
    // A click on a tab takes the same path as a letter command, so the page being left is
    // validated in both cases.
    tabs->onChange = [this] { SwitchPage(tabs_->GetSel()); };
    tabs_ = tabs;
    // The colour field is given the address of palette_, a member, so the copy it works on lives
    // as long as the dialog.
    colour_ = new ColorEdit(this, kColour, &palette_, 0);
    lineWidth_ = new U16Edit(this, kLineWidth, nullptr, 1, 32767);
    lineMode_ = new RadioGroup(this, kLineMode, 4, 1);
    slope_ = new DblEdit(this, kSlope);
    patternOn_ = new Check16(this, kPatternOn);
    patternCode_ = new S16Edit(this, kPatternCode, nullptr, 1, 32767);
    patternDensity_ = new S16Edit(this, kPatternDensity, nullptr, 1, 32767);
    interpolation_ = new RadioGroup(this, kInterpolation, 3, 1);
    splineOrder_ = new S16Edit(this, kSplineOrder, nullptr, 2, 20);
    density_ = new U16Edit(this, kDensity, nullptr, 2, 65535);
    // Tied to bit 2 of the diagram's curve options; StoreCurve changes that one bit and leaves the
    // others.
    edgeOff_ = new BitCheck(this, kEdgeOff, 2);
    topColour_ = new ColorPickControl(this, kTopColour, 0, 0);
    bottomColour_ = new ColorPickControl(this, kBottomColour, 0, 0);
    underLineColour_ = new ColorPickControl(this, kUnderLineColour, 0, 0);
    transparent_ = new Check16(this, kTransparent);
    symbolsOn_ = new Check16(this, kSymbolsOn);
    symbol_ = new RadioGroup(this, kSymbol, 12, 1);
    symbolFill_ = new Check16(this, kSymbolFill);
    character_ = new win::Edit(this, kCharacter);
    symbolSize_ = new S16Edit(this, kSymbolSize, nullptr, 1, 10000);
    barsOn_ = new Check16(this, kBarsOn);
    const double zero = 0, one = 1;
    barWidth_ = new DblEdit(this, kBarWidth, nullptr, &zero, &one);
    barBase_ = new DblEdit(this, kBarBase);
    barDepth_ = new U16Edit(this, kBarDepth, nullptr, 0, 10000);
    borderColour_ = new ColorPickControl(this, kBorderColour, 0, 0);
    labelInterval_ = new S32ChkEdit(this, kLabelInterval);
    labelSize_ = new S16Edit(this, kLabelSize, nullptr, 1, 10000);
    labelColourAsCurve_ = new Check16(this, kLabelColour);
    labelFormat_ = new VComboBox(this, kLabelFormat, kLabelFormats);
    labelAlign_ = new RadioGroup(this, kLabelAlign, 3, 1);
    // The place boxes own the bits 0xE0 of the alignment word, whose two lowest bits belong to the
    // alignment buttons.
    labelPlace_ = new BitCheck(this, kLabelPlace, 0xE0);
    labelAngle_ = new S16Edit(this, kLabelAngle, nullptr, -360, 360);
    labelRelative_ = new Check16(this, kLabelRelative);
    codedElements_ = new BitCheck(this, kCodedElements, 0xF);
    colourSource_ = new RadioGroup(this, kColourSource, 8, 1);
    upperColour_ = new ColorPickControl(this, kUpperColour, 0, 0);
    lowerColour_ = new ColorPickControl(this, kLowerColour, 0, 0);
    emphasis_ = new S16Edit(this, kEmphasis, nullptr, 0, 100);
    extension_ = new S16Edit(this, kExtension, nullptr, -10000, 10000);
    refFlags_ = new BitCheck(this, kRefFlags, 7);
    refFields_ = new S16Edit(this, kRefFields, nullptr, 1, 1000);
    const double lo = -1000, hi = 1000;
    refX_ = new DblEdit(this, kRefX, nullptr, &lo, &hi);
    refY_ = new DblEdit(this, kRefY, nullptr, &lo, &hi);
    refZ_ = new DblEdit(this, kRefZ, nullptr, &lo, &hi);
    refWidth_ = new S16Edit(this, kRefWidth, nullptr, 0, 10000);
    refHeight_ = new S16Edit(this, kRefHeight, nullptr, 0, 10000);
    refDepth_ = new S16Edit(this, kRefDepth, nullptr, 0, 10000);
    lightShare_ = new S16Edit(this, kLightShare, nullptr, 0, 100);
    for (int k = 0; k < 3; ++k) {
        lampXY_[k] = new S16Edit(this, kLampXY + k);
        lampXZ_[k] = new S16Edit(this, kLampXZ + k);
        lampColour_[k] = new ColorPickControl(this, kLampColour + k, 0, 0);
    }
    ignoreOrientation_ = new Check16(this, kIgnoreOrientation);
    sectionMode_ = new RadioGroup(this, kSectionMode, 4, 1);
    sectionPos_ = new DblEdit(this, kSectionPos);
}

int32_t CurveDialog::CurrentPage() const {
    return tabs_ ? tabs_->GetSel() : 0;
}

// The order matters: PrepareCurve settles which curve is edited (KurvenDialog takes it from its
// list), LoadValues fills all pages from it, and only then is a page shown and its enabling worked
// out from the loaded values.
void CurveDialog::SetupWindow() {
    DiagramDialog::SetupWindow();
    // Without a diagram there are no curves to choose from, so the list shows the title as its
    // single entry and is disabled.
    if (win::Window* list = GetDlgItem(kCurveList); list && !diagram_) {
        if (auto* box = dynamic_cast<win::ListBox*>(list)) {
            box->ClearList();
            box->InsertString(title_.c_str(), -1);
        }
        list->EnableWindow(false);
        ShowDlgItem(this, IDC_QUICKSELECT_LABEL, false);
    }
    if (!title_.empty()) SetWindowText(title_);
    // The page code picks the first page: 1 and 2 open the symbol page, 32 the colour coding, and
    // everything else, including 16, the line page.
    int32_t page = kCurvePageLine;
    if (pageCode_ == 1 || pageCode_ == 2) page = kCurvePageSymbol;
    if (pageCode_ == 32) page = kCurvePageColour;
    tabs_->SetSel(page);
    PrepareCurve();
    LoadValues();
    tabs_->ShowPage(-1);
    SwitchPage(page);
    // Posted rather than called, so the contour dialog opens from the message loop, after this
    // set-up has finished.
    if (pageCode_ == 16) Post(win::WM_COMMAND, kContour, 0);
}

// Returns false and puts the tab back if the page being left holds an invalid value. This check on
// leaving is why StoreValues need only validate the page in front.
bool CurveDialog::SwitchPage(int32_t page) {
    // By the time a tab click arrives here the tab control already has its new selection, so the
    // page being left is taken from LastPage.
    const int32_t left = tabs_->LastPage();
    if (left >= 0 && left != page && !ValidatePage(left)) {
        tabs_->SetSel(left);
        return false;
    }
    tabs_->SetSel(page);
    tabs_->ShowPage(-1);
    // Runs after ShowPage, which would otherwise bring the diagram-wide controls back into view at
    // each change of page.
    if (!diagram_) {
        // The diagram-wide controls have nothing to edit without a diagram.
        for (int32_t i = int32_t(std::size(kLinePage)) - kLineDiagramControls;
             i < int32_t(std::size(kLinePage)); ++i)
            ShowDlgItem(this, kLinePage[i], false);
        for (int32_t i = kLightOwnControls; i < int32_t(std::size(kLightPage)); ++i)
            ShowDlgItem(this, kLightPage[i], false);
    }
    // Both section texts belong to the page; the rules show one of them.
    UpdateEnabling();
    return true;
}

// Loading ---------------------------------------------------------------------------

void CurveDialog::LoadValues() {
    // The controls can take values only once their windows exist; an earlier call does nothing.
    if (!IsCreated()) return;
    LoadCurve();
    UpdateEnabling();
}

// Fills the controls of all six pages, not just the visible one. StoreCurve relies on this, as it
// writes every page back, including those never opened.
void CurveDialog::LoadCurve() {
    const int32_t type =
        diagram_ ? int32_t(SettingsOf(*diagram_).diagramType) : int32_t(kDiagram2D);
    // The flags come first because the pages below depend on them. No diagram counts as 2D.
    // Without a curve the value is -1, which has every bit set, so code that tests the flags must
    // check curve_ first.
    flags_ = curve_ ? CurveKindFlags(type, curve_->dataKind, curve_->HasZMatrix()) : -1;
    if (!curve_) return;
    const Curve& c = *curve_;
    const bool surface = flags_ & 4;

    // "Kurve".
    colour_->SetValue(c.colorIndex);
    lineWidth_->SetValue(uint16_t(std::clamp<int32_t>(c.lineWidth, 1, 32767)));
    // A stored 0 stands for the default. The sign of the density tells whether the line is drawn,
    // so the default is made negative here; the fields below show absolute values.
    const int16_t density = c.patternDensity ? c.patternDensity : int16_t(-kPatternDensityDefault);
    const int16_t pattern = c.patternCode ? c.patternCode : kPatternDefault;
    // A surface stores its line mode as a number of its own. Other curves have only two modes,
    // hidden and shown, and these are derived from the density.
    if (surface)
        lineMode_->Select(std::clamp<int>(c.surfaceLines, 0, 3), false);
    else
        lineMode_->Select(IsLineShown(density) ? 1 : 0, false);
    // The slope is stored in hundredths: 4500 shows as 45.
    slope_->SetValue(c.maxSlope / 100.0);
    const double slopeMin = 0, slopeMax = 90;
    slope_->SetRange(slopeMin, slopeMax);
    // As with the density, the sign of the pattern code is a switch: StoreCurve negates the code
    // when the box is off, and so the number survives being switched off.
    patternOn_->SetCheck(IsPatterned(pattern));
    patternCode_->SetValue(int16_t(std::abs(int32_t(pattern))));
    patternDensity_->SetValue(int16_t(std::abs(int32_t(density))));
    interpolation_->Select(InterpolationButton(c.interpolation), false);
    // For methods other than B-spline the stored number is no order, so the field shows the lowest
    // order instead.
    splineOrder_->SetValue(int16_t(std::max<int32_t>(c.interpolation, kInterpolationBSpline)));
    if (diagram_) {
        density_->SetValue(SettingsOf(*diagram_).interpolationDensity);
        edgeOff_->SetBits(SettingsOf(*diagram_).curveOptionsAll);
    }
    topColour_->SetColour(uint32_t(c.topColor));
    bottomColour_->SetColour(uint32_t(c.bottomColor));
    underLineColour_->SetColour(uint32_t(c.underSideLineColor));
    transparent_->SetCheck(c.opaque == 0);

    // "Symbol, Balken": sign, filling, then the button of the shape.
    symbolsOn_->SetCheck(c.symbolType > 0);
    // The stored type is negative while symbols are off. The absolute value still gives the shape,
    // so it is there again when the user switches symbols on.
    int32_t code = std::abs(int32_t(c.symbolType));
    const bool filled = IsFilledSymbol(code);
    // The offset has to go before the shape is looked up, since kSymbolButtonCodes holds the
    // unfilled codes.
    if (filled) code -= kSymbolFillOffset;
    int button = 0;
    // Emptied first, or the character of the curve shown before would remain.
    character_->SetText("");
    if (IsCharacterSymbol(code)) {
        button = kCharacterButton;
        // Written with quotes so that it reads back as the same character: CharacterSymbolCode
        // would refuse a bare digit.
        const char text[4] = {'"', char(code), '"', 0};
        character_->SetText(text);
    } else {
        // Looks for the button with the stored code. A code that no button has leaves button 0
        // selected.
        for (int b = kCharacterButton - 1; b >= 0; --b)
            if (kSymbolButtonCodes[b] == code) {
                button = b;
                break;
            }
    }
    symbol_->Select(button, false);
    symbolFill_->SetCheck(filled);
    symbolSize_->SetValue(c.symbolSize);
    barsOn_->SetCheck(c.barsShown);
    barWidth_->SetValue(c.barWidth);
    barBase_->SetValue(c.barBase);
    barDepth_->SetValue(uint16_t(std::clamp<int32_t>(c.barDepth, 0, 10000)));
    borderColour_->SetColour(uint32_t(c.borderColor));

    // "Datenlabel": a curve without labels shows the defaults.
    const DataLabelParams labels = c.DataLabels() ? *c.DataLabels() : DefaultDataLabelParams;
    labelInterval_->SetValueRange(labels.interval, 1, 2147483647);
    labelSize_->SetValue(labels.size);
    labelColourAsCurve_->SetCheck(labels.colorAsCurve);
    // Bounded because the stored format might lack a terminating zero.
    labelFormat_->SetWindowText(std::string(labels.format, strnlen(labels.format, 63)));
    // The two low bits are the alignment. They can hold 3, but there are only three buttons, so 3
    // is shown as the last one.
    labelAlign_->Select(std::min(labels.alignment & 3, 2), false);
    labelPlace_->SetBits(labels.alignment);
    // Negative means relative and is stored 360 lower: -330 shows as 30 with the box ticked.
    labelAngle_->SetValue(int16_t(labels.angle < 0 ? labels.angle + 360 : labels.angle));
    labelRelative_->SetCheck(labels.angle < 0);

    // "Farbkodierung".
    const uint16_t stored = c.colorCodeTargets;
    // Only the two low bits are translated, the next two match their boxes. A stored 5 has the low
    // code 1, which becomes 2, and together with the 4 this gives 6: boxes 1 and 2 are ticked.
    codedElements_->SetBits(kCodeToBoxes[stored & 3] | (stored & 0xC));
    if (c.colorSource >= kExtraSourceButton) {
        extraIndex_ = c.colorSource - kExtraSourceButton;
        colourSource_->Select(kExtraSourceButton, false);
    } else {
        colourSource_->Select(std::max<int>(c.colorSource, 0), false);
    }
    // The first source has another meaning for surfaces, so its caption is set at each load, not
    // once.
    if (win::CheckBox* first = colourSource_->Button(0))
        first->SetWindowText(surface ? "Z Mittel&wert" : "Y-&Wert");
    upperColour_->SetColour(uint32_t(c.upperLimitColor));
    lowerColour_->SetColour(uint32_t(c.lowerLimitColor));
    emphasis_->SetValue(c.colorEmphasis);
    extension_->SetValue(c.colorPathExtension);
    // The whole block is kept in the member, so parts that StoreCurve does not overwrite, such as
    // y in a 2D diagram, go back unchanged.
    colourRef_ = c.GetOptionBlock();
    refFlags_->SetBits(colourRef_.flags);
    refFields_->SetValue(int16_t(std::clamp<int32_t>(colourRef_.fields, 1, 1000)));
    refX_->SetValue(colourRef_.x);
    refY_->SetValue(colourRef_.y);
    refZ_->SetValue(colourRef_.z);
    refWidth_->SetValue(colourRef_.width);
    refHeight_->SetValue(colourRef_.height);
    refDepth_->SetValue(0);

    // "Lichter".
    lightShare_->SetValue(c.directionalLight);
    // The lamps and the orientation box belong to the diagram and affect its other curves as well;
    // only the light share above is the curve's own.
    if (diagram_) {
        for (int k = 0; k < 3; ++k) {
            lampXY_[k]->SetValue(SettingsOf(*diagram_).lamps[k].angleXY);
            lampXZ_[k]->SetValue(SettingsOf(*diagram_).lamps[k].angleXZ);
            lampColour_[k]->SetColour(uint32_t(SettingsOf(*diagram_).lamps[k].color));
        }
        ignoreOrientation_->SetCheck(SettingsOf(*diagram_).ignoreFaceOrientation);
    }

    // "Schnitte".
    int section = 1;
    // A section mode of 0 or more is itself a grid index and is shown as the position. Negative
    // modes are codes that use sectionPos: -1 selects button 0, -3 button 3, and any other button
    // 1. Mode 12, for example, selects button 2 with position 12.
    double position = c.sectionPos;
    if (c.sectionMode == -1) section = 0;
    if (c.sectionMode == -3) section = 3;
    if (c.sectionMode >= 0) {
        section = 2;
        position = c.sectionMode;
    }
    sectionMode_->Select(section, false);
    SetSectionRange(section);
    sectionPos_->SetValue(position);
    // What the "for all" button does depends on the diagram type, as SectionsForAll shows, and its
    // caption follows. Outside 2D diagrams the group names the axis the position refers to, which
    // swapXY exchanges.
    const bool flat = type == kDiagram2D;
    if (win::Window* all = GetDlgItem(kSectionsAll))
        all->SetWindowText(flat ? "Für alle Kurven übernehmen" : "2D-Kurven gleichmäßig verteilen");
    const char* group = "Schnittposition";
    if (!flat) group = c.swapXY ? "Y-Position" : "X-Position";
    sectionMode_->SetWindowText(group);
}

// The number of grid lines a section can be placed on; 0 without a curve or without the data
// array.
int32_t CurveDialog::SectionGridCount() const {
    if (!curve_) return 0;
    const Arry* across = curve_->DataArray(1);
    return across ? across->Count() : 0;
}

// The position field has three meanings: a fraction from 0 to 1 for button 1, a grid index for
// button 2, and a free value otherwise. Fifty grid lines allow 0 .. 49; with none the range
// shrinks to 0 .. 0 instead of going negative.
void CurveDialog::SetSectionRange(int32_t button) {
    if (button == 1) {
        sectionPos_->SetRange(0, 1);
    } else if (button == 2) {
        sectionPos_->SetRange(0, std::max(0, SectionGridCount() - 1));
    } else {
        sectionPos_->SetRange(-kUnlimited, kUnlimited);
    }
}

// Enabling --------------------------------------------------------------------------

void CurveDialog::UpdateEnabling() {
    // Handles only the page in front. Several rules read controls of other pages, and they take
    // effect because SwitchPage calls this again whenever a page comes up.
    if (!IsCreated() || !curve_) return;
    const int32_t page = CurrentPage();
    const bool surface = flags_ & 4;
    const bool spatial = flags_ & 2;
    const bool flatDiagram = !diagram_ || SettingsOf(*diagram_).diagramType == kDiagram2D;
    const bool flatData = curve_->dataKind == 2;
    switch (page) {
    case kCurvePageLine: {
        // The buttons beyond the first two exist only for surfaces, where StoreCurve writes the
        // button number directly.
        lineMode_->EnableMask(surface ? 0xF : 0x3);
        const int mode = lineMode_->GetSelection();
        EnableDlgItem(this, kEdgeOff, surface);
        EnableDlgItem(this, kDensity, surface || flatData);
        EnableDlgItem(this, kTransparent, spatial);
        EnableDlgItem(this, kContour, surface);
        for (int id : {kTopColour, kBottomColour, kUnderLineColour})
            EnableDlgItem(this, id, surface);
        // A curve without a Z matrix can have a pattern in either line mode; one with a matrix
        // only in modes 1 and 2.
        const bool pattern = mode == 1 || mode == 2 || !curve_->HasZMatrix();
        for (int id : {kPatternOn, kPatternCode, kPatternDensity})
            EnableDlgItem(this, id, pattern);
        // Interpolation needs everything the pattern needs and, in addition, a 2D diagram or flat
        // data.
        const bool interpolation = pattern && (flatDiagram || flatData);
        interpolation_->EnableButton(-2, interpolation);
        EnableDlgItem(this, kSplineOrder, interpolation && interpolation_->GetSelection() == 2);
        EnableDlgItem(this, kSlope, !surface);
        break;
    }
    case kCurvePageColour: {
        EnableDlgItem(this, kRefY, !flatDiagram);
        // One bit per source button. 0xBF offers a surface all but button 6; 0xC1 leaves other
        // curves the buttons 0, 6 and 7.
        colourSource_->EnableMask(surface ? 0xBF : 0xC1);
        const int source = colourSource_->GetSelection();
        // The first two elements can be coded only for a surface in line mode 3 whose colours do
        // not come from an extra field. The other two just follow whether symbols and bars are
        // switched on.
        const bool grid = surface && lineMode_->GetSelection() == 3 && source != kExtraSourceButton;
        codedElements_->EnableBit(0, grid);
        codedElements_->EnableBit(1, grid);
        codedElements_->EnableBit(2, symbolsOn_->IsChecked());
        codedElements_->EnableBit(3, barsOn_->IsChecked());
        break;
    }
    case kCurvePageLights: {
        const bool grid = surface && lineMode_->GetSelection() == 3;
        const bool areasCoded = codedElements_->IsBitChecked(1);
        // The light share needs a surface in line mode 3 that is either opaque or has its areas
        // colour coded.
        EnableDlgItem(this, kLightShare, grid && (!transparent_->IsChecked() || areasCoded));
        break;
    }
    case kCurvePageSections: {
        // The page shows one of its two texts, depending on whether this curve can have sections
        // at all.
        const bool possible = flags_ & 1;
        ShowDlgItem(this, kSectionsText, possible);
        ShowDlgItem(this, kNoSections, !possible);
        sectionMode_->EnableButton(-2, possible);
        // Comes after the call for the whole group, so that curves without the spatial flag keep
        // only the first two buttons.
        if (possible) sectionMode_->EnableMask(spatial ? 0xF : 0x3);
        EnableDlgItem(this, kSectionPos, possible);
        EnableDlgItem(this, kSectionsAll, possible && diagram_);
        break;
    }
    default:
        break;
    }
}

// Validation ------------------------------------------------------------------------

bool CurveDialog::ValidateSymbol() {
    if (symbol_->GetSelection() != kCharacterButton) return true;
    if (CharacterSymbolCode(character_->GetWindowText()) >= 32) return true;
    TitledMessageBox(this,
                     "Ein Zeichen-Symbol kann als ASCII-Code (ab 32) oder als Textzeichen "
                     "angegeben werden!)",
                     "Eingabefehler", win::MB_ICONERROR);
    character_->SetFocus();
    return false;
}

bool CurveDialog::ValidateLabelFormat() {
    const std::string format = FormatPart(labelFormat_->GetWindowText());
    char message[256] = {};
    int32_t parsed = 0;
    // Flat data has no z value, so a format that refers to z is refused for it.
    const char* axes = curve_ && curve_->dataKind == 2 ? "-xXyY" : "-xXyYzZ";
    if (ParseLabelFormat(&parsed, message, sizeof message, format.c_str(), axes) >= 0) return true;
    labelFormat_->ShowError(message);
    return false;
}

// The checks are chained with &&, so the first bad field ends them and the user gets one message
// at a time. Without a curve there is nothing to check.
bool CurveDialog::ValidatePage(int32_t page) {
    if (!curve_) return true;
    switch (page) {
    case kCurvePageLine:
        // The density belongs to the diagram and is skipped without one; the slope is not used for
        // surfaces.
        return (!diagram_ || CurveValid(density_)) && CurveValid(patternCode_) &&
               CurveValid(patternDensity_) && ((flags_ & 4) || CurveValid(slope_)) &&
               CurveValid(splineOrder_) && CurveValid(colour_) && CurveValid(lineWidth_);
    case kCurvePageSymbol:
        return CurveValid(symbolSize_) && CurveValid(barWidth_) && CurveValid(barBase_) &&
               CurveValid(barDepth_) && ValidateSymbol();
    case kCurvePageLabels:
        return CurveValid(labelInterval_) && CurveValid(labelAngle_) && CurveValid(labelSize_) &&
               ValidateLabelFormat();
    case kCurvePageColour:
        return CurveValid(emphasis_) && CurveValid(extension_) && CurveValid(refFields_) &&
               CurveValid(refX_) && CurveValid(refY_) && CurveValid(refZ_) &&
               CurveValid(refWidth_) && CurveValid(refHeight_) && CurveValid(refDepth_);
    case kCurvePageLights:
        for (int k = 0; k < 3; ++k)
            if (diagram_ && (!CurveValid(lampXY_[k]) || !CurveValid(lampXZ_[k]))) return false;
        return CurveValid(lightShare_);
    case kCurvePageSections:
        // A curve that cannot have sections has its position field disabled, so whatever it
        // contains does not block the page.
        return !(flags_ & 1) || CurveValid(sectionPos_);
    default:
        return true;
    }
}

// Storing ---------------------------------------------------------------------------

int32_t CurveDialog::ReadSymbolCode() const {
    const int button = symbol_->GetSelection();
    int32_t code = kSymbolCircle;
    if (button == kCharacterButton) {
        code = CharacterSymbolCode(character_->GetWindowText());
    } else if (button >= 0) {
        code = kSymbolButtonCodes[button];
        if (button < kFillableSymbolButtons && symbolFill_->IsChecked()) code += kSymbolFillOffset;
    }
    if (code <= 0) code = kSymbolCircle;
    return symbolsOn_->IsChecked() ? code : -code;
}

// Returns false to keep the dialog open on bad input. With valid input the order is backup, curve,
// palette, report, so whoever reacts to the report finds the finished state. Without a curve it
// succeeds at once.
bool CurveDialog::StoreValues() {
    if (!curve_) return true;
    // The current page; the pages left earlier were validated when they were
    // left. The colour and width fields are checked once more.
    if (!ValidatePage(CurrentPage()) || !CurveValid(colour_) || !CurveValid(lineWidth_))
        return false;
    if (diagram_) BackupIfNone(*diagram_);
    StoreCurve();
    if (diagram_) {
        // The window's palette follows the palette the colour field edited.
        if (LayoutOf(*diagram_).output) LayoutOf(*diagram_).output->palette = palette_;
        ReportDiagramChange(*diagram_, kChangeCurveStyle);
    }
    return true;
}

// Expects validated fields and writes all pages, as LoadCurve filled them all. Settings of the
// diagram are written only if there is one.
void CurveDialog::StoreCurve() {
    Curve& c = *curve_;
    const bool surface = flags_ & 4;

    c.colorIndex = colour_->Current();
    c.lineWidth = int16_t(lineWidth_->Current());
    int16_t code = patternCode_->Current();
    int16_t density = patternDensity_->Current();
    // The sign carries the line switch and 0 has none; a stored 0 would also be read back as the
    // default density.
    if (density == 0) density = 1;
    if (!patternOn_->IsChecked()) code = int16_t(-code);
    c.patternCode = code;
    // Curves without the spatial flag have the box disabled, so their stored value is left alone.
    if (flags_ & 2) c.opaque = transparent_->IsChecked() ? 0 : 1;
    if (surface) {
        c.surfaceLines = int16_t(std::max(lineMode_->GetSelection(), 0));
        c.patternDensity = density;
    } else {
        c.maxSlope = int16_t(slope_->Current() * 100);
        // Line mode 0 hides the line by negating the density: 40 is stored as -40 and shown as 40
        // again at the next load. For surfaces the density stays positive, since surfaceLines
        // holds the mode.
        c.patternDensity = lineMode_->GetSelection() == 0 ? int16_t(-density) : density;
    }
    const int interpolation = interpolation_->GetSelection();
    // For B-spline the order itself is stored, as it is large enough to be told from the other
    // methods; these are stored as their button number.
    c.interpolation = int16_t(interpolation == kInterpolationBSpline ? splineOrder_->Current()
                                                                     : std::max(0, interpolation));
    if (diagram_) {
        SettingsOf(*diagram_).interpolationDensity = density_->Current();
        // Only bit 2 comes from the dialog; the diagram's other curve options are kept.
        SettingsOf(*diagram_).curveOptionsAll =
            uint16_t((SettingsOf(*diagram_).curveOptionsAll & ~2u) | (edgeOff_->GetBits() & 2));
    }
    c.topColor = int32_t(topColour_->Colour());
    c.bottomColor = int32_t(bottomColour_->Colour());
    c.underSideLineColor = int32_t(underLineColour_->Colour());

    c.symbolType = int16_t(ReadSymbolCode());
    c.barsShown = barsOn_->IsChecked() ? 1 : 0;
    c.barWidth = barWidth_->Current();
    c.barBase = barBase_->Current();
    c.barDepth = int16_t(barDepth_->Current());
    c.borderColor = int32_t(borderColour_->Colour());
    c.symbolSize = symbolSize_->Current();

    // Starts from the stored labels, so members the dialog does not touch keep their values.
    DataLabelParams labels = c.DataLabels() ? *c.DataLabels() : DefaultDataLabelParams;
    labels.interval = labelInterval_->Current();
    labels.size = labelSize_->Current();
    // Any non-zero value means on; an unchanged box keeps the stored one.
    if (!labelColourAsCurve_->IsChecked())
        labels.colorAsCurve = 0;
    else if (labels.colorAsCurve == 0)
        labels.colorAsCurve = 1;
    const std::string format = FormatPart(labelFormat_->GetWindowText());
    // Clears the old text completely; with the copy held one byte short of the field, the format
    // is always terminated.
    std::memset(labels.format, 0, sizeof labels.format);
    std::memcpy(labels.format, format.data(), std::min(format.size(), sizeof labels.format - 1));
    labels.alignment = uint16_t(std::max(labelAlign_->GetSelection(), 0));
    labels.alignment = uint16_t(labels.alignment | (labelPlace_->GetBits() & 0xE0));
    // The second addition and modulo are needed because % keeps the sign in C++: -30 gives 330. If
    // relative, this becomes -30, and a relative 0 becomes -360, which is still recognisably
    // negative.
    int32_t angle = ((labelAngle_->Current() % 360) + 360) % 360;
    if (labelRelative_->IsChecked()) angle -= 360;
    labels.angle = int16_t(angle);
    c.SetDataLabels(labels);
    // Has to follow SetDataLabels, which hands the curve a set of labels even if it had none and
    // the user left the defaults shown to him unchanged.
    c.DropDefaultDataLabels();

    const int source = colourSource_->GetSelection();
    // Button and field index share one number: button 7 with field 2 is stored as 9, which
    // LoadCurve takes apart again.
    c.colorSource = int16_t(source == kExtraSourceButton ? kExtraSourceButton + extraIndex_
                                                         : std::max(source, 0));
    // Turns the boxes back into the stored form, the opposite step to kCodeToBoxes in LoadCurve.
    c.colorCodeTargets = StoredCodeTargets(uint16_t(codedElements_->GetBits() & 0xF));
    c.upperLimitColor = int32_t(upperColour_->Colour());
    c.lowerLimitColor = int32_t(lowerColour_->Colour());
    c.colorEmphasis = emphasis_->Current();
    c.colorPathExtension = extension_->Current();
    colourRef_.flags = uint16_t(refFlags_->GetBits() & 7);
    colourRef_.fields = refFields_->Current();
    colourRef_.x = refX_->Current();
    // In a 2D diagram, or without a diagram, the y field is disabled, so y keeps the value from
    // the block read by LoadCurve.
    if (diagram_ && SettingsOf(*diagram_).diagramType != kDiagram2D)
        colourRef_.y = refY_->Current();
    colourRef_.z = refZ_->Current();
    colourRef_.width = refWidth_->Current();
    colourRef_.height = refHeight_->Current();
    c.SetOptionBlock(colourRef_);
    if (diagram_) {
        for (int k = 0; k < 3; ++k) {
            SettingsOf(*diagram_).lamps[k].angleXY = lampXY_[k]->Current();
            SettingsOf(*diagram_).lamps[k].angleXZ = lampXZ_[k]->Current();
            SettingsOf(*diagram_).lamps[k].color = int32_t(lampColour_[k]->Colour());
        }
        SettingsOf(*diagram_).ignoreFaceOrientation = ignoreOrientation_->IsChecked() ? 1 : 0;
    }
    c.directionalLight = lightShare_->Current();

    StoreSection();
}

// Turns the button back into the section mode: 0 becomes -1, 1 becomes -2, 3 becomes -3, and 2
// stores the grid index itself as the mode. For 2 and 3 the old sectionPos is passed on, so a
// fraction set earlier is not overwritten by an index.
void CurveDialog::StoreSection() {
    Curve& c = *curve_;
    if (flags_ & 1) {
        switch (sectionMode_->GetSelection()) {
        case 0:
            c.SetSection(-1, sectionPos_->Current());
            break;
        case 2:
            c.SetSection(int32_t(sectionPos_->Current()), c.sectionPos);
            break;
        case 3:
            c.SetSection(-3, c.sectionPos);
            break;
        default:
            c.SetSection(-2, sectionPos_->Current());
            break;
        }
    }
}

// Commands --------------------------------------------------------------------------

void CurveDialog::SectionsForAll() {
    if (!diagram_ || !curve_ || !(flags_ & 1) || !ValidatePage(kCurvePageSections)) return;
    BackupIfNone(*diagram_);
    // This curve has to be stored first, because the loop below copies from the curve and not from
    // the controls.
    StoreSection();
    if (SettingsOf(*diagram_).diagramType == kDiagram2D) {
        for (Curve* other = CurvesOf(*diagram_).firstCurve; other; other = other->next)
            if (other != curve_ && other->dataKind == curve_->dataKind)
                other->SetSection(curve_->sectionMode, curve_->sectionPos);
    } else {
        // Counted beforehand because the spacing depends on the total. With fewer than two flat
        // curves the second loop does not run, which also avoids dividing by zero.
        int32_t count = 0;
        for (Curve* other = CurvesOf(*diagram_).firstCurve; other; other = other->next)
            if (other->dataKind == 2) ++count;
        int32_t a = 0;
        for (Curve* other = CurvesOf(*diagram_).firstCurve; other && count >= 2;
             other = other->next) {
            if (other->dataKind != 2) continue;
            // The factor keeps the last position just below 1. Three curves get 0, about 0.5 and
            // 0.99999999999.
            other->SetSection(-2, a * 0.99999999999 / (count - 1));
            // The dialog's own curve has been moved too. Its controls are brought into line, or
            // the next store would write the old position back.
            if (other == curve_) {
                sectionMode_->Select(1, false);
                SetSectionRange(1);
                sectionPos_->SetValue(other->sectionPos);
            }
            ++a;
        }
    }
    ReportDiagramChange(*diagram_, kChangeCurveStyle);
}

namespace {
// Both runners are null until start-up code sets them; the methods below then show a message
// instead of opening a dialog.
ContourDialogRunner g_contourDialog = nullptr;
ExtraDataDialogRunner g_extraDataDialog = nullptr;

void NotAvailable(win::Window* owner, const char* what) {
    TitledMessageBox(owner, what, "Kurvendarstellung", win::MB_OK | win::MB_ICONINFORMATION);
}
} // namespace

void SetContourDialogRunner(ContourDialogRunner runner) {
    g_contourDialog = runner;
}

void SetExtraDataDialogRunner(ExtraDataDialogRunner runner) {
    g_extraDataDialog = runner;
}

// Gives the mode word for a dialog opened on top of this one. It depends on how the owner itself
// is running: 3412 only if it is in Execute without a modal loop of its own.
uint32_t NestedModeWord(const HDialog& owner) {
    return owner.InOwnModalLoop() || !owner.IsInExecute() ? 3413u : 3412u;
}

// The nested dialog works on the live curve, not on this dialog's fields, so its changes do not
// wait for StoreValues.
void CurveDialog::RunContourDialog() {
    if (!curve_) return;
    if (!g_contourDialog) {
        NotAvailable(this, "Der Dialog für Konturlinien und -flächen ist nicht verfügbar.");
        return;
    }
    // The runner needs parameters to edit: the contour dialog's own entry gives up on a curve
    // without any.
    if (!curve_->Contour()) {
        // The new parameters are a change of the curve: the backup comes first.
        if (diagram_) BackupIfNone(*diagram_);
        curve_->SetContourParams(DefaultContourParams);
    }
    if (g_contourDialog(this, *curve_, diagram_, NestedModeWord(*this)) == win::IDOK && diagram_)
        ReportDiagramChange(*diagram_, kChangeCurveStyle);
}

// Serves two buttons. For colour coding, the field chosen on OK becomes the colour source; for
// label data, the same dialog only manages the fields and the choice is ignored.
void CurveDialog::RunExtraDataDialog(bool forColour) {
    if (!curve_) return;
    if (!g_extraDataDialog) {
        NotAvailable(this, "Die Verwaltung der Zusatzdatenfelder ist nicht verfügbar.");
        return;
    }
    const char* title = forColour ? "Datenfeld für die Farbkodierung initialisieren und auswählen"
                                  : "Vektor- und Fehler-Datenfelder verwalten";
    // Stays negative if the runner sets nothing, which the test below treats as no choice.
    int32_t chosen = -1;
    const int32_t result =
        g_extraDataDialog(this, *curve_, diagram_, title, NestedModeWord(*this), &chosen);
    if (forColour && result == win::IDOK && chosen >= 0) {
        // Changes only the dialog; the curve gets the new source when StoreCurve combines the
        // button and extraIndex_.
        extraIndex_ = chosen;
        colourSource_->Select(kExtraSourceButton, false);
        UpdateEnabling();
    }
}

// This class edits a single fixed curve, so the index has no use here; KurvenDialog overrides the
// method to select by it.
void CurveDialog::ShowCurve(int32_t) {
    LoadValues();
}

bool CurveDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    const int32_t first = tabs_ ? tabs_->FirstCommand() : 0;
    // Commands from the tab letters come without a control handle, which sets them apart from
    // controls whose id might fall in the same range.
    if (control == win::HWND::Null && tabs_ && int32_t(id) >= first &&
        int32_t(id) < first + kCurvePageCount) {
        // "Lichter" has no letter; the command after the fourth page selects the
        // sections.
        const int32_t n = int32_t(id) - first;
        SwitchPage(n >= 4 ? kCurvePageSections : n);
        return true;
    }
    switch (id) {
    case kLineMode:
    case kInterpolation:
    case kColourSource:
        UpdateEnabling();
        return true;
    case kSectionMode:
        // The allowed range changes with the mode, say from a fraction to a grid index, so it is
        // renewed before the enabling.
        SetSectionRange(sectionMode_->GetSelection());
        UpdateEnabling();
        return true;
    case kSymbol:
        // Choosing a shape implies that symbols are wanted, so the box is ticked for the user.
        // Filling is offered for the first seven shapes, the text field only for the character
        // button.
        symbolsOn_->SetCheck(1);
        EnableDlgItem(this, kSymbolFill, symbol_->GetSelection() < 7);
        EnableDlgItem(this, kCharacter, symbol_->GetSelection() == kCharacterButton);
        return true;
    case kSectionsAll:
        SectionsForAll();
        return true;
    case kContour:
        RunContourDialog();
        return true;
    case kLabelFormatHelp:
        ShowHelpOnId(this, 4550);
        return true;
    case kExtraData:
        RunExtraDataDialog(true);
        return true;
    case kLabelData:
        RunExtraDataDialog(false);
        return true;
    case kTransparent:
        UpdateEnabling();
        break;
    default:
        break;
    }
    return DiagramDialog::EvCommand(id, control, notifyCode);
}

// KurvenDialog ----------------------------------------------------------------------

KurvenDialog::KurvenDialog(win::Window* parent, Diagram* diagram, int32_t curveIndex,
                           int32_t pageCode, const char* title)
    : CurveDialog(parent, nullptr, title, kCurveDialogTemplate, kCurveDialogHelp, diagram,
                  pageCode),
      preselect_(curveIndex) {
    // The list takes over the control that the base class merely fills with the title when there
    // is no diagram. The base is given a null curve; PrepareCurve supplies the real one once the
    // window exists.
    list_ = new CrvXList(this, kCurveList, diagram, curveIndex);
    SetQuickSelectList(list_, true);
}

// Called from SetupWindow before anything is loaded, so that curve_ points to the preselected
// curve by then.
void KurvenDialog::PrepareCurve() {
    list_->Refill(diagram_, preselect_);
    TakeSelection();
}

// Sets curve_ and previous_ together. They must always name the same entry, because ListChanged
// goes back to previous_ to store curve_. The caption takes at most 100 characters of the entry.
void KurvenDialog::TakeSelection() {
    curve_ = list_->SelectedCurve();
    previous_ = list_->GetSelPos();
    std::string caption = title_;
    if (previous_ >= 0) {
        const std::string entry = list_->GetString(previous_);
        caption += " - " + entry.substr(0, 100);
    }
    SetWindowText(caption);
}

// Refills the list before loading and fetches curve_ from it again, since the diagram's curves may
// have changed since the last load.
void KurvenDialog::LoadValues() {
    if (!IsCreated()) return;
    list_->Refill(diagram_, -1);
    curve_ = list_->SelectedCurve();
    CurveDialog::LoadValues();
}

// A negative index keeps the present selection. The base version of LoadValues is called because
// the list needs no refill here.
void KurvenDialog::ShowCurve(int32_t index) {
    if (index >= 0) list_->SelectValue(index);
    TakeSelection();
    CurveDialog::LoadValues();
}

// Stores the old curve before showing the new one. If storing is refused, the list stays on the
// old entry and the user can correct the input there.
void KurvenDialog::ListChanged() {
    const int32_t now = list_->GetSelPos();
    if (switching_ || now == previous_) return;
    // SetSel and the change report from StoreValues can lead back into this method; the flag makes
    // such nested calls return at once.
    switching_ = true;
    // The list goes back to the old entry while storing, because LoadValues takes curve_ from the
    // list and a reload in between would otherwise switch to the new curve too early.
    list_->SetSel(previous_);
    if (StoreValues()) {
        list_->SetSel(now);
        TakeSelection();
        CurveDialog::LoadValues();
    }
    switching_ = false;
}

bool KurvenDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    // Only a changed selection is handled here; other notifications of the list go on to the base
    // class.
    if (int(id) == kCurveList && notifyCode == win::LBN_SELCHANGE) {
        ListChanged();
        return true;
    }
    return CurveDialog::EvCommand(id, control, notifyCode);
}
