// FitFrame, the document window of one curve fit: it owns the fit data taken
// from a data set, the fit model, the x grid and values of the fit curve and the
// differences between data and model, shows them in its fit plot and turns them
// into data sets, clipboard objects and ordinary plots.
#pragma once

#include "core/arrays/arry.h"
#include "datafiles/dialogs/document_file_guard.h"
#include "datafiles/text_format.h"
#include "fit/files/fit_sequence.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/docwin/window_icons.h"
#include "uikit/dialogs/section_dialog.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Curve;
class QObject;
class Diagram;
class FitDialog;
class FitModel;
class FitWindow;
class Velquo;
class xdfile;
struct ClientRequest;
struct ProjectWindowRecord;

// Commands of the fit window's menus.
enum : int {
    CM_FIT_RECOMPUTE = 9309,
    CM_FIT_OPEN = 9311,
    CM_FIT_SAVE = 9312,
    CM_FIT_SAVEAS = 9313,
    CM_FIT_FILEINFO = 9314,
    CM_FIT_CHOOSEMODEL = 9315,
    CM_FIT_LOADMODEL = 9316,
    CM_FIT_DATAFROMFILE = 9318,
    CM_FIT_COPYSET = 9319,
    CM_FIT_REFERSET = 9320,
    CM_FIT_EXPORTFIT = 9322,
    CM_FIT_EXPORTDIFF = 9323,
    CM_FIT_EXPORTDATA = 9324,
    CM_FIT_PLOTOBJECT = 9325,
    CM_FIT_PLOTOPTIONS = 9330,
    CM_FIT_PLOT = 9331,
    CM_FIT_REPLOT = 9332,
    CM_FIT_PRINT = 9350,
    CM_FIT_PARAMS = 9358,
    CM_FIT_FORMULA = 9359,
    CM_FIT_WEIGHTS = 9360,
    CM_FIT_SECTION = 9361,
    CM_FIT_DESCRIPTION = 9362,
    CM_FIT_DENSITY = 9364,
    CM_FIT_FITLIMITS = 9370,
    CM_FIT_AXES = 9373,
    CM_FIT_CURVESTYLE = 9374,
    CM_FIT_CLIPFIT = 9377,
    CM_FIT_CLIPDIFF = 9378,
    CM_FIT_CLIPDATA = 9379,
    CM_FIT_COPYALL = 9380,
    CM_FIT_PASTE = 9381,
    CM_FIT_SHOWMODEL = 9382,
    CM_FIT_SHOWCURVE = 9383,
    CM_FIT_SHOWDIFF = 9384,
};

// The longest model label a plot's curve takes.
inline constexpr size_t kFitLabelLimit = 766;
// Asked before another model replaces the window's one.
inline constexpr const char* kFitLoadQuestion =
    "Neues Fit-Modell laden: aktuelles Modell speichern?";

// Menus, icon and keys.
inline constexpr int kFitMenuWithModel = 9300;
inline constexpr int kFitMenuNoModel = 9301;
inline constexpr int kFitContextNoModel = 9304;
inline constexpr int kFitContextWithModel = 9305;
inline constexpr int kFitIcon = kFitWindowIcon;
// The key tables have the ids of the menus they go with.
inline constexpr int kFitAccelWithModel = 9300;
inline constexpr int kFitAccelNoModel = 9301;

// Window ids and size.
inline constexpr int32_t kFitIdBase = 10302;
inline constexpr int32_t kFitWidth = 600;
inline constexpr int32_t kFitHeight = 450;

// Data sources.
enum : int16_t {
    kFitSourceCopy = 0,
    kFitSourceReference = 1,
    kFitSourceFitFile = 2,
    kFitSourceDataFile = 3,
    kFitSourceCommand = 4,
};

// frameFlags.
enum : int16_t {
    kFitCurveShown = 1,
    kFitDiffShown = 2,
    kFitSaveDataSet = 4,
    kFitPrivateCopy = 8,
};

// pending.
enum : uint32_t { kFitPendingCurves = 1, kFitPendingRescale = 2 };

// Curve-grid settings.
inline constexpr int32_t kGridAutoDataX = -2;
inline constexpr int32_t kGridAuto = -1;
inline constexpr int32_t kGridDataX = 0;
inline constexpr int32_t kGridDefault = 10;

// Slots of the fit plot.
inline constexpr int32_t kFitSlotData = 0;
inline constexpr int32_t kFitSlotModel = 1;
inline constexpr int32_t kFitSlotDiff = 2;

// Texts.
inline constexpr const char* kFitNoTransfer = "Datentransfer nicht möglich!";
inline constexpr const char* kFitUnsuitableSet = "Der Datensatz ist nicht für Fits geeignet!";
inline constexpr const char* kFitOneSetOnly = "Fitfenster können nur einen Datensatz aufnehmen!";
inline constexpr const char* kFitNoParams = "Die Simulationsparameter sind nicht initialisiert!";

// The choice of the target of a plot made from a fit: one record for the
// program, offered again by the next plot dialog of any fit window.
struct FitPlotChoice {
    int32_t plotNumber = 0;    // 0: a new plot
    int32_t diagramNumber = 0; // 1-based; < 1 a new diagram
    uint16_t curveBits = 1;    // 1 fit curve, 2 data curve, 4 difference curve
    int16_t choiceMask = -1;   // the curve boxes the plot dialog enables
};
enum : uint16_t { kPlotFitCurve = 1, kPlotDataCurve = 2, kPlotDiffCurve = 4 };
FitPlotChoice& TheFitPlotChoice();

// The formula text of a model: the user's formula, else the catalogue's text.
const char* ModelFormulaText(FitModel& model);

// The window's caption from its parts: the plot title ("KurvenFit" when empty),
// the source text and the description, cut to 169 characters as the window's
// caption buffer holds them.
std::string ComposeFitCaption(const char* plotTitle, const std::string& source,
                              const char* description);

class FitFrame : public DMDIChild {
public:
    // A new fit window (id from the client's fit counter); fileToLoad may be null.
    FitFrame(Velquo* client, const char* fileToLoad);
    // A fit window of a project with its recorded id.
    FitFrame(Velquo* client, int32_t windowId);
    ~FitFrame() override;
    VQ_DECLARE_RESPONSE_TABLE(FitFrame);

    FitWindow* Plot() const { return plotWindow; }
    FitModel* Model() const { return model.get(); }
    // Takes a model (null: none); the menu follows, the curves are recomputed.
    void SetModel(std::unique_ptr<FitModel> newModel);

    // Running a fit and its parameter dialog.
    // iterations -1: the model's own count. Returns the model's result (steps,
    // -1 for a linear fit) or 0.
    int32_t RunFit(int32_t iterations, bool showErrors, double tolerance);
    // Computes or checks the weights before a fit; an error text or null.
    const char* PrepareWeights();
    // True while a fit runs (its progress dialog lets messages through).
    bool IsFitting() const { return fitting_; }
    void OpenFitDialog(bool show, bool restore);
    void CloseFitDialog();
    bool IsFitDialogOpen() const;
    FitDialog* ParamDialog() const { return fitDialog; }
    // After a model change: the dialog and the curves follow.
    void RefreshModel();
    // The parameters were changed from outside: the next fit starts afresh.
    void NoteModelChange();
    void SetDataStyle(int32_t style);
    int32_t DataStyle() const { return dataStyle; }
    // The fit curve's label becomes the model's parameter text.
    void ShowParamLabel();
    // Closes the parameter dialog and deletes the model.
    void DropModel();
    // The model's iteration count as the dialog shows it; returns the old one.
    int32_t SetIterations(int32_t n);
    // The parameter dialog's state in the fit record: word 0 the docking flags,
    // bit 31 when it is open or to be reopened, bits 16-17 the data-curve style;
    // word 1 the docking offset (x in the upper, y in the lower 16 bits).
    void GetDialogState(int32_t state[2]) const;
    void RestoreDialogState(const int32_t state[2]);
    // The parameter dialog follows the window: activation of this or another
    // document window, size changes, moves and showing or hiding.
    void FollowActivation(bool thisWindow);
    bool Show(int cmd) override;

    // Model choice and set-up.
    bool ChooseModel(bool editAfter);
    // Installs a model; with refresh the description follows it when it was the
    // old model's name, weighting ends and the display is renewed.
    void SetModel(std::unique_ptr<FitModel> newModel, bool refresh);
    // The user formula dialog on the model's formula; true when a changed formula
    // was accepted.
    bool EditFormula();
    void CmChooseModel();
    void CmEditFunction();
    void CmShowModel();
    void CmPointDensity();
    void CmWeights();
    void CmParams() { OpenFitDialog(true, false); }

    bool CanClose() override;
    bool WriteSettings();
    void ReadCurveTemplates();

    // Data.
    const char* TransferData(int32_t number, bool reference);
    const char* SetFitData(Arry& x, Arry& y, int16_t source);
    void SetDataSource(int16_t source);
    int32_t SetWeights(const Arry& array);
    // Takes individual weights for the data: weights over the whole block of the
    // data keep it all and take the data's section; weights of the section alone
    // are spread over the block (the points outside weigh 1); anything else is
    // kept as it is.
    void AdoptWeights(const Arry& array);
    int32_t SetWeightMode(int32_t mode);
    // Individual weights belong to the data points: weights over the whole block
    // of the data take the data's present section; true when they fit the data.
    bool WeightsFollowData();
    void SetSection(const double* bounds);
    // The non-modal section dialog on the fit data, showing the bounds (null: the
    // first and last x); created when it is not open.
    void OpenSectionDialog(const double* bounds);
    class FitSubDialog* SectionDialog() const {
        return sectionDialog;
    }
    void RefreshData();
    void SetComment(const char* text);

    // Curves.
    int32_t SetCurveGrid(int32_t setting);
    void RequestRecompute(bool invalidate);
    void Recompute();
    void ShowFitCurve(bool hideAll);
    void ShowFitCurveIfHidden();
    void HideCurves();
    void ToggleDifference();
    void ResetPlot();
    void Rescale();
    bool ExportCurve(int32_t kind, bool toClipboard);
    bool ComputeModelCurves(bool withDifference);

    // Plots made from the fit.
    int32_t CreateFitPlot(FitPlotChoice& choice);
    Diagram* NewFitPlotWindow(Diagram* diagram, int32_t* number);
    // "Drucken..." asked for a plot window: a new plot with a copy of the fit
    // plot's diagram, titled with the fit's description.
    bool PlotFromFitDiagram();
    void AddParamLabel(Curve* curve, Diagram* diagram);
    void CmPlot();
    void CmReplot();

    // Fit files, the clipboard and projects (fit_files.cpp).
    // Appends the fit sequence in a writer mode; an error text or null.
    const char* WriteFitRecords(xdfile& file, int32_t mode);
    // Reads the sequence of fit record `index` (-1 the current entry) in a reader
    // mode; the result bits go to *result. Everything is read before the window
    // changes: on an error the window is as it was.
    const char* ReadFitRecords(xdfile& file, int32_t index, int32_t mode, int32_t* result);
    // Saves to the fit file (saveAs: ask for a name); true when written.
    bool SaveFit(bool saveAs, int32_t mode, bool withComment);
    // The save question before the model goes; false when the user stops.
    bool AskSaveModel(const char* question);
    // Loads a fit file (null: ask) at record `index` (-1 ask when several, -2
    // the last); dataMode < 0 only the model. The reader's result bits.
    int32_t LoadModelFile(const char* name, int32_t index, int32_t dataMode);
    bool CopyAll();
    bool Paste(bool showErrors);
    void CmOpenFit();
    // Data files: the data of an XDF file (data set `index`, with bit 31 a
    // data-set object; outside the records: asked), of a text file or of a
    // workbook become the window's data; other kinds are refused.
    bool LoadDataFile(const char* name, int32_t index);
    // A text file read with the window's text format (a preset's flags added)
    // in one of the layouts that give one pair: rows, columns, or one series
    // (then X counts 0, 1, 2, ...). False when cancelled or failed (`error`).
    bool ImportText(const char* fileName, const TextFormat* preset, const char*& error);
    // "Daten aus Textdatei lesen (*.txt)": asks for a text file unless named.
    bool ImportTextFile(const char* name, const TextFormat* format);
    // The first sheet of a workbook: X from its first column, Y from the next.
    bool ImportSheet(const char* fileName, const char*& error);
    const char* ReadDataFromContainer(xdfile& file, int32_t kind, int32_t index);
    // A fit file is loaded as model (after the save question), any other file
    // as data.
    bool OpenFile(const char* name);
    bool OpenRecent(win::UINT id) override;
    void CmFileInfo();
    void CmLoadData() { LoadDataFile(nullptr, -1); }
    win::LRESULT EvFileInfoRequest(win::WPARAM code, win::LPARAM request);
    // The fit sequence of the fit record at directory index `entry` of the
    // file onto the clipboard ("Velquo-Kurvenfit"); false for another object or
    // when it cannot be read or copied.
    bool CopyFitObject(const char* name, int32_t entry) const;
    void CmSaveFit() { SaveFit(false, 0, true); }
    void CmSaveFitAs() { SaveFit(true, 0, true); }
    void CmLoadModel();
    void CmDescription();
    void CmCopyAll() { CopyAll(); }
    void CmPaste() { Paste(true); }
    void CmAxes();
    void CmCurveStyle();
    void ProjectInfo(ProjectWindowRecord& record) override;
    const char* WriteProjectRecord(xdfile& file) override;
    const char* ReadFromProject(xdfile& file, const ProjectWindowRecord& record);
    bool ModifiedState(int32_t code) override;

    // The command language's requests (fit_requests.cpp): the record of a
    // client request of sub-kind 5; Value is the code in and the result out.
    // One handler per code serves it, in the table of that file.
    void ExecuteRequest(ClientRequest& record);
    friend struct FitRequests;

    // Other.
    void UpdateCaption();
    std::string SourceText() const;
    void UpdateMenu();
    void SetMenu(int id);
    int MenuId() const { return menuId; }
    int32_t ParamIndex(int32_t code) const;
    void ShowError(const char* text);
    std::string ErrorCaption() const;
    // The expanded label of the model (empty without a model).
    std::string ModelLabel() const;

    // The fit data and the curves.
    Arry dataX, dataY, curveX, curveY, diffValues, weights;
    int32_t dataCheck = -1;
    uint32_t pending = 0;
    uint8_t curvesValid = 0;
    uint8_t hasFitFile = 0;
    std::unique_ptr<Curve> curveTemplates[3];
    uint32_t busy = 0;
    int16_t dataSource = kFitSourceReference;
    char description[80] = {};
    double sectionLow = 0, sectionHigh = 0;
    uint32_t plotCounter = 0;
    int32_t dataSetNumber = -1;
    // The change count of the referenced set when its data were read: a notice
    // of a change seen then leaves the data and their range as they are.
    uint32_t dataSetChanges = 0;
    int32_t curvePoints = kGridAuto;
    double curveXMin = 0, curveXMax = 0;
    int16_t weightMode = 0;
    int16_t dataArrays = 2;
    int16_t frameFlags = kFitSaveDataSet;
    uint16_t plotLabelFlags = 1;
    std::string fitFileName;
    // The fit file as it was last read or written here: a save into it asks
    // when another program wrote it since.
    DocumentFileGuard fitFileGuard;
    std::string dataFileName;
    // The text format of this window's text imports.
    TextFormat textFormat;
    // The description as the string object requests hand it out.
    std::string requestText;
    // Counts the model-curve computations (one per pass of Recompute).
    int32_t computations = 0;

protected:
    void SetupWindow() override;
    bool PreProcessMsg(win::MSG& msg) override;

    win::LRESULT EvDropDataSets(win::WPARAM code, win::LPARAM record);
    // Files dropped on the window: one file opens as by "Aus Datei laden"; of
    // several the person chooses between the main window and the first file.
    win::LRESULT EvDropFiles(win::WPARAM drop, win::LPARAM);
    win::LRESULT EvSaveSettings(win::WPARAM, win::LPARAM);
    win::LRESULT EvDataSetNotice(win::WPARAM kind, win::LPARAM change);
    win::LRESULT EvDialogClosed(win::WPARAM flags, win::LPARAM dialog);
    win::LRESULT EvFrameSize(win::WPARAM type, win::LPARAM size);
    win::LRESULT EvFrameMove(win::WPARAM, win::LPARAM);
    win::LRESULT EvRedock(win::WPARAM, win::LPARAM);

    void CmRecompute() { Recompute(); }
    // Strg+F1: the fit window's help page.
    void CmHelpActive();
    void CmCopySet();
    void CmReferSet();
    void CmExport(win::UINT id);
    void CmPlotObject();
    void CmSection();
    void CmPlotOptions();
    void CmFitLimits();
    void CmShowCurve() { ShowFitCurve(true); }
    void CmShowDiff() { ToggleDifference(); }
    void CeWithModel(win::CommandEnabler& ce);
    void CeShowCurve(win::CommandEnabler& ce);
    void CeShowDiff(win::CommandEnabler& ce);

private:
    void Init();
    void ShowResult(const char* error);
    // The window part of the fit record for a writer mode.
    void FillWindowPart(FitModelRecord& record, int32_t mode) const;
    // The name of the data-set record of the sequence.
    std::string DataSetRecordName() const;
    // Takes a read sequence into the window (reader mode, result bits out).
    const char* ApplySequence(FitSequence& sequence, xdfile& file, int32_t mode, int32_t* result);
    // Detaches the window from its fit file: menu, file flag, title, weighting.
    void DetachFromFile(bool refresh);
    void ComputeGridValues(int32_t n);
    // A new plot window (holding the diagram when one is given) from the
    // client; its number goes out. Null when the client made none.
    class PlotWindow* NewFitPlot(Diagram* diagram, int32_t* number);

    class FitSubDialog* sectionDialog = nullptr;
    FitDialog* fitDialog = nullptr;
    // Context of the connection to the client's window activation: it goes with
    // this frame, so no activation after the frame is gone reaches it.
    std::unique_ptr<QObject> activationGuard_;
    bool fitting_ = false;
    int32_t dataStyle = 0;
    const char* fileToLoad_ = nullptr;
    std::string fileToLoadText_;
    FitWindow* plotWindow = nullptr;
    std::unique_ptr<FitModel> model;
    int menuId = kFitMenuNoModel;
};

// The section dialog of a fit window: the section of the fit data, applied to
// the window's data and curves.
class FitSubDialog : public AusschnittDialog {
public:
    explicit FitSubDialog(FitFrame* frame);
    bool CanClose() override;

protected:
    void SetupWindow() override;

private:
    FitFrame* frame_;
};

// A new fit window on the current layer, shown; fileName may be null.
FitFrame* NewFitFrame(Velquo& client, const char* fileName);
// The client's maker of fit windows from projects.
const char* LoadFitFrameFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                                    int32_t id);
// The client's fit requests (sub-kind 5): creation (code 17) or the request of
// the addressed fit window. Answers the message's result.
intptr_t RouteFitRequest(Velquo& client, ClientRequest& record);
