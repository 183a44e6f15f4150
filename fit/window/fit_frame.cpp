// The curve-fit window: creation, settings, the fit data taken from data sets,
// the caption, the menu and the messages of the client.
#include "fit/window/fit_frame.h"

#include "core/datasets/dset_classify.h"
#include "core/errors/any_error.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/dialogs/recent_files.h"
#include "fit/models/fit_function_desc.h"
#include "fit/models/fit_model.h"
#include "fit/window/fit_options_dialog.h"
#include "fit/window/fit_param_dialog.h"
#include "fit/window/fit_setup_dialogs.h"
#include "fit/window/fit_window.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/plot_styles.h"
#include "plotwin/curve_style_settings.h"
#include "plotwin/plot_elements.h"
#include "shell/app/app_services.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/help_services.h"
#include "platform/qt/accel.h"
#include "platform/qt/app.h"
#include "uikit/controls/dset_drop.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"
#include "datafiles/path_names.h"

#include <QObject>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using shell::WM_CLIENTREQUEST;

namespace {

constexpr int32_t kFitWindowHelp = 8200; // the fit window's own help topic

constexpr const char* kFitSection = "Fit";
constexpr const char* kCloseQuestion =
    "Funktions-Fit beenden: soll das Fit-Modell gespeichert werden?";
constexpr const char* kKeepReferenceQuestion =
    "Bezug zum ausgewählten Datensatz bewahren (anstatt eine Kopie zu erstellen)?";
constexpr const char* kPlotObjectText =
    "Plots können als Objekte in fremde Dokumente eingebunden werden.\nSpezielles Exportieren "
    "ist dazu nicht notwendig, es genügt einen Plot zu erzeugen und\nin die Zwischenablage zu "
    "kopieren oder als '.dgm' Datei zu speichern.\n\nDas Einbinden unter einer anderen "
    "Applikation erfolgt dann durch eine Menü-Funktion der Art\n'Einfügen | Objekt | "
    "Velquo-Diagramm'. (Weitere Informationen dazu können mit <Hilfe> abgerufen werden.)\n\nSoll "
    "aus den aktuellen Daten jetzt ein Plot erzeugt werden?\n";
constexpr int32_t kPlotObjectHelp = 4320;
constexpr size_t kCaptionLimit = 169;
// A title cut to 163 characters plus ": " makes 165, so the later cut of the source at 165 - t
// cannot go negative and "..." still fits under the limit of 169.
constexpr size_t kTitleLimit = 163;

// Defaults of the three curve templates (data, fit, difference).
struct TemplateDefaults {
    int32_t symbol;
    int32_t style;
    int32_t density;
};
// Long even dashes: the data's and the fit's pattern switched off, the difference's on.
constexpr int16_t kTemplatePattern = PatternCode(4, 4, 4, 4);
// The rows stand in the order of curveTemplates: data, fit, difference. Only the data start with a
// symbol; the fit and the difference have symbol 0. ReadCurveTemplates hands each row over as the
// defaults for the settings entry with the same index.
constexpr TemplateDefaults kTemplateDefaults[3] = {
    {kSymbolCircle, -kTemplatePattern, -33}, {0, -kTemplatePattern, 33}, {0, kTemplatePattern, 33}};
constexpr int32_t kTemplateSymbolSize = 70;

} // namespace

// The choice is created on the first call and shared by all callers. It comes back as a reference,
// so a change made through it is seen by the next caller.
FitPlotChoice& TheFitPlotChoice() {
    static FitPlotChoice choice;
    return choice;
}

// Builds "title: source - description" within kCaptionLimit characters. When space runs out, the
// source's path goes first, then the end of the description, then the whole description, then the
// end of the source. A null or empty title becomes "KurvenFit".
std::string ComposeFitCaption(const char* plotTitle, const std::string& sourceText,
                              const char* descriptionText) {
    std::string caption = plotTitle && *plotTitle ? plotTitle : "KurvenFit";
    if (caption.size() > kTitleLimit) caption.resize(kTitleLimit);
    caption += ": ";
    const std::string text = descriptionText ? descriptionText : "";
    std::string source = sourceText;
    // d counts the description together with the 3 characters of " - ", but only when both parts
    // are there. Both lengths are taken again after the path is removed, because the source may
    // have become shorter or empty.
    const auto lengths = [&](int64_t& s, int64_t& d) {
        s = int64_t(source.size());
        d = int64_t(text.size()) + (!source.empty() && !text.empty() ? 3 : 0);
    };
    const int64_t t = int64_t(caption.size());
    int64_t s = 0, d = 0;
    lengths(s, d);
    if (t + s + d > int64_t(kCaptionLimit)) {
        source = LastPathPart(source);
        lengths(s, d);
    }
    // e is the number of characters over the limit. With t = 22, s = 40 and a description of 120,
    // d is 123 and e is 16. The next-to-first branch then keeps 162 - 22 - 40 = 100 characters of
    // the description, which gives 22 + 40 + 3 + 100 + 3 = 168.
    const int64_t e = t + s + d - int64_t(kCaptionLimit);
    if (e <= 0) {
        caption += source;
        if (!source.empty() && !text.empty()) caption += " - ";
        caption += text;
    } else if (d > e + 6) {
        caption += source;
        if (!source.empty()) caption += " - ";
        caption += text.substr(0, size_t(std::max<int64_t>(0, 162 - t - s)));
        caption += "...";
    } else if (e <= d) {
        caption += source;
    } else if (s > e - d + 6) {
        caption += source.substr(0, size_t(std::max<int64_t>(0, 165 - t)));
        caption += "...";
    }
    return caption;
}

// Frame ---------------------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(
    FitFrame, DMDIChild, win::OnMessage<&FitFrame::EvDropDataSets>(shell::WM_DROPDATASETS),
    win::OnMessage<&FitFrame::EvDropFiles>(win::WM_DROPFILES),
    win::OnMessage<&FitFrame::EvSaveSettings>(shell::WM_SAVESETTINGS),
    win::OnMessage<&FitFrame::EvDataSetNotice>(shell::WM_DATASETNOTICE),
    win::OnMessage<&FitFrame::EvDialogClosed>(WM_DIALOGCLOSED),
    win::OnMessage<&FitFrame::EvFrameSize>(win::WM_SIZE),
    win::OnMessage<&FitFrame::EvFrameMove>(win::WM_MOVE),
    win::OnMessage<&FitFrame::EvRedock>(WM_FRAMEMOVED),
    win::OnCommand<&FitFrame::CmRecompute>(CM_FIT_RECOMPUTE),
    win::OnCommand<&FitFrame::CmHelpActive>(shell::CM_HELPACTIVE),
    win::OnCommand<&FitFrame::CmCopySet>(CM_FIT_COPYSET),
    win::OnCommand<&FitFrame::CmReferSet>(CM_FIT_REFERSET),
    win::OnCommandRange<&FitFrame::CmExport>(CM_FIT_EXPORTFIT, CM_FIT_EXPORTDATA),
    win::OnCommandRange<&FitFrame::CmExport>(CM_FIT_CLIPFIT, CM_FIT_CLIPDATA),
    win::OnCommand<&FitFrame::CmPlotObject>(CM_FIT_PLOTOBJECT),
    win::OnCommand<&FitFrame::CmPlot>(CM_FIT_PLOT),
    win::OnCommand<&FitFrame::CmReplot>(CM_FIT_REPLOT),
    win::OnCommand<&FitFrame::CmFitLimits>(CM_FIT_FITLIMITS),
    win::OnCommand<&FitFrame::CmShowCurve>(CM_FIT_SHOWCURVE),
    win::OnCommand<&FitFrame::CmShowDiff>(CM_FIT_SHOWDIFF),
    win::OnCommandEnableRange<&FitFrame::CeWithModel>(CM_FIT_EXPORTFIT, CM_FIT_EXPORTDIFF),
    win::OnCommandEnableRange<&FitFrame::CeWithModel>(CM_FIT_CLIPFIT, CM_FIT_CLIPDIFF),
    win::OnCommandEnable<&FitFrame::CeShowCurve>(CM_FIT_SHOWCURVE),
    win::OnCommandEnable<&FitFrame::CeShowDiff>(CM_FIT_SHOWDIFF),
    win::OnCommand<&FitFrame::CmOpenFit>(CM_FIT_OPEN),
    win::OnCommand<&FitFrame::CmSaveFit>(CM_FIT_SAVE),
    win::OnCommand<&FitFrame::CmSaveFitAs>(CM_FIT_SAVEAS),
    win::OnCommandEnableRange<&FitFrame::CeWithModel>(CM_FIT_SAVE, CM_FIT_SAVEAS),
    win::OnCommand<&FitFrame::CmLoadModel>(CM_FIT_LOADMODEL),
    win::OnCommand<&FitFrame::CmFileInfo>(CM_FIT_FILEINFO),
    win::OnCommand<&FitFrame::CmLoadData>(CM_FIT_DATAFROMFILE),
    win::OnMessage<&FitFrame::EvFileInfoRequest>(WM_FILEINFO_REQUEST),
    win::OnCommand<&FitFrame::CmChooseModel>(CM_FIT_CHOOSEMODEL),
    win::OnCommand<&FitFrame::CmPlotOptions>(CM_FIT_PLOTOPTIONS),
    win::OnCommandEnable<&FitFrame::CeWithModel>(CM_FIT_PLOTOPTIONS),
    win::OnCommand<&FitFrame::CmParams>(CM_FIT_PARAMS),
    win::OnCommand<&FitFrame::CmEditFunction>(CM_FIT_FORMULA),
    win::OnCommand<&FitFrame::CmWeights>(CM_FIT_WEIGHTS),
    win::OnCommandEnable<&FitFrame::CeWithModel>(CM_FIT_WEIGHTS),
    win::OnCommand<&FitFrame::CmDescription>(CM_FIT_DESCRIPTION),
    win::OnCommand<&FitFrame::CmSection>(CM_FIT_SECTION),
    win::OnCommand<&FitFrame::CmPointDensity>(CM_FIT_DENSITY),
    win::OnCommand<&FitFrame::CmAxes>(CM_FIT_AXES),
    win::OnCommand<&FitFrame::CmCurveStyle>(CM_FIT_CURVESTYLE),
    win::OnCommand<&FitFrame::CmCopyAll>(CM_FIT_COPYALL),
    win::OnCommand<&FitFrame::CmPaste>(CM_FIT_PASTE),
    win::OnCommand<&FitFrame::CmShowModel>(CM_FIT_SHOWMODEL),
    win::OnCommandEnable<&FitFrame::CeWithModel>(CM_FIT_SHOWMODEL));

// The file name is copied and fileToLoad_ points into that copy, so the caller's string need not
// outlive the call. SetupWindow tests fileToLoad_ for null to decide whether to read a fit file.
FitFrame::FitFrame(Velquo* client, const char* fileName)
    : DMDIChild(client, "", client->Windows().Counter(kCntFit)) {
    if (fileName) {
        fileToLoadText_ = fileName;
        fileToLoad_ = fileToLoadText_.c_str();
    }
    dataSetNumber = -1;
    Init();
}

// For a window with a given number. The -5 in dataSetNumber makes SetupWindow fill in the two
// default points and ask the client for no data set.
FitFrame::FitFrame(Velquo* client, int32_t windowId) : DMDIChild(client, "", windowId) {
    dataSetNumber = -5;
    Init();
}

// EvDialogClosed clears sectionDialog when it hands the dialog over for deletion, so a dialog
// closed earlier is not deleted a second time here.
FitFrame::~FitFrame() {
    activationGuard_.reset();
    // The plot's curves and the section dialog refer to the arrays of this
    // frame: they go before the arrays do.
    delete sectionDialog;
    delete fitDialog;
    delete plotWindow;
}

// Both constructors run this before the window is created. The templates must exist by then,
// because SetupWindow reads the saved styles into them.
void FitFrame::Init() {
    char title[32];
    std::snprintf(title, sizeof title, "Kurvenfit %d", int(WindowId() - kFitIdBase));
    plotWindow = new FitWindow(this, title);
    for (auto& t : curveTemplates)
        t.reset(Curve::ConstructEmpty(kDiagram2D));
    SetMenu(kFitMenuNoModel);
    SetIcon(kFitIcon);
    // SetupWindow derives its reference argument from this value, so a new window's first data set
    // is taken by reference.
    dataSource = kFitSourceReference;
    dataArrays = 2;
    // Equal bounds stand for "no section": SetSection and FitSubDialog::SetupWindow pass bounds to
    // the dialog only when the two differ.
    sectionLow = sectionHigh = 0;
    weightMode = 0;
    busy = 0;
    plotCounter = 0;
    frameFlags = kFitSaveDataSet;
    plotLabelFlags = 1;
    Attr().text = title;
}

// The first data come from one of three places, tested in this order: the fit file, the two
// default points of a project window, or a data set from the client. Only the last one can report
// an error here, through ShowResult.
void FitFrame::SetupWindow() {
    DMDIChild::SetupWindow();
    BindKindRecentLists(this, KindIndex());
    DragAcceptFiles(true);
    if (plotWindow && FillViewArea(*plotWindow)) SetView(plotWindow);
    ReadCurveTemplates();
    if (fileToLoad_) {
        // A window opened with a fit file starts from the two-point default
        // until the file's data are read.
        TransferData(-5, false);
        LoadModelFile(fileToLoad_, -2, 0);
        return;
    }
    // A window of a project gets its data from the project's reader.
    if (dataSetNumber == -5) {
        TransferData(-5, false);
        return;
    }
    ShowResult(TransferData(dataSetNumber, dataSource == kFitSourceReference));
}

// Entry i of the "Fit" section belongs to curveTemplates[i]. WriteSettings stores under the same
// indexes, so both loops have to change together.
void FitFrame::ReadCurveTemplates() {
    const ProfileKey key(SettingsRoot(), kFitSection, true);
    for (int i = 0; i < 3; ++i) {
        const TemplateDefaults& d = kTemplateDefaults[i];
        ReadCurveStyle(key, i, *curveTemplates[i], {i + 1, d.symbol, d.style, d.density},
                       kTemplateSymbolSize);
    }
}

// Stores the folder of the last fit file and the three curve styles. A file name without a slash
// or backslash has no folder part and leaves the stored one alone.
bool FitFrame::WriteSettings() {
    ProfileKey key(SettingsRoot(), kFitSection, true);
    if (!fitFileName.empty()) {
        const size_t cut = fitFileName.find_last_of("/\\");
        if (cut != std::string::npos) key.WriteRecentDir(fitFileName.substr(0, cut).c_str());
    }
    bool ok = true;
    // The write stands to the left of && on purpose: if template 0 fails, 1 and 2 are still
    // written, and the result is false all the same.
    for (int i = 0; i < 3; ++i)
        ok = WriteCurveStyle(key, i, *curveTemplates[i]) && ok;
    return ok;
}

bool FitFrame::CanClose() {
    // The running fit works on this window's model.
    if (fitting_) return false;
    // The question is left out for windows marked kWinRecorded. For the others, a refusal here
    // keeps the window open before any settings are written.
    if (!(State() & kWinRecorded) && !AskSaveModel(kCloseQuestion)) return false;
    // The result is ignored, so settings that cannot be written do not keep the window from
    // closing.
    WriteSettings();
    return DMDIChild::CanClose();
}

// Takes ownership of the model; the previous one is destroyed by the assignment. Null is allowed
// and returns the window to the state without a model: smaller menu, parameter dialog closed,
// curves hidden.
void FitFrame::SetModel(std::unique_ptr<FitModel> newModel) {
    model = std::move(newModel);
    UpdateMenu();
    // The open parameter dialog shows the new model, or goes with the old one.
    if (IsFitDialogOpen()) {
        if (model)
            fitDialog->ShowParameters(-1);
        else
            fitDialog->Destroy(win::IDCANCEL);
    }
    // Leaves before ModifiedState, so taking a model away does not itself mark the window as
    // modified.
    if (!model) {
        HideCurves();
        return;
    }
    // A new model is unsaved work until a fit file or a project holds it.
    ModifiedState(1);
    // TransferData, SetFitData, SetWeights and SetWeightMode put the same -1 here when the data or
    // weights change.
    dataCheck = -1;
    RequestRecompute(true);
}

// Data ----------------------------------------------------------------------------------

const char* FitFrame::TransferData(int32_t number, bool reference) {
    // Meaning of number: -5 sets the two default points, -4 asks the user whether to refer or
    // copy, -3 names no set, -2 reads the current set again, and other values go to the client as
    // they are. The result is an error text, or null when there is nothing to report.
    dataCheck = -1;
    int32_t grid = kGridDefault;
    if (number == -5) {
        const double points[2] = {0, 1};
        dataX.Construct1D(kArryDouble, 2);
        dataY.Construct1D(kArryDouble, 2);
        for (int32_t i = 0; i < 2; ++i)
            dataX.At1D<double>(i) = dataY.At1D<double>(i) = points[i];
        dataArrays = 2;
        SetDataSource(kFitSourceCommand);
    } else {
        ClientRequest r;
        // With current set 4, a number of -2 is sent as 4, -3 and -4 are both sent as -2, and 7
        // stays 7. Value carries the current set in and the number of the delivered set out.
        r.Number = number == -2 ? dataSetNumber : number <= -3 ? -2 : number;
        r.Value = dataSetNumber;
        if (!Client() || Client()->Send(WM_CLIENTREQUEST, kCrTransferOut,
                                        reinterpret_cast<win::LPARAM>(&r)) != shell::kRequestDone)
            return kFitNoTransfer;
        // The client answered but delivered no set. The window keeps its arrays, source and
        // caption, and null is returned because this is not an error.
        if (r.Number < 0) {
            SetCurveGrid(kGridDefault);
            ResetPlot();
            return nullptr;
        }
        const auto* x = r.PtrA<const Arry>();
        const auto* y = r.PtrB<const Arry>();
        if ((r.Number & kXyzCurve) && x && y) {
            dataSetNumber = r.Value;
            // The set's change count is kept so that EvDataSetNotice can recognise a notice about
            // changes this read already contains.
            if (const VelquoData* set = Client()->At(dataSetNumber)) dataSetChanges = set->changes;
            if (model) model->ValuesChanged();
            // The values are converted to double arrays of the window's own, for a reference too;
            // a reference differs in being read again on notices. Swapping keeps dataX and dataY
            // at their addresses, which the section dialog was given.
            Arry newX, newY;
            newX.CopyConstruct(*x, kArryDouble, 0);
            newY.CopyConstruct(*y, kArryDouble, 0);
            dataX.Swap(newX);
            dataY.Swap(newY);
            dataArrays = 2;
            // The data are already in place when the question comes. The answer only decides
            // whether the window follows the set from now on, and it replaces the reference
            // argument.
            if (number == -4)
                reference = TitledMessageBox(this, kKeepReferenceQuestion, "Datensatzauswahl",
                                             win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
            SetDataSource(reference ? kFitSourceReference : kFitSourceCopy);
            // Reading the same set again keeps the number of curve points in use; a newly taken
            // set gets the automatic grid.
            grid = number == -2 ? curvePoints : kGridAuto;
            // A copy takes over the set's text as its description. A new reference clears the
            // description, which SetComment then fills with the model's name if there is a model.
            // Reading a reference again leaves the description untouched.
            if (!reference)
                SetComment(r.Text ? r.Text : "");
            else if (number != -2)
                SetComment("");
        } else if (dataX.NumDims() > 0) {
            // The delivered set is no usable curve, but the window has data. Requests for a copy,
            // for -4 or for a different set are refused and change neither arrays nor source.
            if (number == -4 || !reference) return kFitUnsuitableSet;
            if (number >= 0 && r.Value != dataSetNumber) return kFitUnsuitableSet;
            // The followed set can no longer be used as a curve: the last values stay, and the
            // source leaves kFitSourceReference, so EvDataSetNotice ignores further notices.
            SetDataSource(kFitSourceCommand);
            grid = number == -2 ? curvePoints : kGridDefault;
        }
    }
    UpdateCaption();
    SetCurveGrid(grid);
    ResetPlot();
    curvesValid = 0;
    plotWindow->InvalidateData();
    return nullptr;
}

// Takes data that do not come from a data set. Both arrays must be one-dimensional and equally
// long, which is checked before anything changes. On success the data are swapped in, so the
// caller's x and y then hold the window's former arrays.
const char* FitFrame::SetFitData(Arry& x, Arry& y, int16_t source) {
    if (x.NumDims() != 1 || y.NumDims() != 1 || x.Count() != y.Count()) return kFitUnsuitableFile;
    dataX.Swap(x);
    dataY.Swap(y);
    if (model) model->ValuesChanged();
    dataArrays = 2;
    SetDataSource(source);
    dataCheck = -1;
    UpdateCaption();
    SetCurveGrid(kGridAuto);
    ResetPlot();
    return nullptr;
}

// Keeps the kFitPrivateCopy flag in step with the source. Changing dataSource directly would leave
// the flag at its old value.
void FitFrame::SetDataSource(int16_t source) {
    dataSource = source;
    if (source == kFitSourceCopy)
        frameFlags = int16_t(frameFlags | kFitPrivateCopy);
    else
        frameFlags = int16_t(frameFlags & ~kFitPrivateCopy);
}

// Stores weights so that they can follow a section of the data. Say the block has 100 points and
// the data show 50 from index 10: 100 weights are kept whole and viewed like the data, 50 weights
// are placed at 10 to 59 among ones, and 30 weights are stored just as they are.
void FitFrame::AdoptWeights(const Arry& array) {
    const bool section = dataY.NumDims() == 1 && dataY.IsSubRange(0) && array.NumDims() == 1;
    uint32_t start = 0, count = 0, step = 0;
    if (section) dataY.GetDimRange(0, &start, &count, &step);
    // Over the whole block: the full array, or one viewed as the data are.
    bool whole = section && array.Extent(0) == dataY.Extent(0) && !array.IsSubRange(0);
    if (section && !whole && array.Extent(0) == dataY.Extent(0)) {
        uint32_t s = 0, c = 0, t = 0;
        array.GetDimRange(0, &s, &c, &t);
        whole = s == start && c == count && t == step;
    }
    Arry taken;
    if (whole) {
        taken.CopyConstruct(array, kArryDouble, kArryFullView | kArryWholeBlock);
        taken.SetRangeN(start, count, step, 0);
    } else if (section && array.Count() == dataY.Count()) {
        // Weights of a section: the points outside it weigh 1, so that the
        // weights still fit when the section changes.
        taken.CopyConstruct(dataY, kArryDouble, kArryFullView | kArryWholeBlock);
        for (int32_t i = 0, n = taken.Count(); i < n; ++i)
            taken.At1D<double>(i) = 1;
        // The order matters: the ones are written while the view covers the whole block, then the
        // view is narrowed so that CopyElements reaches only the section.
        taken.SetRangeN(start, count, step, 0);
        taken.CopyElements(array);
    } else {
        taken.CopyConstruct(array, kArryDouble, 0);
    }
    weights.Swap(taken);
}

// When weights of the same shape are already in use, only the visible values are replaced, and
// weights outside the section stay. Mode 3, the mode for given weights, is set here because
// SetWeightMode refuses it.
int32_t FitFrame::SetWeights(const Arry& array) {
    if (weightMode == 3 && weights.SameShape(array))
        weights.CopyElements(array);
    else
        AdoptWeights(array);
    weightMode = 3;
    if (model) model->ValuesChanged();
    dataCheck = -1;
    return 1;
}

// Tells whether the weights match the data, and moves their view if that makes them match. If the
// data go from 50 points at index 10 to 20 points at index 20 of the same block, the weights are
// set to the same 20. Weights for a block of another size give false.
bool FitFrame::WeightsFollowData() {
    if (weights.NumDims() == 0 || dataY.NumDims() == 0) return false;
    if (weights.SameShape(dataY)) return true;
    if (weights.NumDims() != 1 || dataY.NumDims() != 1 || weights.Extent(0) != dataY.Extent(0))
        return false;
    uint32_t start = 0, count = 0, step = 0;
    dataY.GetDimRange(0, &start, &count, &step);
    weights.SetRangeN(start, count, step, 0);
    return weights.SameShape(dataY);
}

// Modes above 2 are refused with 0. A negative mode is stored as 0 but keeps the weights array and
// does not notify the model; only mode 0 itself destroys the array.
int32_t FitFrame::SetWeightMode(int32_t mode) {
    if (mode > 2) return 0;
    weightMode = int16_t(std::max(0, mode));
    if (mode == 0) weights.Destroy();
    if (mode >= 0 && model) model->ValuesChanged();
    dataCheck = -1;
    return 1;
}

// bounds points to the low and high limit. Null takes the first and last x value in stored order,
// not the smallest and largest. Without data the earlier bounds remain.
void FitFrame::SetSection(const double* bounds) {
    if (bounds) {
        sectionLow = bounds[0];
        sectionHigh = bounds[1];
    } else if (dataX.NumDims() > 0 && dataX.Count() > 0) {
        sectionLow = dataX.Value1D(0);
        sectionHigh = dataX.Value1D(dataX.Count() - 1);
    }
    if (sectionDialog && sectionDialog->IsCreated() && sectionLow != sectionHigh)
        sectionDialog->SetBounds(sectionLow, sectionHigh);
}

// The bounds are set first: an open dialog receives them at once, a new one picks them up in its
// SetupWindow. If creation fails, the pointer is cleared so that the next call can try again.
void FitFrame::OpenSectionDialog(const double* bounds) {
    SetSection(bounds);
    if (!sectionDialog) {
        sectionDialog = new FitSubDialog(this);
        if (!sectionDialog->Create()) {
            delete sectionDialog;
            sectionDialog = nullptr;
            return;
        }
    }
    sectionDialog->ShowWindow(win::SW_SHOWNORMAL);
}

// The section dialog ----------------------------------------------------------------

FitSubDialog::FitSubDialog(FitFrame* frame)
    : AusschnittDialog(frame, kFitRangeHelp, &frame->dataX, &frame->dataY), frame_(frame) {
    Attr().text =
        std::string("Ausschnitt (") + (frame->Plot() ? frame->Plot()->DiagWindow::title : "") + ")";
}

// Bounds can be passed on only after the base class has set up the dialog, so those chosen earlier
// wait in the frame until now.
void FitSubDialog::SetupWindow() {
    AusschnittDialog::SetupWindow();
    if (frame_->sectionLow != frame_->sectionHigh)
        SetBounds(frame_->sectionLow, frame_->sectionHigh);
}

// The frame is refreshed only once the base dialog agrees to close; a refused close leaves the
// plot as it is.
bool FitSubDialog::CanClose() {
    if (!AusschnittDialog::CanClose()) return false;
    frame_->RefreshData();
    return true;
}

// Redraws from the arrays the window already holds, without asking the client, and keeps the
// present number of curve points.
void FitFrame::RefreshData() {
    ModifiedState(1);
    ResetPlot();
    plotWindow->InvalidateData();
    SetCurveGrid(curvePoints);
}

// Null keeps the present description but still gives it to the model. An empty one is replaced by
// the model's name; without a model it stays empty. Longer text is cut to the buffer. The caption
// is left to the caller, as in TransferData, which calls UpdateCaption afterwards.
void FitFrame::SetComment(const char* text) {
    if (text) std::snprintf(description, sizeof description, "%s", text);
    if (model) {
        if (!description[0])
            std::snprintf(description, sizeof description, "%s",
                          model->Desc() ? model->Desc()->name : model->Title());
        model->SetName(description);
    }
}

// Caption and menu ------------------------------------------------------------------------

std::string FitFrame::SourceText() const {
    if (hasFitFile) return fitFileName;
    char buffer[64];
    switch (dataSource) {
    case kFitSourceCopy:
        std::snprintf(buffer, sizeof buffer, "(Kopie D%d)", int(dataSetNumber + 1));
        return buffer;
    case kFitSourceReference: {
        std::snprintf(buffer, sizeof buffer, "(D%d", int(dataSetNumber + 1));
        std::string text = buffer;
        if (const VelquoData* set = Client() ? Client()->At(dataSetNumber) : nullptr;
            set && set->Name() && *set->Name())
            text += std::string(", ") + set->Name();
        return text + ")";
    }
    case kFitSourceDataFile:
        return dataFileName;
    default:
        return std::string();
    }
}

// The caption is put together from the plot title, the source and the description, so this must be
// called after one of them changes.
void FitFrame::UpdateCaption() {
    SetWindowText(ComposeFitCaption(plotWindow->DiagWindow::title, SourceText(), description));
    // The parameter dialog carries the window's name.
    if (fitDialog && fitDialog->IsCreated()) fitDialog->SetWindowText(GetWindowText());
}

void FitFrame::UpdateMenu() {
    SetMenu(model ? kFitMenuWithModel : kFitMenuNoModel);
}

void FitFrame::SetMenu(int id) {
    menuId = id;
    // Without a model the window has no display pop-up, and the main menu's
    // container group goes too.
    SetMenuDescr(win::MenuDescr::Load(id, id == kFitMenuWithModel
                                              ? std::array<int, 6>{1, 1, 1, 0, 0, 0}
                                              : std::array<int, 6>{1, 1, -1, 0, 0, 0}));
}

// The low 12 bits of code hold the parameter number counted from 1: 0x2003 gives index 2. If those
// bits are 0, i is already -1, the same result as for a number beyond the model's parameters.
int32_t FitFrame::ParamIndex(int32_t code) const {
    if (!model) return -1;
    const int32_t i = (code & 0xFFF) - 1;
    return i < model->ParamCount() ? i : -1;
}

std::string FitFrame::ErrorCaption() const {
    return std::string(plotWindow && plotWindow->DiagWindow::title[0]
                           ? plotWindow->DiagWindow::title
                           : "KurvenFit") +
           ", Fehler:";
}

// Null and empty texts show nothing, so results of TransferData can be passed on without a test.
void FitFrame::ShowError(const char* text) {
    if (text && *text) ErrorBoxTitled(this, text, ErrorCaption().c_str());
}

void FitFrame::ShowResult(const char* error) {
    ShowError(error);
}

std::string FitFrame::ModelLabel() const {
    std::string label;
    if (model) model->FormatLabelStr(label, nullptr);
    return label;
}

// Keys and messages -----------------------------------------------------------------------

bool FitFrame::PreProcessMsg(win::MSG& msg) {
    // The key table changes with the model just as the menu does in UpdateMenu.
    if (const win::AccelTable* keys =
            win::FindAccelTable(model ? kFitAccelWithModel : kFitAccelNoModel)) {
        if (const int command = keys->Lookup(msg)) {
            win::Window* start = win::Window::GetFocusWindow();
            // Commands start at the focused window inside the fit window, so that
            // the plot's own commands are found before the frame's.
            bool inside = false;
            // Without a focused window, or with the focus outside this frame, inside stays false
            // and the command starts at the plot window.
            for (win::Window* w = start; w && !inside; w = w->Parent())
                inside = w == this;
            win::Window::RouteCommand(inside ? start : plotWindow, win::UINT(command));
            return true;
        }
    }
    return DMDIChild::PreProcessMsg(msg);
}

// With the Ctrl key held the set is referenced, otherwise copied; the query answers 3 or 2
// accordingly, before anything is dropped.
win::LRESULT FitFrame::EvDropDataSets(win::WPARAM code, win::LPARAM record) {
    const auto* drop = reinterpret_cast<const DropRecord*>(record);
    const bool referenced = drop && (drop->keys & kDropKeyCtrl);
    switch (code) {
    case kDropQuery:
        return referenced ? 3 : 2;
    case kDropTake: {
        if (!drop || drop->sets.Count() < 1) return 1;
        // Only the first set is taken. If more were dropped, the message about that follows after
        // the transfer and its possible error.
        ShowResult(TransferData(drop->sets.At(0), referenced));
        if (drop->sets.Count() > 1) ShowError(kFitOneSetOnly);
        return 1;
    }
    default:
        return kDropRefused;
    }
}

win::LRESULT FitFrame::EvSaveSettings(win::WPARAM, win::LPARAM) {
    return WriteSettings() ? 1 : 0;
}

// Keeps a referenced set up to date; copies, file data and default points ignore these notices.
// What change points to depends on kind: a DataSetMove for renumbering, otherwise a value for
// ChangeConcernsSet to interpret.
win::LRESULT FitFrame::EvDataSetNotice(win::WPARAM kind, win::LPARAM change) {
    if (dataSource != kFitSourceReference) return 0;
    if (kind == kFitNoticeRenumbered) {
        const auto* move = reinterpret_cast<const DataSetMove*>(change);
        if (!move || dataSetNumber < 0) return 0;
        const int32_t renumbered = RenumberedSet(*move, dataSetNumber);
        // The values are the same under the new number, so nothing is read again; only the caption
        // changes, for instance from "(D3)" to "(D6)" when 2 becomes 5.
        if (renumbered != dataSetNumber) {
            dataSetNumber = renumbered;
            UpdateCaption();
        }
        return 1;
    }
    if (kind != kNoticeRedraw && kind != kNoticeSetsModified && kind != kNoticeArraysReplaced &&
        kind != kNoticeSetsRenamed)
        return 0;
    if (!ChangeConcernsSet(Client(), dataSetNumber, change)) return 0;
    if (kind == kNoticeSetsRenamed) {
        UpdateCaption();
        return 1;
    }
    // A command file's notices come when it pauses or ends, and may name
    // changes made before the window read the set (and before a range or
    // weights were set on what it read).
    const VelquoData* set = Client() ? Client()->At(dataSetNumber) : nullptr;
    if (kind == kNoticeSetsModified && set && set->changes == dataSetChanges) return 1;
    // TransferData can return before it reaches its own InvalidateData, so the plot is invalidated
    // here first.
    plotWindow->InvalidateData();
    ShowResult(TransferData(-2, true));
    return 1;
}

// The dialog is still handling its own closing when this message arrives, so it must not be
// deleted on the spot. Clearing the pointer lets OpenSectionDialog create a new one.
win::LRESULT FitFrame::EvDialogClosed(win::WPARAM, win::LPARAM dialog) {
    // The closed section dialog goes once the event loop is back.
    if (!sectionDialog || dialog != reinterpret_cast<win::LPARAM>(sectionDialog)) return 0;
    win::App::Instance().Condemn(sectionDialog);
    sectionDialog = nullptr;
    return 1;
}

// Commands -----------------------------------------------------------------------------

void FitFrame::CmCopySet() {
    ShowResult(TransferData(-3, false));
}

void FitFrame::CmReferSet() {
    ShowResult(TransferData(-3, true));
}

void FitFrame::CmExport(win::UINT id) {
    // Telling the two groups apart this way requires the clipboard commands to have higher numbers
    // than all the export commands.
    const bool clipboard = id >= CM_FIT_CLIPFIT;
    const int32_t offset = int32_t(id) - (clipboard ? CM_FIT_CLIPFIT : CM_FIT_EXPORTFIT);
    // Fit curve, differences, data in the menus' order.
    constexpr int32_t kKinds[3] = {1, 2, 0};
    ExportCurve(kKinds[offset], clipboard);
}

void FitFrame::CmPlotObject() {
    if (HelpMessageBox(this, kPlotObjectHelp, kPlotObjectText, "Plot als Objekt exportieren",
                       win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES)
        CmPlot();
}

void FitFrame::CmPlotOptions() {
    if (!model) return;
    FitPOptDialog dialog(this);
    dialog.RunModal();
}

// Null sets the bounds back to the ends of the data each time the command is used, even if the
// dialog is already open.
void FitFrame::CmSection() {
    OpenSectionDialog(nullptr);
}

void FitFrame::CmFitLimits() {
    plotWindow->FitLimits();
    plotWindow->Redraw(true);
}

void FitFrame::CeWithModel(win::CommandEnabler& ce) {
    ce.Enable(model != nullptr);
}

// The item stays enabled while the curve is shown, even without a model, so that it can still be
// switched off.
void FitFrame::CeShowCurve(win::CommandEnabler& ce) {
    const bool shown = (frameFlags & kFitCurveShown) != 0;
    ce.Enable(model != nullptr || shown);
    ce.SetCheck(shown ? 1 : 0);
}

void FitFrame::CeShowDiff(win::CommandEnabler& ce) {
    const bool shown = (frameFlags & kFitDiffShown) != 0;
    ce.Enable(model != nullptr || shown);
    ce.SetCheck(shown ? 1 : 0);
}

// Creation -------------------------------------------------------------------------------

FitFrame* NewFitFrame(Velquo& client, const char* fileName) {
    auto* frame = new FitFrame(&client, fileName);
    if (!frame->CreateWithSize(kFitWidth, kFitHeight, client.Layers().CurrentLayer() - 1)) {
        delete frame;
        return nullptr;
    }
    client.Windows().ActivateWindow(frame);
    return frame;
}

void FitFrame::CmHelpActive() {
    ShowHelpOnId(this, kFitWindowHelp);
}
