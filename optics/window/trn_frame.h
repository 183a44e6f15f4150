// TrnFrame, the document window of one optics evaluation: it owns the
// measurement, the layer model and what is displayed, shows them in its plot
// (TrnWindow), recomputes the model whenever the evaluation changes, keeps its
// settings in the section "Trn" and writes itself into projects.
#pragma once

#include "datafiles/dialogs/document_file_guard.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "optics/measurement_handling.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_host.h"
#include "optics/trn_settings.h"
#include "optics/window/trn_plot_dialogs.h"
#include "docwin/cmd_frame.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/docwin/window_icons.h"

#include <QMetaObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Curve;
class Diagram;
class DatLdr;
struct ClientRequest;
struct EvaluationParts;
struct PdsImportSettings;
struct SpectrumImportSettings;
class MLSimDialog;
class OpticLayer;
class PlotWindow;
class TrnWindow;
class Velquo;
struct OpticsDisplay;

// Commands of the optics window.
enum : int {
    CM_TRN_RECOMPUTE = 8303,
    CM_TRN_LOADMEASUREMENT = 8305,
    CM_TRN_LOADSECOND = 8307,
    CM_TRN_IMPORTSECOND = 8308,
    CM_TRN_PASTESECOND = 8309,
    CM_TRN_SWAPSERIES = 8310,
    CM_TRN_LOADEVALUATION = 8317,
    CM_TRN_FILEINFO = 8318,
    CM_TRN_SAVEEVALUATION = 8319,
    CM_TRN_SAVEEVALUATIONAS = 8320,
    CM_TRN_REFFROMMEASUREMENTS = 8322,
    CM_TRN_REFFROMMODEL = 8323,
    CM_TRN_REFFROMDATA = 8324,
    CM_TRN_REFFROMTRANSPARENT = 8325,
    CM_TRN_EXPORTSUBSTRATEREF = 8326,
    CM_TRN_EXPORTDATA = 8328,
    CM_TRN_EXPORTSIMULATION = 8329,
    CM_TRN_PLOTOBJECT = 8331,
    CM_TRN_IMPORTDATASET = 8332,
    CM_TRN_PLOTOPTIONS = 8333,
    CM_TRN_CREATEPLOT = 8334,
    CM_TRN_EXTENDPLOT = 8335,
    CM_TRN_SELECT_FUNDAMENTAL = 8360,
    CM_TRN_SELECT_MEASURED = 8361,
    CM_TRN_SELECT_TRANSMISSION = 8363,
    CM_TRN_SELECT_EXTINCTION = 8364,
    CM_TRN_SELECT_ABSORPTION = 8365,
    CM_TRN_SELECT_REFLECTION = 8367,
    CM_TRN_SELECT_R2 = 8368,
    CM_TRN_SELECT_LNRT = 8369,
    CM_TRN_SELECT_PSEUDO_NK = 8373,
    CM_TRN_SELECT_PSEUDO_NALPHA = 8374,
    CM_TRN_SELECT_PSEUDO_EPS = 8375,
    CM_TRN_SELECT_DELTA_PSI = 8376,
    CM_TRN_SELECT_DELTA180_PSI = 8377,
    CM_TRN_SELECT_COSDELTA_TANPSI = 8378,
    CM_TRN_SELECT_RS_RP = 8379,
    CM_TRN_SELECT_ALPHA = 8382,
    CM_TRN_SELECT_K = 8384,
    CM_TRN_SELECT_ALPHAE = 8385,
    CM_TRN_SELECT_ALPHAE2 = 8386,
    CM_TRN_SELECT_SQRTALPHAE = 8387,
    CM_TRN_SELECT_INVALPHANE = 8388,
    CM_TRN_SELECT_EPS1 = 8389,
    CM_TRN_SELECT_EPS2 = 8390,
    CM_TRN_SELECT_INDEX = 8391,
    CM_TRN_SELECT_N_ALPHA = 8392,
    CM_TRN_SELECT_N_K = 8393,
    CM_TRN_SELECT_EPS1_EPS2 = 8394,
    CM_TRN_UNIT_EV = 8400,
    CM_TRN_UNIT_WAVENUMBER = 8401,
    CM_TRN_UNIT_NM = 8402,
    CM_TRN_UNIT_MICRON = 8403,
    CM_TRN_UNIT_ANGSTROM = 8404,
    CM_TRN_UNIT_EV2 = 8405,
    CM_TRN_SERIES_ABSCISSA = 8406,
    CM_TRN_SERIES_FIRST = 8407,
    CM_TRN_SERIES_SECOND = 8408,
    CM_TRN_LANGUAGE_GERMAN = 8410,
    CM_TRN_LANGUAGE_ENGLISH = 8411,
    CM_TRN_FITLIMITS = 8419,
    CM_TRN_CURVESTYLE = 8423,
    CM_TRN_POLYNOMIAL = 8424,
    CM_TRN_AXISDIVISION = 8425,
    CM_TRN_ANALYSES = 8437,
    CM_TRN_MODELDIALOG = 8438,
    CM_TRN_REDEFINE = 8439,
    CM_TRN_RENORMALISE = 8440,
    CM_TRN_SUBSTRATE = 8435,
    CM_TRN_COPYDATA = 8442,
    CM_TRN_COPYSIMULATION = 8443,
    CM_TRN_COPYEVALUATION = 8444,
    CM_TRN_PASTEEVALUATION = 8445,
    CM_TRN_COMMANDLINE = 8446,
    CM_TRN_SECTION = 8447,
    CM_TRN_DESCRIPTION = 8448,
    // Ctrl+Shift+F4 is taken by the window and does nothing.
    CM_TRN_NOTHING = 11715,
};

// Menus, icon, size and ids.
inline constexpr int kTrnMenuFull = 8300;
inline constexpr int kTrnMenuShort = 8301;
inline constexpr int kTrnIcon = kOpticsWindowIcon;
inline constexpr int32_t kTrnIdBase = 5302;
inline constexpr int32_t kTrnWidth = 600;
inline constexpr int32_t kTrnHeight = 450;
inline constexpr int32_t kTrnProjectKind = 4;
inline constexpr const char* kTrnSection = "Trn";
inline constexpr const char* kTrnCloseQuestion =
    "Optik-Auswertung beenden: sollen die Daten gesichert werden?";
inline constexpr const char* kTrnLoadQuestion = "Optik-Auswertung: Aktuelle Daten sichern?";
inline constexpr const char* kTrnTooManyFiles =
    "In einer Optik-Auswertung können nur eine oder zwei Messreihen geöffnet werden!\nSollen die "
    "Dateien stattdessen in neue Fenster oder Datensätze geladen werden?";
inline constexpr const char* kTrnOpenFilesTitle = "Dateien öffnen";
inline constexpr const char* kTrnLoadMeasurementTitle = "Messung laden";
inline constexpr const char* kTrnLoadSecondTitle = "Zweite Messreihe laden";
inline constexpr const char* kTrnLoadEvaluationTitle = "Auswertung laden";
inline constexpr const char* kTrnNoPlotData = "Es sind keine Daten zum Plotten vorhanden!";
inline constexpr const char* kTrnNoPlotWindow = "Kann Plotfenster nicht erzeugen!";

// A stand-in for the measurement loaders (tests): reads the file into the
// record for a load mode (0 measurement, 1 second series, 2 evaluation); false
// with the record's message set when it cannot. Without one the window reads
// files through the loaders of their kinds.
using MeasurementFileLoader = bool (*)(const char* fileName, int32_t mode, DatLdr& record);
void SetMeasurementFileLoaderForTesting(MeasurementFileLoader loader);
MeasurementFileLoader InstalledMeasurementFileLoader();

// The run states of the recomputation.
enum : int32_t { kRunIdle = 0, kRunRunning = 1, kRunRestart = 2 };

class TrnFrame : public DMDIChild, public OpticsHost {
public:
    // A new window (id from the client's optics counter); fileToLoad may be null.
    TrnFrame(Velquo* client, const char* fileToLoad);
    // A window of a project with its recorded id.
    TrnFrame(Velquo* client, int32_t windowId);
    ~TrnFrame() override;
    VQ_DECLARE_RESPONSE_TABLE(TrnFrame);

    TrnWindow* Plot() const { return plotWindow; }
    OpticsEvaluation& Evaluation() { return eval; }
    OpticsDisplay& Display() { return *display; }
    MeasurementState& Measurement() { return measurement; }
    const TrnSettings& Settings() const { return settings; }
    Curve* SeriesCurve(int32_t series) const { return seriesCurves[series & 1].get(); }
    int32_t Language() const { return language; }
    int32_t RunState() const { return runState; }
    // How many model computations the recomputation ran.
    int32_t Computations() const { return computations; }

    // Menus: 8300 with a measurement, 8301 before.
    int MenuId() const { return menuId; }
    bool HasFullMenu() const { return menuId == kTrnMenuFull; }
    void ShowFullMenu(bool full);

    // Measurements.
    // Takes the loader record into the evaluation and shows it; false with the
    // record's message set when it could not be taken.
    bool TakeMeasurement(DatLdr& record);
    // A record of two series offered as second series: asks which one, or
    // whether both replace the measurement; false when the user cancelled.
    bool ChooseSecondSeries(DatLdr& record);
    // Resamples the measurement to equidistant energies; when the section
    // leaves data out, asks whether they are deleted. False without data.
    bool ResampleAsked();
    // Takes the arrays of a data set as a raw measurement, or as its second
    // series (abscissa unit guessed from the range); the error text, empty on
    // success.
    std::string TakeDataSet(const Arry& x, const Arry& y, const Arry* z, const char* name,
                            bool second);
    // Loads a file as measurement (mode 0), second series (1) or evaluation
    // (2): identified by extension and content and read by the loader of its
    // kind (an installed test loader takes precedence); false with an error
    // shown when it could not. Changed data are offered for saving first
    // unless the caller `asked` already (before its file dialog).
    bool LoadFile(const char* fileName, int32_t mode, bool asked = false);
    // Before a load in `mode` replaces the evaluation: the save question when
    // it was changed; false when the user cancelled or the save failed. Adding
    // a second series to a measurement without one replaces nothing.
    bool AskSaveBeforeLoad(int32_t mode);
    // The evaluation changed: `question` with Yes (save), No (go on) and
    // Cancel; false on Cancel or a failed save.
    bool QuerySave(const char* question);
    // Reads an evaluation record of an XDF container into the window (asking
    // which when there are several); the error text, null on success, empty
    // when the choice was cancelled.
    const char* LoadEvaluationContainer(DatLdr& loader);
    // The same for record `index`; -1 asks.
    const char* LoadEvaluationRecord(DatLdr& loader, int32_t index);
    // Data-set record `index` of an XDF file as the measurement (second: as its
    // second series); the error text, empty when it was taken.
    std::string LoadDataSetRecord(const char* fileName, int32_t index, bool second);
    // One object of an XDF file, of its record type with its ordinal among the
    // records of that type: a data set (or data-set object) as measurement, an
    // evaluation, a peak or peak set into the model layer, a reference as the
    // substrate's. The error text, empty when it was loaded.
    std::string LoadObject(const char* fileName, uint16_t type, int32_t ordinal);
    // Reference record `ordinal` as the substrate reference; the corrections of
    // the series are made again with it. The error text, empty when loaded.
    std::string LoadSubstrateReferenceRecord(const char* fileName, int32_t ordinal);
    // Writes the evaluation into `path` (replacing a file only once the new one
    // is complete); false with the error shown.
    bool SaveEvaluation(const char* path);
    // The file the evaluation was last loaded from or saved to; empty for none.
    const std::string& EvaluationPath() const { return evaluationPath; }
    // Saves to the known file, else asks for a name; false when not saved.
    bool SaveEvaluationQuery(bool askName);
    // The window's part of an evaluation record: name, settings, series names,
    // view.
    void FillEvaluationParts(EvaluationParts& parts);
    // Takes an evaluation read into the loader (the bits of ReadEvaluation)
    // into the window; the error text, null on success.
    const char* TakeEvaluation(DatLdr& loader, EvaluationParts& parts, int32_t bits);
    // The whole evaluation onto the clipboard ("Alles kopieren"); an evaluation
    // from the clipboard, else a data set as measurement ("Einfügen").
    bool CopyAll();
    bool Paste(bool interactive);
    // A data set from the clipboard as the second series ("Zweite Messreihe >
    // Einfügen...").
    bool PasteSecondSeries();
    // The displayed data or the model curves of the shown series as a data set
    // on the clipboard.
    bool CopyDisplayedData(bool simulation);

    // Reference optical data (n and k over the measurement's wavenumbers)
    // computed from the measured pair, a layer of the model, alpha from the
    // displayed or measured data with the modelled index, or a spectrum free of
    // interference and absorption; each is written as a reference file. False
    // when nothing was written.
    bool ReferenceFromMeasurements();
    bool ReferenceFromModel();
    bool ReferenceFromData();
    bool ReferenceFromTransparentSpectrum();
    // Asks for the description and the file and writes n and k (nk[0], nk[1])
    // over the wavenumbers, or without arrays the substrate's reference.
    bool ExportReference(const std::vector<double>* nk);

    // The command language's requests (code in Value, window id in ArgA, data
    // in ArgB, parameter in ArgC); the result goes to Value.
    void ExecuteRequest(ClientRequest& request);
    // The display request {series mode, difference curves, dialog} (negative:
    // left as it is); 1 when the requested mode is in force and data are
    // shown, else 0. The model-parameter dialog's wish is not served here.
    int32_t DisplayRequest(const int32_t* values);
    // The model values are current, computed now when needed; false when they
    // cannot be computed.
    bool EnsureModelValues();
    // A new section of the measurement (from the section dialog): applied, the
    // shown data and the model recomputed.
    void SectionChanged(const MeasurementSection& section);
    void SwapSeries();
    void Renormalise();
    // The model depends on changed layer or substrate parameters.
    void ParametersChanged();

    // The layer model and its dialogs (trn_model_commands.cpp).
    // The layer model changed: the model dialog shows it, the model is
    // recomputed.
    void ModelChanged();
    // "Automatische Analysen"; OK goes on to the model-parameter dialog.
    void AnalysisDialog();
    // The section dialog over the abscissa in the shown unit; two different
    // bounds preset the section. True when a new section was taken.
    bool SectionDialog(double bound1, double bound2);
    // A layer model from the clipboard or a file the user chooses: the current
    // layer of the evaluation read into `target`, or, without a target, all its
    // layers inserted at `position`. False when nothing was loaded.
    bool LoadLayerModel(OpticLayer* target, bool fromClipboard, int32_t position);
    // The non-modal model-parameter dialog: opened (or brought to the front),
    // closed, toggled; null while it is not open.
    bool ShowModelDialog();
    void CloseModelDialog();
    void ToggleModelDialog();
    MLSimDialog* ModelDialog() const;
    // The model dialog's state as evaluations keep it: its dock flags (bit 31:
    // open, or hidden automatically) and its offset (x high, y low 16 bits);
    // restoring a state with bit 31 opens the dialog again.
    void SaveModelDialogState(int32_t& flags, int32_t& offset) const;
    void RestoreModelDialogState(int32_t flags, int32_t offset);
    // The peak dialog changed a layer's peaks: kind 0 insert, 1 delete, 2 sort;
    // value 0 means nothing changed, a positive value an active peak.
    void PeaksChanged(int32_t kind, int32_t layer, int32_t value);
    // Plots of the evaluation in plot windows ("Plot erstellen", "Plot
    // erweitern", the command language's plot request).
    TrnPlotRequest& PlotRequest() { return plotRequest; }
    uint32_t PlotOptions() const { return plotOptions; }
    // The default styles of data (0) and model (1) curves in plots.
    Curve* PlotStyle(int32_t kind) const { return seriesCurves[kind & 1].get(); }
    // Asks with the plot-selection dialog (when there are data), then builds.
    bool CreatePlot();
    // Builds into the remembered target without asking.
    bool ExtendPlot();
    // The plot of the request; the target plot window's id, 0 after a failure.
    int32_t BuildPlot(TrnPlotRequest& request);
    // The plot request of the command language: target window id in ArgB,
    // content bits (low byte, 255 keep) and diagram (next 16 bits, 0xFFFF keep)
    // in ArgC; the plot window's id, 0 after a failure or cancel.
    int32_t PlotByRequest(const ClientRequest& request);
    // A new plot window holding the diagram; the diagram (now the window's),
    // null when the window could not be made (the diagram is then deleted).
    Diagram* NewPlotWindow(Diagram* diagram, int32_t quantity, TrnPlotRequest& request);
    // "Drucken..." asked for a plot window: a new plot window holding a copy of
    // the window's diagram, titled with the evaluation's name.
    bool PlotFromDiagram();
    // Short name and axis label (current language, without the scale flag) of
    // the quantity the display choice gives for a series; the abscissa label.
    const char* QuantityName(int32_t choice, int32_t series) const;
    const char* AbscissaLabel() const;
    // The parameter texts of the current layer at the curve (options word).
    void AddModelParameterTexts(Curve& curve, Diagram& diagram);
    // "Plot-Objekt...": how plots become objects of other documents; Yes makes a
    // new plot of the current data and the simulation.
    bool ExportPlotObjectInfo();

    // The derived data or the simulation of the shown series into a data set
    // the user chooses (the last one proposed again); a data set of the client
    // as the measurement or (addMode) its second series.
    bool ExportToDataSet(bool simulation);
    bool ImportDataSet(bool addMode);
    // "Substrat, Basisdaten...": the substrate dialog; after its OK the
    // derived data and the model follow (resampling the measurement when asked).
    bool EditSubstrate();
    // "Neudefinition der aktuellen Daten...": the series' data types and factors
    // in "Messung importieren / definieren", then the measurement taken anew.
    bool Redefine();
    void SubstrateChanged(bool resample);

    // Recomputation and the plot.
    void RequestModel(bool invalidate);
    void Recompute();
    bool DifferenceShown() const { return differenceShown; }
    void ToggleDifferenceCurves();
    // Switches the simulation of the current layer on or off. Switching it off
    // while the displayed quantity cannot be computed from the measurement
    // warns and leaves the plot alone (the simulation stays off).
    void ToggleLayerSimulation();
    // The data curves of both series drawn as a line (style 0), as dots (1) or
    // as crosses (2); the style is kept with the window's settings.
    void SetDataSlotStyle(int32_t style);
    // Painting the model failed: only the data curves stay.
    void ModelFailed();
    void FitPlotLimits(bool force);
    void UpdateAxisTitles(int32_t flags);
    // The caption text of series 0 or 1; the window caption follows.
    void SetCaption(int32_t series, const char* text);
    // "Beschreibung...": the names of both series in the comment dialog; OK
    // makes them the series names and the caption. False when cancelled.
    bool EditDescription();
    void SetLanguage(int32_t value);
    // Binds the measurement (MX, MY, MY2) and the derived data (DX, DY, DY2) to
    // the command-line window; unbinding gives the window its own title back.
    bool BindCommandLine(bool bind);

    // Settings section "Trn".
    void ReadSettings();
    bool SaveSettings();
    bool CanClose() override;
    // The optics windows' recent files (opened as measurement or evaluation by
    // their kind) and folders (the measurement dialog starts there).
    bool OpenRecent(win::UINT id) override;

    // Projects.
    void ProjectInfo(ProjectWindowRecord& record) override;
    const char* WriteProjectRecord(xdfile& file) override;
    // Reads the record written by WriteProjectRecord; an error text or null.
    const char* ReadProjectRecord(xdfile& file);

    // OpticsHost.
    void ErrorBox(const char* caption, const char* text) override;
    void Note(const char* title, const char* text) override;
    void Warning(const char* title, const char* text) override;
    bool AskYesNo(const char* title, const char* text) override;
    bool AskNumber(const char* title, const char* prompt, double& value, double low,
                   double high) override;
    void StatusText(const char* text) override;
    bool ContinueIteration() override;
    void SetAxisTitles(int32_t flags) override { UpdateAxisTitles(flags); }
    void PlotDataChanged() override;
    void Redraw() override;
    void RequestRecompute() override { RequestModel(true); }

protected:
    void SetupWindow() override;
    // The keys of the current menu's accelerator table come before the main
    // window's.
    bool PreProcessMsg(win::MSG& msg) override;

    win::LRESULT EvSaveSettings(win::WPARAM, win::LPARAM);
    win::LRESULT EvDropDataSets(win::WPARAM code, win::LPARAM record);
    win::LRESULT EvNotification(win::WPARAM kind, win::LPARAM value);
    win::LRESULT EvDropFiles(win::WPARAM drop, win::LPARAM);
    // An object of an XDF file (or the whole file) dropped on the window or
    // chosen in the file information: loaded by its kind. 1 when loaded.
    win::LRESULT EvFileInfoRequest(win::WPARAM code, win::LPARAM request);
    void CmRecompute() { Recompute(); }
    // Strg+F1: the optics window's help page.
    void CmHelpActive();
    void CmLoadMeasurement();
    void CmLoadSecond();
    void CmLoadEvaluation();
    void CmSaveEvaluation() { SaveEvaluationQuery(false); }
    void CmSaveEvaluationAs() { SaveEvaluationQuery(true); }
    void CmCopyEvaluation() { CopyAll(); }
    void CmCopyData() { CopyDisplayedData(false); }
    void CmCopySimulation() { CopyDisplayedData(true); }
    void CmPasteEvaluation() { Paste(true); }
    void CmSwapSeries() { SwapSeries(); }
    void CmRenormalise() { Renormalise(); }
    void CmSelect(win::UINT id);
    void CeSelect(win::CommandEnabler& ce);
    void CmNothing() {}
    void CmUnit(win::UINT id);
    void CmLanguage(win::UINT id) { SetLanguage(int32_t(id) - CM_TRN_LANGUAGE_GERMAN); }
    void CmFitLimits() { FitPlotLimits(true); }
    void CmCommandLine() { BindCommandLine(true); }
    void CmAnalyses() { AnalysisDialog(); }
    void CeAnalyses(win::CommandEnabler& ce);
    void CmSection() { SectionDialog(0.0, 0.0); }
    void CmModelDialog() { ToggleModelDialog(); }
    void CeModelDialog(win::CommandEnabler& ce);
    void CmPlotOptions();
    void CmFileInfo();
    void CmSubstrate() { EditSubstrate(); }
    void CmRedefine() { Redefine(); }
    void CmExportData() { ExportToDataSet(false); }
    void CmExportSimulation() { ExportToDataSet(true); }
    void CmImportDataSet() { ImportDataSet(false); }
    void CmImportSecond() { ImportDataSet(true); }
    void CmPasteSecond() { PasteSecondSeries(); }
    void CmDescription() { EditDescription(); }
    void CePasteSecond(win::CommandEnabler& ce);
    void CmSeriesMode(win::UINT id);
    void CeSeriesMode(win::UINT id, win::CommandEnabler& ce);
    void CeSeriesAbscissa(win::CommandEnabler& ce) { CeSeriesMode(CM_TRN_SERIES_ABSCISSA, ce); }
    void CeSeriesFirst(win::CommandEnabler& ce) { CeSeriesMode(CM_TRN_SERIES_FIRST, ce); }
    void CeSeriesSecond(win::CommandEnabler& ce) { CeSeriesMode(CM_TRN_SERIES_SECOND, ce); }
    void CmCreatePlot() { CreatePlot(); }
    void CmExtendPlot() { ExtendPlot(); }
    void CmPlotObject() { ExportPlotObjectInfo(); }
    void CeFullMenu(win::CommandEnabler& ce);
    void CeTwoSeries(win::CommandEnabler& ce);
    void CeSpectral(win::CommandEnabler& ce);
    void CeLanguage(win::CommandEnabler& ce);
    void CmReferenceFromMeasurements() { ReferenceFromMeasurements(); }
    void CmReferenceFromModel() { ReferenceFromModel(); }
    void CmReferenceFromData() { ReferenceFromData(); }
    void CmReferenceFromTransparent() { ReferenceFromTransparentSpectrum(); }
    void CmExportSubstrateReference() { ExportReference(nullptr); }
    void CeReferenceFromMeasurements(win::CommandEnabler& ce);
    void CeTransparentSpectrum(win::CommandEnabler& ce);
    void CeSubstrateReference(win::CommandEnabler& ce);

private:
    void Init();
    // A new plot window titled after the quantity and the evaluation, holding
    // the diagram (null: an empty page); its id into windowId.
    PlotWindow* NewPlot(Diagram* diagram, int32_t quantity, int32_t* windowId);
    // The six plot slots over the display arrays.
    void BindSlots();
    // Data slots shown when the displayed quantity comes from the measurement.
    void ShowDataSlots(bool show);
    void ShowModelSlots();
    void UpdateWindowCaption();
    // Tells the client's user tools that a recomputation succeeded.
    void SendStatusRecord();
    // The settings block from the evaluation, as it is stored.
    void FillSettings();
    // After a measurement was taken (replaced: not only a second series;
    // stored: with the settings of an evaluation file): display, menu,
    // captions, recomputation.
    bool ShowTakenMeasurement(bool replaced, bool stored);

    TrnWindow* plotWindow = nullptr;
    OpticsEvaluation eval;
    std::unique_ptr<OpticsDisplay> display;
    MeasurementState measurement;
    TrnSettings settings;
    std::unique_ptr<Curve> seriesCurves[2];
    std::string pendingFile;
    std::string evaluationPath;
    std::string loadError;
    FileDialogData measurementFiles;
    FileDialogData evaluationFiles;
    // The evaluation file as it was last read or written here: a save into it
    // asks when another program wrote it since.
    DocumentFileGuard evaluationGuard;
    std::unique_ptr<SpectrumImportSettings> textImport;
    std::unique_ptr<PdsImportSettings> pdsImport;
    int menuId = kTrnMenuShort;
    int32_t language = 0;
    bool layersTopDown = true;
    bool differenceShown = false;
    int32_t runState = kRunIdle;
    int32_t computations = 0;
    bool closing = false;
    // The record that binds the arrays to the command-line window.
    d2DSet* bindingSets[2] = {};
    CommandLineCaller binding;
    // The model-parameter dialog, created on demand; its window may be closed.
    MLSimDialog* modelDialog = nullptr;
    bool followsActivation = false;
    // The link to the client's activation signal; cut when the window goes, as
    // the client area lives on and reports to the windows that are left.
    QMetaObject::Connection activationLink;
    // Another window became active: a dialog that hides automatically goes;
    // this one: it comes back.
    void ModelDialogFollows(bool thisWindow);
    uint32_t plotOptions = 0;
    TrnPlotRequest plotRequest;
    int32_t plotCounter = 0;
    int32_t exportTarget = -1;
    int32_t importSource = -1;
};

// A new optics window on the client's current layer; fileName may be null.
TrnFrame* NewTrnFrame(Velquo& client, const char* fileName);
// The client's router of the command language's optics requests (sub-kind 6):
// request 17 makes windows, other codes go to the addressed optics window.
intptr_t RouteOpticsRequest(Velquo& client, ClientRequest& request);
// Re-makes an optics window of a project; an error text or null.
const char* TrnFrameFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                                int32_t id);
