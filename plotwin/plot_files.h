// Plot files (*.dgm): the choices of loading elements of a file into a plot, the
// element-load dialog that asks for them, and the texts and file filter of the
// plot window's file commands. The loading and saving themselves are members of
// PlotWindow (plot_files.cpp).
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>

class IdxListBox;
class PlotWindow;
class RadioGroup;
class xdfile;

// What the element-load dialog loads.
enum : int16_t {
    kLoadWholePlot = 0,
    kLoadPlotSettings = 1,
    kLoadDiagrams = 2,
    kLoadParts = 3,
};

// The parts of a diagram that content kLoadParts loads.
enum : uint16_t {
    kPartAxes = 0x01,
    kPartLayout = 0x02,
    kPartTemplate = 0x04,
    kPartCurves = 0x08,
    kPartDataOnly = 0x10,
    kPartReplaceAxes = 0x20,
};

// What a file offers.
enum : int16_t {
    kOffersPlot = 0x01,
    kOffersDiagrams = 0x02,
    kOffersData = 0x04, // always set
    kOffersAxes = 0x08,
    kOffersCurves = 0x10,
    kOffersTemplates = 0x20,
};

// The multi-file states of a drop of several files.
enum : int32_t {
    kOneFile = 0,
    kFilesBeforeDialog = 1,
    kFilesAfterDialog = 2,
    kLastOfFiles = 3,
};

// The remembered choices of the element-load dialog.
struct PlotLoadChoices {
    PlotWindow* window = nullptr;
    int32_t targetCurve = 0;   // 0 a new curve, k curve k of the target diagram
    int32_t targetDiagram = 0; // 0 a new diagram, k diagram k of the page
    int16_t content = kLoadDiagrams;
    uint16_t parts = kPartCurves;
    int16_t fileContent = kOffersData;
    int16_t applyToFollowing = 0;
    int32_t multiFileState = kOneFile;
    uint8_t cancelled = 0; // set while the dialog is open; stops a multi-file load

    // Sets window, content and parts; clears the targets, apply-to-following, the
    // multi-file state and cancelled.
    void Init(PlotWindow* owner, int16_t newContent, uint16_t newParts);
    // Whether the file content offers the content (0 .. 3).
    bool ContentAvailable(int16_t which) const;
    // The parts the file content offers (data only alone when it offers none of
    // the others).
    uint16_t AvailableParts() const;
    // Whether the remembered choice can be taken for a following file without
    // asking: apply-to-following after the first dialog, and the content (with all
    // its parts for content 3) offered by this file.
    bool CanSkipDialog() const;
};

// The content bits of an XDF container (kOffersData always set).
int16_t XdfFileContent(const xdfile& file);

// Texts of the plot window's file commands.
extern const char* const kPlotFileFilter;
extern const char* const kLoadPlotTitle;
extern const char* const kSavePlotTitle;
extern const char* const kLoadQuestion;
extern const char* const kInsertQuestion;
extern const char* const kCloseQuestion;
extern const char* const kNewPlotQuestion;
extern const char* const kNoDiagramsText;
extern const char* const kNoPlotSettingsText;
// The record types that can be loaded into a plot one by one (ended by 0).
extern const int32_t kPlotLoadableTypes[];

// Controls of the element-load dialog (template 2500).
inline constexpr int kPlotLoadTemplate = 2500;
// The help topic of loading plots and their parts, and of the questions which
// plot, diagram or group of a file is meant.
inline constexpr int32_t kPlotLoadHelp = 2500;
inline constexpr int IDC_LOAD_CONTENT = 2501;    // radio buttons 2502 .. 2505
inline constexpr int IDC_LOAD_PART_FIRST = 2507; // six check boxes, one per part bit
inline constexpr int IDC_LOAD_DIAGRAMS = 2515;
inline constexpr int IDC_LOAD_CURVES = 2516;
inline constexpr int IDC_LOAD_FOLLOWING = 2517;
inline constexpr int IDC_LOAD_INFO = 2518;
inline constexpr int IDC_LOAD_SOURCE = 2519;
inline constexpr int IDC_LOAD_SKIP = 2520;

// The element-load dialog: what of the file `fileName` is loaded into which
// diagram and curve of the plot. Ok stores the choices; "&Übergehen" and Cancel
// end it as cancelled (only Cancel leaves `cancelled` set, which stops the
// remaining files of a drop).
class PlotLoadDialog : public HDialog {
public:
    PlotLoadDialog(PlotWindow* window, PlotLoadChoices& choices, const char* fileName);
    VQ_DECLARE_RESPONSE_TABLE(PlotLoadDialog);

    IdxListBox* Diagrams() const { return diagrams_; }
    IdxListBox* Curves() const { return curves_; }

protected:
    void SetupWindow() override;
    bool CanClose() override;

private:
    int16_t SelectedContent() const;
    uint16_t CheckedParts() const;
    void ContentChanged();
    void FillDiagrams();
    void FillCurves();
    void UpdateReplaceAxes();
    void CmSkip();
    void CmInfo();

    PlotWindow* window_;
    PlotLoadChoices& choices_;
    const char* fileName_;
    RadioGroup* content_;
    IdxListBox* diagrams_;
    IdxListBox* curves_;
    int16_t contentValue_ = 0;
};
