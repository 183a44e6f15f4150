// The optics evaluation window: creation, settings, measurements taken into it,
// the recomputation of the model, the plot's slots and axis titles, the close
// query and the messages of the client.
#include "optics/window/trn_frame.h"

#include "datafiles/dialogs/file_info_dialog.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/one_line_name.h"
#include "datafiles/dialogs/recent_files.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "optics/display_quantities.h"
#include "optics/measurement_loader.h"
#include "optics/optic_layer.h"
#include "optics/optics_model.h"
#include "optics/optics_types.h"
#include "optics/window/trn_window.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/plot_styles.h"
#include "plotwin/curve_style_settings.h"
#include "shell/app/app_services.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/help_services.h"
#include "platform/qt/accel.h"
#include "platform/qt/app.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kOpticsWindowHelp = 7500; // the optics window's own help topic

// The request kind that EvNotification answers; it returns 0 for other kinds.
constexpr int32_t kNotifyPlot = 8;
// Stands in for a missing symbol size, both when styles are read and when a style of dots or
// crosses is chosen.
constexpr int32_t kSeriesCurveSymbolSize = 70;
// Colours of the six slots.
constexpr int32_t kSlotColours[6] = {1, 2, 3, 4, 6, 7};

} // namespace

// Ties messages and menu commands to their handlers. The range entries hand the command id to one
// shared handler, which works out the choice from its distance to the first id, so the ids in a
// range have to stay adjacent and in order. The commands paired with CeFullMenu stay disabled
// until ShowFullMenu(true) has run.
VQ_DEFINE_RESPONSE_TABLE(
    TrnFrame, DMDIChild, win::OnMessage<&TrnFrame::EvSaveSettings>(shell::WM_SAVESETTINGS),
    win::OnMessage<&TrnFrame::EvDropDataSets>(shell::WM_DROPDATASETS),
    win::OnMessage<&TrnFrame::EvNotification>(shell::WM_CLIENTREQUEST),
    win::OnMessage<&TrnFrame::EvDropFiles>(win::WM_DROPFILES),
    win::OnMessage<&TrnFrame::EvFileInfoRequest>(WM_FILEINFO_REQUEST),
    win::OnCommand<&TrnFrame::CmRecompute>(CM_TRN_RECOMPUTE),
    win::OnCommand<&TrnFrame::CmHelpActive>(shell::CM_HELPACTIVE),
    win::OnCommand<&TrnFrame::CmLoadMeasurement>(CM_TRN_LOADMEASUREMENT),
    win::OnCommand<&TrnFrame::CmLoadSecond>(CM_TRN_LOADSECOND),
    win::OnCommand<&TrnFrame::CmLoadEvaluation>(CM_TRN_LOADEVALUATION),
    win::OnCommand<&TrnFrame::CmSaveEvaluation>(CM_TRN_SAVEEVALUATION),
    win::OnCommandEnable<&TrnFrame::CeFullMenu>(CM_TRN_SAVEEVALUATION),
    win::OnCommand<&TrnFrame::CmSaveEvaluationAs>(CM_TRN_SAVEEVALUATIONAS),
    win::OnCommand<&TrnFrame::CmReferenceFromMeasurements>(CM_TRN_REFFROMMEASUREMENTS),
    win::OnCommandEnable<&TrnFrame::CeReferenceFromMeasurements>(CM_TRN_REFFROMMEASUREMENTS),
    win::OnCommand<&TrnFrame::CmReferenceFromModel>(CM_TRN_REFFROMMODEL),
    win::OnCommandEnable<&TrnFrame::CeSpectral>(CM_TRN_REFFROMMODEL),
    win::OnCommand<&TrnFrame::CmReferenceFromData>(CM_TRN_REFFROMDATA),
    win::OnCommandEnable<&TrnFrame::CeSpectral>(CM_TRN_REFFROMDATA),
    win::OnCommand<&TrnFrame::CmReferenceFromTransparent>(CM_TRN_REFFROMTRANSPARENT),
    win::OnCommandEnable<&TrnFrame::CeTransparentSpectrum>(CM_TRN_REFFROMTRANSPARENT),
    win::OnCommand<&TrnFrame::CmExportSubstrateReference>(CM_TRN_EXPORTSUBSTRATEREF),
    win::OnCommandEnable<&TrnFrame::CeSubstrateReference>(CM_TRN_EXPORTSUBSTRATEREF),
    win::OnCommand<&TrnFrame::CmCopyEvaluation>(CM_TRN_COPYEVALUATION),
    win::OnCommand<&TrnFrame::CmCopyData>(CM_TRN_COPYDATA),
    win::OnCommand<&TrnFrame::CmCopySimulation>(CM_TRN_COPYSIMULATION),
    win::OnCommand<&TrnFrame::CmPasteEvaluation>(CM_TRN_PASTEEVALUATION),
    win::OnCommand<&TrnFrame::CmSwapSeries>(CM_TRN_SWAPSERIES),
    win::OnCommandEnable<&TrnFrame::CeTwoSeries>(CM_TRN_SWAPSERIES),
    win::OnCommand<&TrnFrame::CmRenormalise>(CM_TRN_RENORMALISE),
    win::OnCommand<&TrnFrame::CmAnalyses>(CM_TRN_ANALYSES),
    win::OnCommandEnable<&TrnFrame::CeAnalyses>(CM_TRN_ANALYSES),
    win::OnCommand<&TrnFrame::CmSection>(CM_TRN_SECTION),
    win::OnCommandEnable<&TrnFrame::CeFullMenu>(CM_TRN_SECTION),
    win::OnCommand<&TrnFrame::CmModelDialog>(CM_TRN_MODELDIALOG),
    win::OnCommandEnable<&TrnFrame::CeModelDialog>(CM_TRN_MODELDIALOG),
    win::OnCommandRange<&TrnFrame::CmSelect>(CM_TRN_SELECT_FUNDAMENTAL, CM_TRN_SELECT_EPS1_EPS2),
    win::OnCommandEnableRange<&TrnFrame::CeSelect>(CM_TRN_SELECT_FUNDAMENTAL,
                                                   CM_TRN_SELECT_EPS1_EPS2),
    win::OnCommand<&TrnFrame::CmNothing>(CM_TRN_NOTHING),
    win::OnCommandRange<&TrnFrame::CmUnit>(CM_TRN_UNIT_EV, CM_TRN_UNIT_EV2),
    win::OnCommandEnableRange<&TrnFrame::CeSpectral>(CM_TRN_UNIT_EV, CM_TRN_UNIT_EV2),
    win::OnCommandRange<&TrnFrame::CmLanguage>(CM_TRN_LANGUAGE_GERMAN, CM_TRN_LANGUAGE_ENGLISH),
    win::OnCommandEnableRange<&TrnFrame::CeLanguage>(CM_TRN_LANGUAGE_GERMAN,
                                                     CM_TRN_LANGUAGE_ENGLISH),
    win::OnCommand<&TrnFrame::CmFitLimits>(CM_TRN_FITLIMITS),
    win::OnCommand<&TrnFrame::CmCommandLine>(CM_TRN_COMMANDLINE),
    win::OnCommand<&TrnFrame::CmPlotOptions>(CM_TRN_PLOTOPTIONS),
    win::OnCommand<&TrnFrame::CmCreatePlot>(CM_TRN_CREATEPLOT),
    win::OnCommandEnable<&TrnFrame::CeFullMenu>(CM_TRN_CREATEPLOT),
    win::OnCommand<&TrnFrame::CmExtendPlot>(CM_TRN_EXTENDPLOT),
    win::OnCommand<&TrnFrame::CmPlotObject>(CM_TRN_PLOTOBJECT),
    win::OnCommandEnable<&TrnFrame::CeFullMenu>(CM_TRN_EXTENDPLOT),
    win::OnCommand<&TrnFrame::CmFileInfo>(CM_TRN_FILEINFO),
    win::OnCommand<&TrnFrame::CmSubstrate>(CM_TRN_SUBSTRATE),
    win::OnCommand<&TrnFrame::CmRedefine>(CM_TRN_REDEFINE),
    win::OnCommand<&TrnFrame::CmExportData>(CM_TRN_EXPORTDATA),
    win::OnCommand<&TrnFrame::CmExportSimulation>(CM_TRN_EXPORTSIMULATION),
    win::OnCommand<&TrnFrame::CmImportDataSet>(CM_TRN_IMPORTDATASET),
    win::OnCommand<&TrnFrame::CmImportSecond>(CM_TRN_IMPORTSECOND),
    win::OnCommand<&TrnFrame::CmPasteSecond>(CM_TRN_PASTESECOND),
    win::OnCommand<&TrnFrame::CmDescription>(CM_TRN_DESCRIPTION),
    win::OnCommandEnable<&TrnFrame::CePasteSecond>(CM_TRN_PASTESECOND),
    win::OnCommandRange<&TrnFrame::CmSeriesMode>(CM_TRN_SERIES_ABSCISSA, CM_TRN_SERIES_SECOND),
    win::OnCommandEnable<&TrnFrame::CeSeriesAbscissa>(CM_TRN_SERIES_ABSCISSA),
    win::OnCommandEnable<&TrnFrame::CeSeriesFirst>(CM_TRN_SERIES_FIRST),
    win::OnCommandEnable<&TrnFrame::CeSeriesSecond>(CM_TRN_SERIES_SECOND));

// Takes its window id from the client's counter. The file name is only stored here; SetupWindow
// loads it once the view, the settings and the axis titles are in place.
TrnFrame::TrnFrame(Velquo* client, const char* fileToLoad)
    : DMDIChild(client, "", client->Windows().Counter(kCntOptics)) {
    if (fileToLoad) pendingFile = fileToLoad;
    Init();
}

// For a window whose id is already given. No file is pending, so SetupWindow loads nothing.
TrnFrame::TrnFrame(Velquo* client, int32_t windowId) : DMDIChild(client, "", windowId) {
    Init();
}

TrnFrame::~TrnFrame() {
    // Cut first, so that the linked signal cannot reach a frame that is being taken down.
    QObject::disconnect(activationLink);
    // The plot's curves refer to the evaluation's arrays: the plot goes first.
    delete plotWindow;
}

// Sets up the state both constructors share, before the window itself is created. The plot window
// and the display have to exist before BindSlots and the display fields below use them.
void TrnFrame::Init() {
    // The number is the id less the base: an id of kTrnIdBase + 3 gives "Optik-Auswertung 3".
    // UpdateWindowCaption builds the same text for a window without captions.
    char title[48];
    std::snprintf(title, sizeof title, "Optik-Auswertung %d", int(WindowId() - kTrnIdBase));
    plotWindow = new TrnWindow(this, title);
    display = std::make_unique<OpticsDisplay>();
    // These two curves carry styles: ReadSettings fills them and copies them to the data slots,
    // and SaveSettings writes them back.
    for (auto& c : seriesCurves)
        c.reset(Curve::ConstructEmpty(kDiagram2D));
    settings = TrnSettings{};
    ShowFullMenu(false);
    SetIcon(kTrnIcon);
    language = 0;
    eval.layers.Clear();
    // The list has just been emptied, so no index can be current.
    eval.layers.SetCurrent(-1);
    eval.ambient[1] = 1.0;
    eval.fixedWavenumber = 2.5;
    eval.angle = 0.0;
    eval.integrationStep = 12.0;
    textImport = std::make_unique<SpectrumImportSettings>(SpectrumImportSettings::Measurement());
    pdsImport = std::make_unique<PdsImportSettings>();
    display->seriesMode = kSeriesBoth;
    display->unit = settings.unit;
    differenceShown = false;
    runState = kRunIdle;
    Attr().text = title;
    // Binds the still empty arrays now; later computations fill the same arrays, so the slots need
    // no new binding.
    BindSlots();
    // Static because the binding keeps the pointer after Init returns. The names run set by set,
    // three columns each: DX, DY, DY2 belong to eval.derived and MX, MY, MY2 to eval.data, so
    // their order must follow bindingSets.
    static const char* const kBindingNames[6] = {"DX", "DY", "DY2", "MX", "MY", "MY2"};
    bindingSets[0] = &eval.derived;
    bindingSets[1] = &eval.data;
    binding.window = this;
    binding.sets = bindingSets;
    binding.count = 2;
    binding.columns = 3;
    binding.names = kBindingNames;
}

// Offers the window's arrays to the client's command line, or withdraws them with a null text. It
// succeeds only if the client reports the request as done and also sets Value to 1.
bool TrnFrame::BindCommandLine(bool bind) {
    std::string caption;
    // The string is declared outside the branch because the request holds its bare character
    // pointer until Send returns.
    if (bind) caption = "Messung (MX,MY,MY2), Daten (DX,DY,DY2) - " + GetWindowText();
    ClientRequest request;
    request.Text = bind ? caption.c_str() : nullptr;
    // The address of a member, not of a copy: it is valid only while the frame lives, which is why
    // CanClose withdraws the binding.
    request.ArgA = reinterpret_cast<intptr_t>(&binding);
    if (!Client()) return false;
    // Send and not Post, since request and caption are locals that end with this function.
    return Client()->Send(shell::WM_CLIENTREQUEST, kCrCommandText,
                          reinterpret_cast<win::LPARAM>(&request)) == shell::kRequestDone &&
           request.Value == 1;
}

// Gives the six slots their arrays: first series data, model and difference, then the same three
// for the second series. All share the abscissa eval.derived.X, so a curve whose count differs
// from it must not be shown; RequestModel sees to that.
void TrnFrame::BindSlots() {
    Arry* ys[6] = {&eval.derived.Y, &eval.model[0], &eval.difference[0],
                   &eval.derived.Z, &eval.model[1], &eval.difference[1]};
    // Slots from kTrnSlotData2 upwards go to the second axis group, so the second series can have
    // its own ordinate. The test relies on the second series' slots having the higher numbers.
    for (int32_t slot = 0; slot < 6; ++slot)
        if (Curve* c = plotWindow->SetSlotData(slot, &eval.derived.X, ys[slot], kSlotColours[slot]))
            if (slot >= kTrnSlotData2) c->axisGroupMask = 2;
}

// The order matters: settings are read before the axis titles, which need the language, and a
// pending file is loaded last, into a finished window.
void TrnFrame::SetupWindow() {
    DMDIChild::SetupWindow();
    if (plotWindow && FillViewArea(*plotWindow)) SetView(plotWindow);
    ReadSettings();
    DragAcceptFiles(true);
    BindKindRecentLists(this, KindIndex());
    UpdateAxisTitles(3);
    // The name is moved to a local and the member cleared before the load, so that running this
    // again does not load the file twice.
    if (!pendingFile.empty()) {
        const std::string file = pendingFile;
        pendingFile.clear();
        LoadFile(file.c_str(), 0);
    }
}

// Looks up key presses in the accelerator table of the current menu, so the valid keys change with
// ShowFullMenu. A key without a command goes on to the base class; one with a command ends here.
bool TrnFrame::PreProcessMsg(win::MSG& msg) {
    if (msg.message == win::WM_KEYDOWN || msg.message == win::WM_SYSKEYDOWN)
        if (const win::AccelTable* keys = win::FindAccelTable(menuId))
            if (const int command = keys->Lookup(msg)) {
                // From the plot, as the menu's commands go: copy and cut are
                // the plot's.
                win::Window* start = this;
                // Before the plot has been created, the command starts at the frame itself.
                if (plotWindow && plotWindow->IsCreated()) start = plotWindow;
                win::Window::RouteCommand(start, win::UINT(command));
                return true;
            }
    return DMDIChild::PreProcessMsg(msg);
}

// Settings ------------------------------------------------------------------------------

void TrnFrame::ReadSettings() {
    const ProfileKey key(SettingsRoot(), kTrnSection, true);
    // Stored numbers other than 0 become 1, so language can serve directly as a choice between
    // German (0) and English (1).
    language = key.ReadInt("Language", 0) != 0 ? 1 : 0;
    display->language = int16_t(language);
    layersTopDown = key.ReadInt("LayersTopDown", 1) != 0;
    // The two flags run opposite ways: layers listed top down are not numbered from the substrate.
    eval.layers.SetNumberingFromSubstrate(!layersTopDown);
    for (int i = 0; i < 2; ++i)
        ReadCurveStyle(key, i, *seriesCurves[i], {i + 1, 0, i == 0 ? -4444 : 4444, 33},
                       kSeriesCurveSymbolSize);
    // The data slots draw in the series' styles: a style of dots or crosses has
    // no line, so its symbol must come along or the curve draws nothing.
    for (int32_t slot : {kTrnSlotData1, kTrnSlotData2})
        if (Curve* c = plotWindow->CurveOfSlot(slot)) {
            // Only the style fields are copied. The slot keeps its own arrays and the axis group
            // it got in BindSlots.
            const Curve& style = *seriesCurves[slot == kTrnSlotData1 ? 0 : 1];
            c->colorIndex = style.colorIndex;
            c->patternCode = style.patternCode;
            c->patternDensity = style.patternDensity;
            c->interpolation = style.interpolation;
            c->symbolType = style.symbolType;
            c->symbolSize = style.symbolSize;
        }
}

// Style 0 is a line without symbols, 1 dots, 2 crosses.
void TrnFrame::SetDataSlotStyle(int32_t style) {
    // Dots are small filled circles, crosses the "+" symbol; both without a line.
    constexpr int16_t kDotSymbol = 12, kCrossSymbol = 11;
    auto apply = [style](Curve& c) {
        c.symbolType = style == 1 ? kDotSymbol : style == 2 ? kCrossSymbol : 0;
        // A size of 0 or less would leave the chosen symbol invisible; a positive size already set
        // is kept.
        if (c.symbolSize <= 0) c.symbolSize = kSeriesCurveSymbolSize;
        // A line that is already visible keeps its density; only a hidden one is set to 1. So
        // going from dots (density 0) to a line gives density 1, while a visible pattern survives
        // a repeated choice of the line.
        if (style == 0) {
            if (!IsLineShown(c.patternDensity)) c.patternDensity = 1;
        } else {
            c.patternDensity = 0;
        }
    };
    apply(*seriesCurves[0]);
    for (int32_t slot : {kTrnSlotData1, kTrnSlotData2})
        if (Curve* c = plotWindow->CurveOfSlot(slot)) apply(*c);
    // The plot keeps its data curves as a picture; their new style is seen
    // only when that picture is drawn again.
    plotWindow->Redraw(true);
}

// Each result is combined with ok on the right, so a failed write does not keep the later ones
// from being tried; the return value still reports the failure.
bool TrnFrame::SaveSettings() {
    ProfileKey key(SettingsRoot(), kTrnSection, true);
    bool ok = key.WriteInt("Language", language);
    ok = key.WriteInt("LayersTopDown", layersTopDown ? 1 : 0) && ok;
    for (int i = 0; i < 2; ++i)
        ok = WriteCurveStyle(key, i, *seriesCurves[i]) && ok;
    return ok;
}

win::LRESULT TrnFrame::EvSaveSettings(win::WPARAM, win::LPARAM) {
    return SaveSettings() ? 1 : 0;
}

// Returns whether the caller may go on. An unmodified window passes without a question, No passes
// without saving, Cancel stops, and Yes passes only if the save succeeds.
bool TrnFrame::QuerySave(const char* question) {
    if (!(State() & kWinModified)) return true;
    const int answer = TitledMessageBox(this, question, GetWindowText().c_str(),
                                        win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    if (answer == win::IDCANCEL) return false;
    // A save that fails or is cancelled stops what was to follow.
    return answer != win::IDYES || SaveEvaluationQuery(false);
}

bool TrnFrame::AskSaveBeforeLoad(int32_t mode) {
    // Mode 1 with fewer than two series present goes ahead without a question, even if the
    // evaluation is modified.
    if (mode == 1 && eval.SeriesCount() < 2) return true;
    return QuerySave(kTrnLoadQuestion);
}

// The question comes first because the steps after it are not taken back: settings are written,
// the command line loses the arrays and the frame is marked as closing. A recorded window is not
// asked about.
bool TrnFrame::CanClose() {
    if (!(State() & kWinRecorded) && !QuerySave(kTrnCloseQuestion)) return false;
    SaveSettings();
    BindCommandLine(false);
    // Recompute may be further up the call stack, since it processes events while it runs. This
    // flag makes ContinueIteration return false and lets Recompute leave without touching the
    // plot.
    closing = true;
    if (runState != kRunIdle) runState = kRunRestart;
    return DMDIChild::CanClose();
}

// Menus and captions --------------------------------------------------------------------

void TrnFrame::ShowFullMenu(bool full) {
    // Menu and accelerators share this id, and PreProcessMsg looks it up for each key press, so
    // the two change together.
    menuId = full ? kTrnMenuFull : kTrnMenuShort;
    // The full menu's display and diagram pop-ups take the container group.
    SetMenuDescr(win::MenuDescr::Load(menuId, full ? std::array<int, 6>{1, 1, 2, 0, 0, 0}
                                                   : std::array<int, 6>{1, 1, 0, 0, 0, 0}));
    SetAccelTable(menuId);
}

void TrnFrame::SetCaption(int32_t series, const char* text) {
    // The mask keeps the index inside the two captions: 0 and 1 stay, 2 would become 0. A null
    // text clears the caption.
    measurement.caption[series & 1] = OneLineName(text ? text : "");
    UpdateWindowCaption();
}

// The dialog edits copies of the two captions, so Cancel leaves the evaluation and its modified
// state as they were.
bool TrnFrame::EditDescription() {
    char names[2][kCommentLineWidth] = {};
    // Captions longer than the dialog's line are cut to kCommentLineWidth - 1 characters, leaving
    // room for the terminating null.
    for (int32_t s = 0; s < 2; ++s)
        std::snprintf(names[s], kCommentLineWidth, "%s", measurement.caption[s].c_str());
    const std::string caption = "Kommentar zu " + GetWindowText();
    CmntDialog dialog(this, 2, names, nullptr, caption.c_str());
    if (dialog.Execute() != win::IDOK) return false;
    measurement.caption[0] = names[0];
    measurement.caption[1] = names[1];
    UpdateWindowCaption();
    ModifiedState(1);
    return true;
}

// Captions "A" and "B" give "A + B"; with both empty the numbered title returns.
void TrnFrame::UpdateWindowCaption() {
    std::string caption = measurement.caption[0];
    if (!measurement.caption[1].empty()) caption += " + " + measurement.caption[1];
    if (caption.empty()) {
        char title[48];
        std::snprintf(title, sizeof title, "Optik-Auswertung %d", int(WindowId() - kTrnIdBase));
        caption = title;
    }
    SetWindowText(caption.c_str());
}

void TrnFrame::SetLanguage(int32_t value) {
    language = value != 0 ? 1 : 0;
    // The display holds its own copy of the language, so both are set together.
    display->language = int16_t(language);
    UpdateAxisTitles(3);
    plotWindow->Redraw(true);
}

// Bit 1 of flags renews the abscissa title, bit 2 the ordinate titles, 3 both. When one series
// serves as the abscissa, the abscissa title is renewed whatever the flags say.
void TrnFrame::UpdateAxisTitles(int32_t flags) {
    Diagram& d = plotWindow->Dgm();
    if (flags & 1 || display->seriesMode == kSeriesAsAbscissa) {
        const char* title = AbscissaTitle(display->unit, language);
        // The first character of the title is left out. The test for an empty title must come
        // before that, or the pointer would pass the end of the string.
        if (Axis* x = AxesOf(d).AxisAt(kAxisX, 0); x && title && *title) x->SetTitle(title + 1);
    }
    if (flags & 2) {
        // The first axis shows the second series only when that series is shown alone.
        const int32_t first = display->seriesMode == kSeriesSecond ? 1 : 0;
        const bool any = eval.SeriesCount() > 0;
        // Without a measurement there is no quantity to ask for, so the label stays null and the
        // axis gets a blank below.
        const char* label1 =
            any ? (language ? AxisLabelOf(QuantityOf(eval, display->selector, first)).english
                            : AxisLabelOf(QuantityOf(eval, display->selector, first)).german)
                : nullptr;
        plotWindow->SetYAxisTitle(0, label1 ? label1 : " ");
        const char* label2 = nullptr;
        // The second axis gets a title only if both series are shown and present, and only if it
        // differs from the first, so the same label does not appear twice.
        if (display->seriesMode == kSeriesBoth && eval.SeriesCount() >= 2) {
            const OpticsAxisLabel& l = AxisLabelOf(QuantityOf(eval, display->selector, 1));
            label2 = language ? l.english : l.german;
            if (label1 && std::strcmp(label1, label2) == 0) label2 = nullptr;
        }
        plotWindow->SetYAxisTitle(1, label2 ? label2 : "");
    }
    plotWindow->SetFlag(2, false);
}

// Measurements --------------------------------------------------------------------------

bool TrnFrame::ShowTakenMeasurement(bool replaced, bool stored) {
    if (replaced)
        display->seriesMode =
            stored && settings.seriesMode != 0 ? int16_t(settings.seriesMode & 0xFF) : kSeriesBoth;
    display->simulationShown = false;
    ShowFullMenu(true);
    UpdateWindowCaption();
    plotWindow->SetDrawingStopped(false);
    SetAbscissaUnit(eval, *display, *this, stored ? settings.unit : display->unit);
    const int32_t selector = stored ? settings.selector : 0;
    // If the wanted selector is refused, the one the display holds is tried; the second call is
    // skipped when the first succeeds.
    const bool shown = SelectDisplay(eval, *display, *this, selector) ||
                       SelectDisplay(eval, *display, *this, display->selector);
    // Follows the selection because it tests whether the derived arrays have been filled.
    ShowDataSlots(display->dataCurvesShown);
    FitPlotLimits(false);
    UpdateAxisTitles(3);
    plotWindow->Redraw(true);
    return shown;
}

// Applies a new section of the measurement. An empty section or a step of 0 is ignored, as is a
// call without a measurement.
void TrnFrame::SectionChanged(const MeasurementSection& section) {
    if (eval.SeriesCount() == 0 || section.count == 0 || section.step == 0) return;
    ApplySection(eval, measurement, section);
    // stateBits holds two marks: the low byte (0xff) concerns the derived data, the high byte
    // (0xff00) the model. Recompute clears each when it has dealt with that part, so setting
    // 0x8000 asks for a new model.
    display->stateBits |= 0x8000;
    // Unit first, then the shown series; the ordinates are computed only if the unit could be
    // applied.
    if (ReapplyUnit(eval, *display, *this)) ComputeShownSeries(eval, *display, *this);
    ModifiedState(1);
    RequestModel(true);
}

void TrnFrame::SwapSeries() {
    // The :: is needed because the member's name hides the free function. If that reports no swap,
    // captions and model stay untouched.
    if (!::SwapSeries(eval, measurement)) return;
    UpdateWindowCaption();
    UpdateAxisTitles(2);
    RequestModel(true);
}

void TrnFrame::Renormalise() {
    // Only a positive result counts as a change; otherwise the window is not marked as modified
    // and nothing is computed.
    if (::Renormalise(eval, measurement, *this) > 0) {
        ComputeShownSeries(eval, *display, *this);
        ModifiedState(1);
        RequestModel(true);
    }
}

// For changes to the model's parameters: only the model is marked as out of date, the derived data
// stay valid.
void TrnFrame::ParametersChanged() {
    display->stateBits |= 0x8000;
    ModifiedState(1);
    RequestModel(true);
}

win::LRESULT TrnFrame::EvNotification(win::WPARAM kind, win::LPARAM value) {
    // Plot notifications only. The value 1 stands for eval.data, the set bound as MX, MY and MY2
    // in Init.
    if (int32_t(kind) != kNotifyPlot) return 0;
    // 1: the measurement changed (the second bound set); otherwise only the
    // shown data did.
    if (value != 1) {
        plotWindow->Redraw(false);
        return 1;
    }
    ModifiedState(1);
    // Abscissa and ordinates are derived anew from the changed measurement before the model is
    // requested, in the order SectionChanged uses.
    ReapplyUnit(eval, *display, *this);
    ComputeShownSeries(eval, *display, *this);
    RequestModel(true);
    return 1;
}

// Recomputation -------------------------------------------------------------------------

void TrnFrame::RequestModel(bool invalidate) {
    if (invalidate) plotWindow->InvalidateData();
    // Model and difference curves of another section do not fit the abscissa any
    // more; they stay hidden until the model is computed again.
    const int32_t points = eval.derived.X.NumDims() > 0 ? eval.derived.X.Count() : 0;
    // After a cut from 500 to 300 points the model still has 500 values and would be drawn against
    // 300 abscissa values, so its slot is hidden. Arrays never filled have no dimensions and are
    // passed over.
    const std::pair<int32_t, const Arry*> computed[4] = {{kTrnSlotModel1, &eval.model[0]},
                                                         {kTrnSlotDiff1, &eval.difference[0]},
                                                         {kTrnSlotModel2, &eval.model[1]},
                                                         {kTrnSlotDiff2, &eval.difference[1]}};
    for (const auto& [slot, values] : computed)
        if (values->NumDims() > 0 && values->Count() != points)
            plotWindow->SetCurveSlot(slot, false);
    UpdateDataCurveVisibility(*display);
    display->stateBits |= 0x8000;
    Post(win::WM_COMMAND, CM_TRN_RECOMPUTE, 0);
}

// Brings derived data, model and plot up to date. Each pass computes the data if needed, lets
// waiting events in, then computes the model. A request that arrives meanwhile only sets
// kRunRestart, which ContinueIteration reports to the iteration, and the loop runs again. Only one
// run is active at a time.
void TrnFrame::Recompute() {
    // Without a model there is nothing to compute; the data curves are just drawn.
    if (eval.modelMask == 0) {
        plotWindow->Redraw(false);
        return;
    }
    // Reached when event processing inside a running call delivers another recompute command. The
    // outer call does the work, so this one only leaves a note for it.
    if (runState != kRunIdle) {
        runState = kRunRestart;
        return;
    }
    bool failed = false;
    do {
        runState = kRunRunning;
        plotWindow->SetDrawingStopped(false);
        try {
            // The derived data are needed for the difference curves, or when they are themselves
            // displayed instead of the simulation.
            if ((differenceShown || (display->computable && !display->simulationShown)) &&
                !DataCurrent(eval, *display)) {
                // Here a result other than 0 is the failure, whereas Model below reports failure
                // with 0. The low mark stays set, so the next run tries again.
                if (ComputeShownSeries(eval, *display, *this) != 0) {
                    display->stateBits |= 0x80;
                    failed = true;
                    break;
                }
                display->stateBits &= ~0xff;
            }
            // Lets in a close or a newer change before the costly model step begins.
            QCoreApplication::processEvents();
            if (closing) break;
            if (runState == kRunRestart) {
                // The next pass starts from the derived data again.
                display->stateBits |= 0x80;
                // In a do loop, continue jumps to the condition at the end; runState is still
                // kRunRestart there, so the next pass starts.
                continue;
            }
            if (!ModelCurrent(eval, *display)) {
                // Cleared before the model runs, not after: a change let in during the iteration
                // sets 0x8000 again, and clearing afterwards would lose it.
                display->stateBits &= ~0xff00;
                ++computations;
                // The last argument asks for difference curves only if they are shown and the data
                // they are taken against are current.
                if (Model(eval, *this, display->selector,
                          differenceShown && DataCurrent(eval, *display)) == 0) {
                    display->stateBits |= 0x8000;
                    failed = true;
                }
            }
        } catch (const AnyError& error) {
            // An error ends the loop even if a restart was asked for; the plot then falls back to
            // the data curves.
            ErrorBox("", error.What());
            failed = true;
            break;
        }
    } while (runState == kRunRestart && !closing);
    // Reset on all ways out of the loop; otherwise later requests would see a run in progress and
    // never compute.
    runState = kRunIdle;
    if (closing) return;
    // After a failure only the data remain visible, so old model curves are not taken for the
    // result.
    if (failed) {
        ShowDataSlots(display->computable && !display->simulationShown);
        display->plotCurrent = false;
    } else {
        ShowModelSlots();
        display->plotCurrent = true;
        SendStatusRecord();
    }
    plotWindow->Redraw(false);
}

// Reports the state after a successful computation. FillSettings runs first because the record is
// read from settings, not from the display.
void TrnFrame::SendStatusRecord() {
    FillSettings();
    // The receiver gets a bare pointer, so meaning lies in position alone: entry 1 is the window
    // id, entries 6 to 15 are settings from selector to ambient2. Inserting a value would shift
    // all that follow.
    const double record[16] = {5.0,
                               double(WindowId()),
                               129.0,
                               0.0,
                               11.0,
                               0.0,
                               double(settings.selector),
                               double(settings.category),
                               double(settings.dataType1),
                               double(settings.dataType2),
                               double(settings.unit),
                               double(settings.resampling),
                               double(settings.angle),
                               double(settings.fixedWavenumber),
                               settings.ambient1,
                               double(settings.ambient2)};
    if (Client())
        Client()->Send(shell::WM_CLIENTREQUEST, kCrToolEvent,
                       reinterpret_cast<win::LPARAM>(record));
}

// Shows or hides the data curves and hides the four model and difference slots in either case. The
// choice is remembered in dataCurvesShown, which ShowModelSlots obeys later.
void TrnFrame::ShowDataSlots(bool show) {
    const bool two = eval.SeriesCount() >= 2;
    const int32_t mode = display->seriesMode;
    // The mode is read as bits: 1 stands for the first series, 2 for the second. Mode 3 passes
    // both tests, but with only one series present the second stays hidden.
    const bool first = mode & 1 || mode == kSeriesAsAbscissa;
    const bool second = two && (mode & 2);
    plotWindow->SetCurveSlot(kTrnSlotData1, show && first && eval.derived.Y.NumDims() > 0);
    plotWindow->SetCurveSlot(kTrnSlotData2, show && second && eval.derived.Z.NumDims() > 0);
    for (int32_t slot : {kTrnSlotModel1, kTrnSlotDiff1, kTrnSlotModel2, kTrnSlotDiff2})
        plotWindow->SetCurveSlot(slot, false);
    plotWindow->InvalidateData();
    display->dataCurvesShown = show;
}

// Shows the result of a successful run. Model curves depend on the series mode and on filled
// arrays, difference curves also on their switch, and data curves on the last call of
// ShowDataSlots.
void TrnFrame::ShowModelSlots() {
    const bool two = eval.SeriesCount() >= 2;
    const int32_t mode = display->seriesMode;
    const bool first = mode & 1 || mode == kSeriesAsAbscissa;
    const bool second = two && (mode & 2);
    const bool data = display->dataCurvesShown && display->computable && !display->simulationShown;
    plotWindow->SetCurveSlot(kTrnSlotData1, data && first && eval.derived.Y.NumDims() > 0);
    plotWindow->SetCurveSlot(kTrnSlotData2, data && second && eval.derived.Z.NumDims() > 0);
    plotWindow->SetCurveSlot(kTrnSlotModel1, first && eval.model[0].NumDims() > 0);
    plotWindow->SetCurveSlot(kTrnSlotModel2, second && eval.model[1].NumDims() > 0);
    plotWindow->SetCurveSlot(kTrnSlotDiff1,
                             differenceShown && first && eval.difference[0].NumDims() > 0);
    plotWindow->SetCurveSlot(kTrnSlotDiff2,
                             differenceShown && second && eval.difference[1].NumDims() > 0);
    FitPlotLimits(false);
}

// Switching on needs a new model run, because Recompute asks for the differences only while they
// are shown. Switching off just hides the curves.
void TrnFrame::ToggleDifferenceCurves() {
    differenceShown = !differenceShown;
    if (differenceShown) {
        display->plotCurrent = false;
        display->stateBits |= 0x8000;
        RequestModel(true);
        return;
    }
    plotWindow->SetCurveSlot(kTrnSlotDiff1, false);
    plotWindow->SetCurveSlot(kTrnSlotDiff2, false);
    FitPlotLimits(false);
    plotWindow->Redraw(true);
}

void TrnFrame::ToggleLayerSimulation() {
    const bool wasOn = display->simulationShown;
    display->simulationShown = !wasOn;
    if (wasOn && !display->computable) {
        Warning("Achtung:", "Für den gewählten Datentyp können keine Werte aus den Messdaten "
                            "berechnet werden!\nDie Simulationskurve zeigt die Modellwerte für "
                            "die aktuelle Schicht");
        return;
    }
    // Leaving the simulation marks the derived data as out of date, so Recompute derives them
    // again before it computes the model.
    if (wasOn) {
        display->plotCurrent = false;
        display->stateBits |= 0x80;
    }
    RequestModel(true);
}

// Leaves the model marked as out of date, so that a later run computes it again.
void TrnFrame::ModelFailed() {
    ShowDataSlots(display->computable && !display->simulationShown);
    display->stateBits |= 0x8000;
}

// Limits fixed in the plot are respected unless force is set. Only the forced call redraws; the
// other callers here redraw themselves afterwards.
void TrnFrame::FitPlotLimits(bool force) {
    if (!force && plotWindow->LimitsFixed()) return;
    plotWindow->FitLimits();
    if (force) plotWindow->Redraw(true);
}

void TrnFrame::CmUnit(win::UINT id) {
    // Indexed by the distance from the first unit command, so the order must match the command
    // ids: CM_TRN_UNIT_EV + 2 gives index 2, kUnitNm.
    static constexpr int16_t kUnits[] = {kUnitEv,         kUnitWavenumber, kUnitNm,
                                         kUnitMicrometre, kUnitAngstrom,   kUnitEv2};
    if (SetAbscissaUnit(eval, *display, *this, kUnits[id - CM_TRN_UNIT_EV])) {
        UpdateAxisTitles(1);
        RequestModel(true);
    }
}

void TrnFrame::CeFullMenu(win::CommandEnabler& ce) {
    ce.Enable(HasFullMenu());
}
void TrnFrame::CeTwoSeries(win::CommandEnabler& ce) {
    ce.Enable(eval.SeriesCount() >= 2);
}
void TrnFrame::CeSpectral(win::CommandEnabler& ce) {
    ce.Enable(eval.kind == kMeasureSpectral);
}
void TrnFrame::CeLanguage(win::CommandEnabler& ce) {
    // The offset from the German command is 0 or 1, the same values language takes, so exactly the
    // active entry is checked.
    ce.SetCheck(int32_t(ce.id) - CM_TRN_LANGUAGE_GERMAN == language ? 1 : 0);
}

// OpticsHost ----------------------------------------------------------------------------

void TrnFrame::ErrorBox(const char* caption, const char* text) {
    // An empty message opens no box. An empty caption, as Recompute passes, selects the box
    // without a title of its own.
    if (!text || !*text) return;
    if (caption && *caption)
        ErrorBoxTitled(this, text, caption);
    else
        ::ErrorBox(this, text);
}

void TrnFrame::Note(const char* title, const char* text) {
    TitledMessageBox(this, text, title, win::MB_OK | win::MB_ICONINFORMATION);
}

void TrnFrame::Warning(const char* title, const char* text) {
    TitledMessageBox(this, text, title, win::MB_OK | win::MB_ICONWARNING);
}

bool TrnFrame::AskYesNo(const char* title, const char* text) {
    // Any answer other than Yes counts as no.
    return TitledMessageBox(this, text, title, win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
}

bool TrnFrame::AskNumber(const char* title, const char* prompt, double& value, double low,
                         double high) {
    // The dialog works on a copy, so value changes only when OK is pressed.
    double v = value;
    DblInputDialog dialog(this, title, prompt, &v, &low, &high, kOpticsWindowHelp);
    if (dialog.Execute() != win::IDOK) return false;
    value = v;
    return true;
}

void TrnFrame::StatusText(const char* text) {
    SetStatusText(text ? text : "");
}

// Asked between the steps of a model iteration. Processing events keeps the window responsive and
// is what lets a close or a new recompute command arrive; either one makes this return false.
bool TrnFrame::ContinueIteration() {
    QCoreApplication::processEvents();
    return !closing && runState != kRunRestart;
}

void TrnFrame::PlotDataChanged() {
    plotWindow->InvalidateData();
}

void TrnFrame::Redraw() {
    plotWindow->Redraw(false);
}

// Creation ------------------------------------------------------------------------------

TrnFrame* NewTrnFrame(Velquo& client, const char* fileName) {
    auto* frame = new TrnFrame(&client, fileName);
    // The layer argument is one less than the client's current layer: layer 1 is passed as 0.
    if (!frame->CreateWithSize(kTrnWidth, kTrnHeight, client.Layers().CurrentLayer() - 1)) {
        delete frame;
        return nullptr;
    }
    client.Windows().ActivateWindow(frame);
    return frame;
}

void TrnFrame::CmHelpActive() {
    ShowHelpOnId(this, kOpticsWindowHelp);
}
