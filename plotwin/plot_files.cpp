// Plot files: a plot window's plot saved to and loaded from *.dgm containers,
// restored from projects and inserted from the clipboard, the question whether
// unsaved plot data are saved first, the description, and loading elements of any
// file (plot settings, diagrams) into the current plot.
#include "plotwin/plot_files.h"

#include "datafiles/dialogs/recent_files.h"

#include "core/strings/text_helpers.h"
#include "datafiles/dialogs/datafiles_resources.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/dialogs/import_files.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/dropped_files.h"
#include "datafiles/unknown_file.h"
#include "datafiles/xdf_container.h"
#include "core/arrays/arry.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_clipboard.h"
#include "plot/model/plot_records.h"
#include "plotwin/plot_window.h"
#include "platform/qt/app.h"
#include "uikit/controls/index_list.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/settings/profile_key.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

const char* const kPlotFileFilter = "Plot-Dateien (*.dgm)|*.dgm|Alle Dateien (*.*)|*.*|";
const char* const kLoadPlotTitle = "Plot-Datei laden (*.dgm)";
const char* const kSavePlotTitle = "Plot speichern (*.dgm)";
const char* const kLoadQuestion = "Plot-Datei laden: sollen die Plotdaten zuvor gesichert werden?";
const char* const kInsertQuestion = "Plot einfügen: sollen die Plotdaten zuvor gesichert werden?";
const char* const kCloseQuestion =
    "Plotfenster schließen: sollen die Plotdaten zuvor gesichert werden?";
const char* const kNewPlotQuestion = "Neuer Plot: sollen die Plotdaten zuvor gesichert werden?";
const char* const kNoDiagramsText = "Die Datei enthält keine Diagramme!";
const char* const kNoPlotSettingsText = "Die Datei enthält keine Plot-Einstellungen!";
const int32_t kPlotLoadableTypes[] = {21, 15, 16, 20, 27, 29, 14, 13, 0};

namespace {

constexpr const char* kExportObjectText =
    "Plots können als Objekte in fremde Dokumente eingebunden werden. Spezielles Exportieren ist "
    "dazu nicht\nnotwendig, es genügt, einen Plot in die Zwischenablage zu kopieren (mit "
    "'Bearbeiten | Alles kopieren')\noder mit der Funktion 'Datei | Plot speichern' als '.dgm' "
    "Datei zu speichern.\n\nDas Einbinden unter einer anderen Applikation erfolgt dann durch eine "
    "Menü-Funktion der Art\n'Einfügen | Objekt | Velquo-Diagramm'. (Weitere Informationen dazu "
    "können mit <Hilfe> abgerufen werden.)\n\nSoll dieser Plot jetzt in eine Datei geschrieben "
    "werden?\n";
constexpr int32_t kExportObjectHelp = 4320;
// Save dialog with its question about an existing file, opened at once.
constexpr uint32_t kSavePlotFlags = 67;

// The plot file selector with the plot files' filter and the window's file name.
void PreparePlotSelector(FileDialogData& selector, PlotWindow& window) {
    // Shared by saving and loading. The window's file name is preset only when there is one, so a
    // new plot starts with no name in the selector.
    selector.SetParent(&window);
    selector.SetFileType(kFileTypeXdf);
    selector.SetFilter(kPlotFileFilter);
    selector.SetDefaultExtension("dgm");
    if (!window.plotFileName.empty()) selector.SetName(window.plotFileName.c_str(), 0);
}

// Opens the container named by the override name (or asked for in the open
// dialog) read-only; errors are shown by the selector.
bool OpenPlotContainer(FileDialogData& selector, const char* name, xdfile& file) {
    // With a name the selector takes it as an override; without one the user is asked. False
    // covers both cancelling and a file that could not be opened.
    if (name && *name) selector.SetOverrideName(name);
    if (!selector.Select(kSelectOpenDialog, kLoadPlotTitle)) return false;
    return selector.OpenDataFile(file);
}

} // namespace

// Choices --------------------------------------------------------------------------

void PlotLoadChoices::Init(PlotWindow* owner, int16_t newContent, uint16_t newParts) {
    window = owner;
    content = newContent;
    parts = newParts;
    // Both targets count from 1, and 0 means none: a target diagram of 0 leads to a new diagram, a
    // target curve of 0 to an added curve.
    targetCurve = 0;
    targetDiagram = 0;
    applyToFollowing = 0;
    multiFileState = kOneFile;
    cancelled = 0;
}

bool PlotLoadChoices::ContentAvailable(int16_t which) const {
    switch (which) {
    case kLoadWholePlot:
    case kLoadPlotSettings:
        // The whole plot and its settings both come from a plot record, so one bit decides for
        // both.
        return (fileContent & kOffersPlot) != 0;
    case kLoadDiagrams:
        return (fileContent & kOffersDiagrams) != 0;
    case kLoadParts:
        // Parts can be chosen for anything that offers at least data, which includes files that
        // are not containers.
        return fileContent != 0;
    default:
        return false;
    }
}

uint16_t PlotLoadChoices::AvailableParts() const {
    uint16_t out = 0;
    // Each kind of content opens its own parts: a file with only axes offers loading and replacing
    // axes, but not curves or plain data.
    if (fileContent & kOffersAxes) out |= kPartAxes | kPartReplaceAxes;
    if (fileContent & kOffersDiagrams) out |= kPartLayout;
    if (fileContent & kOffersCurves) out |= kPartCurves | kPartDataOnly;
    if (fileContent & kOffersTemplates) out |= kPartTemplate;
    // Reached when no other part is available; the file may still hold data that can become a
    // curve.
    if (!out) out = kPartDataOnly;
    return out;
}

bool PlotLoadChoices::CanSkipDialog() const {
    // A dialog can be skipped only within a series of files. A single file, and a series whose
    // dialog has not been answered yet, do not pass this test.
    if (multiFileState != kFilesAfterDialog && multiFileState != kLastOfFiles) return false;
    // The earlier answer is reused only if the user asked for that and this file offers the chosen
    // content too.
    if (!applyToFollowing || !ContentAvailable(content)) return false;
    if (content == kLoadDiagrams) return true;
    // No chosen part may be missing: with axes and curves chosen, a file with curves alone leaves
    // the axes bit over, and the dialog opens again. A whole plot or plot settings also end here
    // with false, so they get the dialog for each file.
    return content == kLoadParts && (parts & ~AvailableParts()) == 0;
}

int16_t XdfFileContent(const xdfile& file) {
    // The data bit is set from the start, so even a container without any of the kinds below
    // offers something to load.
    int16_t out = kOffersData;
    const struct {
        uint16_t type;
        int16_t bit;
    } kinds[] = {{kXdfPlot, kOffersPlot},
                 {kXdfDiagram, kOffersDiagrams},
                 {kXdfAxis, kOffersAxes},
                 {kXdfCurve, kOffersCurves},
                 {kXdfCurveTemplate, kOffersTemplates}};
    for (const auto& k : kinds)
        if (file.CountEntries(k.type) > 0) out = int16_t(out | k.bit);
    return out;
}

// The window's plot record --------------------------------------------------------

void PlotWindow::GetPlotValues(PlotWindowValues& out) const {
    // Starts from default values, so that fields not filled below hold no leftovers of the
    // caller's record.
    out = PlotWindowValues{};
    // Bounded by both sizes, since the record's palette and the window's colour table are separate
    // arrays.
    for (int32_t i = 0; i < kPlotPaletteSize && i < ColorTable::kCount; ++i)
        out.palette[i] = int32_t(palette.entries[i]);
    out.paletteCount = kPlotPaletteSize;
    StrCopyN(out.title, title, sizeof out.title);
    out.paperWidth = paperWidth;
    out.paperHeight = paperHeight;
    const win::LOGFONTA& f = baseFont;
    // The font measures are 32-bit values in LOGFONT but 16-bit in the record, hence the narrowing
    // below. The order of these five has to match the indexes SetPlotValues reads them by.
    const int32_t values[5] = {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight};
    for (int32_t i = 0; i < 5; ++i)
        out.fontValues[i] = int16_t(values[i]);
    // The same order is used by the pointer list in SetPlotValues; a change to one of the two
    // lists has to be made in the other as well.
    const uint8_t bytes[8] = {f.lfItalic,  f.lfUnderline,     f.lfStrikeOut,
                              f.lfCharSet, f.lfOutPrecision,  f.lfClipPrecision,
                              f.lfQuality, f.lfPitchAndFamily};
    std::memcpy(out.fontBytes, bytes, sizeof bytes);
    StrCopyN(out.faceName, f.lfFaceName, sizeof out.faceName);
    out.decimalComma = uint8_t(decimalChar);
    out.middleDot = uint8_t(multiplChar);
    out.fileNamePrintPos = uint16_t(fNamePrnPos);
    out.background = backgroundColor;
    out.option = uint16_t(option);
}

void PlotWindow::SetPlotValues(const PlotWindowValues& values) {
    // Colours beyond the record's count keep their present values in the window.
    for (int32_t i = 0; i < values.paletteCount && i < ColorTable::kCount; ++i)
        palette.entries[i] = win::COLORREF(values.palette[i]);
    StrCopyN(title, values.title, sizeof title);
    // A paper size is taken only as a whole: if either side is zero or negative, the window keeps
    // both its width and its height.
    if (values.paperWidth > 0 && values.paperHeight > 0) {
        paperWidth = values.paperWidth;
        paperHeight = values.paperHeight;
    }
    win::LOGFONTA& f = baseFont;
    f.lfHeight = values.fontValues[0];
    f.lfWidth = values.fontValues[1];
    f.lfEscapement = values.fontValues[2];
    f.lfOrientation = values.fontValues[3];
    f.lfWeight = values.fontValues[4];
    uint8_t* bytes[8] = {&f.lfItalic,  &f.lfUnderline,     &f.lfStrikeOut,
                         &f.lfCharSet, &f.lfOutPrecision,  &f.lfClipPrecision,
                         &f.lfQuality, &f.lfPitchAndFamily};
    for (int32_t i = 0; i < 8; ++i)
        *bytes[i] = values.fontBytes[i];
    StrCopyN(f.lfFaceName, values.faceName, sizeof f.lfFaceName);
    decimalChar = values.decimalComma;
    multiplChar = values.middleDot;
    fNamePrnPos = int16_t(values.fileNamePrintPos);
    backgroundColor = values.background;
    // A record without this value leaves the window's option as it is, instead of setting it to a
    // default.
    if (values.hasOption) option = int16_t(values.option);
    // The font in use was made from the old description; clearing the flag marks it as no longer
    // matching baseFont.
    fontMade = false;
}

void PlotWindow::TakePage(PlotPage& fresh) {
    // The old page is emptied first, so callers must have read the new one without error before
    // they come here.
    RemoveAllDiagrams();
    // The undo steps belong to the diagrams that are gone.
    undoList.Clear();
    while (fresh.Count() > 0) {
        char name[kPlotNameSize];
        // The name is copied before the diagram is detached, because the entry that holds it
        // leaves the page with it. Taking entry 0 each time keeps the diagrams in order, and each
        // one changes its owner from the fresh page to the window.
        StrCopyN(name, fresh.EntryAt(0)->name, sizeof name);
        AddDiagram(fresh.DetachAt(0), 1, name, -1);
    }
}

void PlotWindow::BindToFile(const char* name) {
    // A null name becomes an empty one. The guard remembers the file at this moment, and SavePlot
    // later asks it whether the file was saved by someone else in between.
    plotFileName = name ? name : "";
    boundToFile = 1;
    plotFileGuard.Remember(plotFileName.c_str());
    UpdateCaption(nullptr);
}

// Questions and saving ---------------------------------------------------------------

bool PlotWindow::QuerySave(const char* question) {
    // A plot without diagrams is not worth a question, even if it is marked as modified.
    if (modified && page.Count() > 0) {
        const int answer =
            TitledMessageBox(this, question, title, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return false;
        // False means that the caller must not go on. Answering yes and then cancelling or failing
        // to save has the same effect as cancelling here, so the data are not lost; answering no
        // goes on without saving.
        if (answer == win::IDYES && !SavePlot()) return false;
    }
    // The second question is independent of the first: a print still running can stop the caller
    // even when the plot itself is saved.
    if (!printing) return true;
    const int answer = TitledMessageBox(this, "Laufenden Ausdruck abbrechen?", title,
                                        win::MB_YESNO | win::MB_ICONQUESTION);
    if (answer != win::IDYES) return false;
    printing = 0;
    return true;
}

const char* PlotWindow::WritePlot(xdfile& file) {
    PlotWindowValues values;
    // The window's values are gathered first and then turned into the file's record. The palette
    // is not part of that conversion and goes to WritePlotPage separately. The result is null on
    // success, otherwise the error text.
    GetPlotValues(values);
    PlotRecord record;
    PlotRecordFromValues(values, uint16_t(page.Count()), record);
    return WritePlotPage(file, record, values.palette, page);
}

bool PlotWindow::SavePlot() {
    RegisterDatafilesResources();
    // Kept for the comparison after saving, where a new name can make a redraw necessary.
    const std::string before = plotFileName;
    FileDialogData selector;
    PreparePlotSelector(selector, *this);
    CmntDialog comment(this, title, nullptr, nullptr);
    std::unique_ptr<DataFile> file =
        selector.CreateDataFile(kSavePlotFlags, kSavePlotTitle, &comment);
    // Covers two cases at once: no file was created, or the file is of another format than the
    // container a plot needs. The cast of a null pointer gives null.
    auto* container = dynamic_cast<xdfile*>(file.get());
    if (!container) {
        UpdateCaption(nullptr);
        return false;
    }
    // Another program may have saved the same plot file since it was read or
    // written here, or does while this one writes: the person is asked.
    if (!plotFileGuard.ConfirmSave(*container, selector.GetName(), this, kSavePlotTitle)) {
        container->Close(false);
        UpdateCaption(nullptr);
        return false;
    }
    const char* error = WritePlot(*container);
    if (error) {
        // The replaced file keeps its old contents.
        container->AbortWrite();
    } else {
        // Closing can fail as well, so its result is treated like an error from writing: null for
        // success, an empty text for a file the user chose to keep, or a message.
        error = container->Close(true);
    }
    // An empty text: the person kept the file another program saved meanwhile.
    if (error && !*error) {
        UpdateCaption(nullptr);
        return false;
    }
    if (error) {
        selector.ShowError(error);
    } else {
        // Name, guard, recent list and modified flag change only after the file has been closed
        // without error. After a failure the window still counts as modified and keeps its former
        // name.
        plotFileName = selector.GetName();
        boundToFile = 1;
        plotFileGuard.Remember(plotFileName.c_str());
        AddKindRecentFile(kPlotRecentKind, plotFileName.c_str());
        SetModified(false);
        // The file name can be printed on the plot itself; if it has changed and a position for it
        // is set, the display is out of date.
        if (plotFileName != before && fNamePrnPos != 0) Redraw(true);
    }
    UpdateCaption(nullptr);
    return error == nullptr;
}

void PlotWindow::CmExportObject() {
    if (HelpMessageBox(this, kExportObjectHelp, kExportObjectText, "Plot als Objekt exportieren",
                       win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES)
        SavePlot();
}

void PlotWindow::EditDescription() {
    RegisterDatafilesResources();
    CmntDialog dialog(this, title, nullptr, "Plot-Beschreibung bearbeiten");
    // The dialog works on the window's title, which is also the caption; after anything but OK the
    // plot is not marked as modified.
    if (dialog.RunModal() != win::IDOK) return;
    SetModified(true);
    UpdateCaption(nullptr);
}

void PlotWindow::CmNewPlot() {
    if (!QuerySave(kNewPlotQuestion)) return;
    // The undo steps are dropped together with the diagrams they belong to, as in TakePage.
    RemoveAllDiagrams();
    undoList.Clear();
    boundToFile = 0;
    fileInCaption = 0;
    ReadPlotDefaults();
    title[0] = 0;
    OnDiagramChanged(nullptr);
    // Comes after OnDiagramChanged, so that a modified flag set by the change does not remain on a
    // plot that is new and empty.
    SetModified(false);
    UpdateCaption(nullptr);
}

// Loading --------------------------------------------------------------------------

bool PlotWindow::LoadPlotFile(const char* name, int32_t plotNumber) {
    // Asked before a file is chosen, so a cancelled question leaves everything as it was. A plot
    // without unsaved changes passes without a question.
    if (!QuerySave(kLoadQuestion)) return false;
    FileDialogData selector;
    PreparePlotSelector(selector, *this);
    XtdDataFile file;
    if (!OpenPlotContainer(selector, name, file)) return false;
    // The last argument selects the plot in the file: a valid index is taken directly, -2 means
    // the last one, and -1 asks if there are several.
    const bool loaded = ReadPlotFile(file, selector, false, plotNumber);
    file.Close(false);
    if (!loaded) return false;
    // Needed for files that hold diagrams without a plot record, which ReadPlotFile does not bind
    // to the window itself.
    BindToFile(selector.GetName());
    AddKindRecentFile(kPlotRecentKind, selector.GetName());
    zoom = 0;
    return true;
}

win::LRESULT PlotWindow::LoadRecent(win::WPARAM code, win::LPARAM) {
    // Only the low byte of the code counts. The ids of recent files lie below kRecentFolderFirst,
    // those of recent folders from there on.
    const auto id = int32_t(kRecentFileFirst + (code & 0xFF));
    std::string name;
    if (id < kRecentFolderFirst) {
        if (PickRecentFile(this, KindFileMenu(kPlotRecentKind), id, name))
            LoadPlotFile(name.c_str(), -1);
        return 1;
    }
    if (!PickRecentDirectory(this, KindDirMenu(kPlotRecentKind), id, name)) return 1;
    // The folder's load dialog; the plot is asked about first, as when loading.
    const std::string before = plotFileName;
    // The question comes before the folder's dialog, so a user who wants to keep the plot does not
    // choose a file in vain.
    if (!QuerySave(kLoadQuestion)) return 1;
    FileDialogData selector;
    PreparePlotSelector(selector, *this);
    selector.SetDirectory(name.c_str());
    if (!selector.Select(kSelectOpenDialog, "Plot-Datei laden (*.dgm)")) {
        plotFileName = before;
        return 1;
    }
    // The question about saving has been answered above; with the flag cleared, LoadPlotFile does
    // not ask it a second time.
    SetModified(false);
    LoadPlotFile(selector.GetName(), -1);
    return 1;
}

bool PlotWindow::ReadPlotFile(xdfile& file, FileDialogData& selector, bool settingsOnly,
                              int32_t plotNumber) {
    const int32_t plots = file.CountEntries(kXdfPlot);
    const char* error = nullptr;
    bool loaded = false;
    // A container without a plot record can still fill the page: its diagrams are taken and the
    // window keeps its own settings. If only settings are wanted, there is nothing to take.
    if (plots == 0) {
        const int32_t diagrams = file.CountEntries(kXdfDiagram);
        if (settingsOnly) {
            error = kNoPlotSettingsText;
        } else if (diagrams == 0) {
            error = kNoDiagramsText;
        } else {
            // Read into a separate page first; after an error the window's own diagrams are still
            // there.
            PlotPage fresh;
            error = ReadDiagramPage(file, 0, diagrams, fresh);
            loaded = error == nullptr;
            if (loaded) TakePage(fresh);
        }
    } else {
        int32_t n = plotNumber;
        // -2 stands for the last plot: with 4 plots, that is index 3. Any other number outside 0
        // to 3 leads to the question below.
        if (n == -2) {
            n = plots - 1;
        } else if (n < 0 || n >= plots) {
            const char* question = settingsOnly ? "Welche Plot-Einstellungen sollen geladen werden?"
                                                : "Welcher Plot soll geladen werden?";
            // A single plot is taken without asking; with several, the last one is preset.
            n = plots < 2 ? 0
                          : InputIndex(this, plots - 1, plots, selector.GetName(), question,
                                       kPlotLoadHelp);
        }
        // A negative index means that the user cancelled. No error is set then, so the function
        // returns false without a message.
        if (n >= 0) {
            error = settingsOnly ? TakePlotSettings(file, n) : TakePlot(file, n, false);
            loaded = error == nullptr;
            if (loaded) BindToFile(selector.GetName());
        }
    }
    if (loaded) {
        OnDiagramChanged(nullptr);
        SetModified(false);
    }
    if (error) selector.ShowError(error);
    return loaded;
}

const char* PlotWindow::TakePlotSettings(xdfile& file, int32_t record) {
    PlotRecord read;
    int32_t colors[kPlotPaletteSize] = {};
    // The record is read completely before the window is touched. The diagrams on the page are not
    // replaced here, only palette, paper, font and the other plot values.
    if (const char* error = ReadPlotRecord(file, record, read, colors)) return error;
    PlotWindowValues values;
    PlotValuesFromRecord(read, colors, values);
    SetPlotValues(values);
    return nullptr;
}

const char* PlotWindow::TakePlot(xdfile& file, int32_t record, bool referencesOnly) {
    PlotRecord read;
    int32_t colors[kPlotPaletteSize] = {};
    PlotPage fresh;
    // Record, palette and all diagrams are read into local objects first. An error therefore
    // returns with the window unchanged.
    if (const char* error = ReadPlotPage(file, record, read, colors, fresh, referencesOnly))
        return error;
    PlotWindowValues values;
    PlotValuesFromRecord(read, colors, values);
    SetPlotValues(values);
    TakePage(fresh);
    return nullptr;
}

const char* PlotWindow::InsertPlot(xdfile& file, int32_t record, bool insert) {
    // The empty text tells the caller that the user declined: it is not null, so nothing was
    // loaded, but there is no message to show either.
    if (!QuerySave(insert ? kInsertQuestion : kLoadQuestion)) return "";
    if (const char* error = TakePlot(file, record, false)) return error;
    UpdateCaption(nullptr);
    OnDiagramChanged(nullptr);
    // An inserted plot has no file of its own yet and counts as unsaved; a loaded one does not.
    SetModified(insert);
    return nullptr;
}

const char* PlotWindow::RestorePlot(int32_t record, xdfile& file, bool referencesOnly) {
    // No question about saving is asked here, in contrast to InsertPlot; callers have to settle
    // that beforehand.
    if (const char* error = TakePlot(file, record, referencesOnly)) return error;
    UpdateCaption(nullptr);
    OnDiagramChanged(nullptr);
    SetModified(false);
    return nullptr;
}

// Elements of a file ---------------------------------------------------------------

void PlotWindow::CmLoadElements() {
    FileDialogData selector;
    selector.SetParent(this);
    selector.SetFileType(kFileTypeXdf);
    selector.SetFilter(kPlotFileFilter);
    if (!selector.Select(kSelectOpenDialog, "Plotelemente laden")) return;
    // The name is copied into a string of its own, and the current diagram becomes the target.
    // With no current diagram the index is negative, which LoadPlotElements turns into target 0.
    const std::string name = selector.GetName();
    LoadPlotElements(name.c_str(), page.CurrentIndex());
}

namespace {

// Opens the named file of plot elements; its handle, or 0 after the file's
// error was shown.
int32_t OpenElementsFile(PlotWindow& window, const char* name) {
    FileDialogData selector;
    selector.SetParent(&window);
    selector.SetOverrideName(name);
    ImportFileError openError;
    const int32_t handle = OpenImportFile(selector, "Plotelemente laden", openError);
    // A failure without a text is passed over in silence, so a message appears only when there is
    // something to say.
    if (handle <= 0 && openError.text)
        FileErrorBox(&window, name, openError.text, openError.caption, 0);
    // The handle belongs to the caller, who has to close it; 0 stands for any kind of failure.
    return handle > 0 ? handle : 0;
}

} // namespace

int32_t PlotWindow::LoadPlotElements(const char* name, int32_t targetIndex) {
    const int32_t handle = OpenElementsFile(*this, name);
    if (handle <= 0) return 0;
    UnknownFile probe;
    const int16_t kind = probe.Detect(handle, name).kind;
    PlotLoadChoices& choices = loadChoices;
    choices.window = this;
    // The starting value for files that are not containers, and for containers that cannot be
    // opened: they offer plain data only.
    choices.fileContent = kOffersData;
    if (kind == kKindXdf) {
        XtdDataFile container;
        if (!container.OpenHandle(handle, false)) choices.fileContent = XdfFileContent(container);
        // The container gives the handle back without closing it, and the file position returns to
        // the start, because LoadElementsFromFile opens a container on the same handle again.
        container.Detach();
        ::lseek(handle, 0, SEEK_SET);
    }
    // The stored target counts from 1: index 2 becomes 3, and -1 becomes 0, no diagram. A
    // different target resets the curve to the first one, since the old choice belonged to another
    // diagram; the same target keeps it.
    if (choices.targetDiagram != targetIndex + 1) {
        choices.targetDiagram = targetIndex + 1;
        choices.targetCurve = 1;
    }
    int32_t result = 0;
    // In a series of files the earlier answers may serve again; otherwise the dialog fills in
    // choices, and anything but OK leaves the result at 0.
    bool go = choices.CanSkipDialog();
    if (!go) {
        PlotLoadDialog dialog(this, choices, name);
        go = dialog.RunModal() == win::IDOK;
    }
    if (go) result = LoadElementsFromFile(handle, name, choices, kind);
    ::close(handle);
    return result;
}

int32_t PlotWindow::DropFiles(const std::vector<std::string>& names, win::POINT at) {
    // Found once and used for all files, so the whole series goes to the diagram under the drop
    // point.
    const int32_t target = DiagramAtPoint(at, -1);
    const bool several = names.size() >= 2;
    loadChoices.multiFileState = several ? kFilesBeforeDialog : kOneFile;
    // Answers from an earlier drop must not apply to this one, so the first file of a series gets
    // its dialog.
    loadChoices.applyToFollowing = 0;
    loadChoices.cancelled = 0;
    // No other input while the files are loaded one after the other.
    EnableWindow(false);
    int32_t loaded = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // Set just before the last file is loaded. CanSkipDialog accepts this state too, so the
        // last file can also be loaded with the earlier answers.
        if (several && i + 1 == names.size()) loadChoices.multiFileState = kLastOfFiles;
        if (LoadPlotElements(names[i].c_str(), target) > 0) ++loaded;
        // Cancelling ends the whole series, not just one file; files loaded before stay loaded and
        // counted.
        if (loadChoices.cancelled) break;
    }
    EnableWindow(true);
    return loaded;
}

win::LRESULT PlotWindow::EvDropFiles(win::WPARAM dropParam, win::LPARAM) {
    const win::DropHandle* drop = win::DropHandleFromWParam(dropParam);
    if (!drop) return 0;
    if (win::Window* main = win::App::Instance().GetMainWindow()) main->BringWindowToTop();
    // Sized in advance, so that each name is written into its own place by index.
    std::vector<std::string> names(drop->names.size());
    for (uint32_t i = 0; i < names.size(); ++i)
        GetDroppedFileName(*drop, i, names[i], true);
    DropFiles(names, drop->point);
    return 0;
}

int32_t PlotWindow::LoadElementsFromFile(int32_t handle, const char* name, PlotLoadChoices& choices,
                                         int32_t) {
    // This path uses the name and opens the file again by itself, including the question about
    // unsaved data; the given handle is not read.
    if (choices.content == kLoadWholePlot) return LoadPlotFile(name, -1) ? 1 : 0;
    XtdDataFile container;
    if (const char* error = container.OpenHandle(handle, false)) {
        FileErrorBox(this, name, error, "Fehler:", 0);
        return 0;
    }
    FileDialogData selector;
    selector.SetParent(this);
    // The selector is not used for choosing here; it carries the file's name for prompts and error
    // messages.
    selector.SetName(name, kSetNameEmptyToo);
    int32_t result = 0;
    switch (choices.content) {
    case kLoadPlotSettings:
        result = ReadPlotFile(container, selector, true, -1) ? 1 : 0;
        break;
    case kLoadDiagrams:
        result = LoadDiagramsFrom(container, selector, choices.targetDiagram);
        break;
    case kLoadParts: {
        // Comparing the count afterwards shows whether the parts made a new diagram.
        const int32_t before = page.Count();
        result = LoadDiagramParts(container, selector, choices);
        // Detached here because this case returns by itself and does not reach the Detach at the
        // end. In both places the handle stays open for the caller, who closes it.
        container.Detach();
        // "nur Daten": the file's data become curves of the target diagram, or of
        // the diagram the parts just made. Parts and data are one load and one
        // step to undo: once the parts are in, the diagram's state before them
        // is already kept.
        if (choices.parts & kPartDataOnly) {
            // If the page grew from 2 to 3 diagrams, the new one at index 2 gets the data.
            // Otherwise the chosen diagram does; a target of 0 gives -1, for which LoadDataOnly
            // makes a diagram.
            const int32_t target =
                page.Count() > before ? page.Count() - 1 : choices.targetDiagram - 1;
            if (LoadDataOnly(name, target, choices.targetCurve, result == 0)) result = 1;
        }
        return result;
    }
    default:
        break;
    }
    container.Detach();
    return result;
}

bool PlotWindow::LoadDataOnly(const char* name, int32_t target, int32_t targetCurve,
                              bool snapshot) {
    // An index without a diagram gives null, and a 2D diagram is made for the data.
    Diagram* into = page.DiagramAt(target);
    const bool made = into == nullptr;
    if (made) {
        target = AddDiagram(NewDefaultDiagram(kDiagram2D), 1, nullptr, -1);
        into = page.DiagramAt(target);
        if (!into) return false;
    }
    // A target curve is replaced; without one a new curve is made. A diagram
    // made here has no state before to go back to.
    if (!LoadCurveData(name, into, targetCurve > 0 ? targetCurve - 1 : -1, snapshot && !made)) {
        // A diagram made only for these data is taken away again when nothing could be loaded into
        // it.
        if (made) RemoveDiagram(target, false);
        return false;
    }
    // Only a diagram made here is scaled; an existing one keeps the axis ranges the user has set.
    if (made) into->AutoScaleAll(true);
    SelectDiagram(target, -1);
    OnDiagramChanged(nullptr);
    return true;
}

int32_t PlotWindow::LoadDiagramParts(xdfile& file, FileDialogData& selector,
                                     const PlotLoadChoices& choices) {
    const uint16_t parts = choices.parts;
    // The user's choices become one mask that controls both what is read from the file and what is
    // moved into the target.
    uint32_t mask = 0;
    if (parts & kPartAxes) mask |= kMoveAxes;
    if (parts & kPartLayout) mask |= kMoveSettings;
    if (parts & kPartTemplate) mask |= kMoveTemplate;
    // With plain data chosen, the curves are left out here, because LoadDataOnly brings the file's
    // data in afterwards and they would appear twice.
    if ((parts & kPartCurves) && !(parts & kPartDataOnly)) mask |= kMoveCurves;
    const int32_t records = file.CountEntries(kXdfDiagram);
    if (!mask || records == 0) return 0;
    const int32_t n = InputIndex(this, 0, records, "Diagrammteile laden (*.dgm)",
                                 "Welches Diagramm soll geöffnet werden?", kPlotLoadHelp);
    if (n < 0) return 0;
    auto read = std::make_unique<Diagram>();
    // The move bits are also used as read bits, so the two sets of constants have to agree in
    // their values. The layout has no read bit in this selection.
    if (const char* error = ReadDiagram(
            file, n, *read, mask & (kReadAxes | kReadCurves | kReadTemplate), nullptr, false)) {
        selector.ShowError(error);
        return 0;
    }
    int32_t target = choices.targetDiagram - 1;
    Diagram* into = page.DiagramAt(target);
    bool replaceAxes = (parts & kPartReplaceAxes) != 0;
    bool newDiagram = false;
    if (!into) {
        newDiagram = true;
        // With axes and layout both wanted, nothing of a default diagram would remain, so no
        // contents need to be moved. Curves are included only if the mask had them read.
        if ((parts & kPartAxes) && (parts & kPartLayout)) {
            // The read diagram itself becomes the new diagram.
            const int32_t index = AddDiagram(read.release(), 1, nullptr, -1);
            SelectDiagram(index, -1);
            page.DiagramAt(index)->AutoScaleAll(true);
            OnDiagramChanged(nullptr);
            return 1;
        }
        target = AddDiagram(NewDefaultDiagram(read->diagramType), 1, nullptr, -1);
        into = page.DiagramAt(target);
        // The new default diagram has axes of its own, which have to give way to the axes from the
        // file.
        replaceAxes = true;
    } else {
        // The target need not be the current diagram.
        undoList.PushSnapshot(page.EntryAt(target));
    }
    // Axes are moved here only when they replace those of the target. Otherwise TransferTo adds
    // them below, and an error there is shown but does not stop the other parts.
    read->MoveContents(*into, (mask & (kMoveSettings | kMoveTemplate)) |
                                  (replaceAxes && (mask & kMoveAxes) ? uint32_t(kMoveAxes) : 0u));
    if ((mask & kMoveAxes) && !replaceAxes)
        if (const char* error = read->TransferTo(*into, kMoveAxes, 0)) ErrorBoxHelp(this, error, 0);
    // In a new diagram there is no curve to aim at, so 0 makes the curves be added at the end.
    if (mask & kMoveCurves) MoveReadCurves(*read, *into, newDiagram ? 0 : choices.targetCurve);
    if (newDiagram) into->AutoScaleAll(true);
    SelectDiagram(target, -1);
    OnDiagramChanged(nullptr);
    return 1;
}

void PlotWindow::MoveReadCurves(Diagram& read, Diagram& into, int32_t targetCurve) {
    std::vector<int32_t> chosen;
    // A single curve is taken without a question; cancelling the list for several leaves the
    // target without new curves.
    if (read.curveCount == 1) {
        chosen.push_back(0);
    } else if (read.curveCount > 1) {
        IndexList result;
        EnumListGenerator items(read.curveCount, 0, "Kurve %d");
        ListSelDialog dialog(this, &result, &items, "Kurvenauswahl",
                             "Kurven, die geladen werden sollen, aus&wählen:", kListSelHelpId, 0);
        if (dialog.RunModal() != win::IDOK) return;
        // Ascending order is needed below, where the curves are taken out from the last to the
        // first.
        result.Sort(false);
        for (int32_t i = 0; i < result.Count(); ++i)
            chosen.push_back(result.At(i));
    }
    if (chosen.empty()) return;
    bool overwrite = false;
    // Only a chosen target curve can be overwritten, so without one the question is left out.
    // Cancelling at this point still leaves both diagrams as they are.
    if (targetCurve > 0) {
        const int answer =
            TitledMessageBox(this, "Sollen die Kurve(n) des Zieldiagramms überschrieben werden?",
                             title, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return;
        overwrite = answer == win::IDYES;
    }
    // The chosen curves, taken out from the last so that the indexes stay valid.
    std::vector<Curve*> taken(chosen.size());
    for (size_t i = chosen.size(); i-- > 0;)
        taken[i] = read.UnlinkCurve(chosen[i]);
    // Turns the target, which counts from 1, into an index; without a target the curves go behind
    // the existing ones.
    int32_t position = targetCurve > 0 ? targetCurve - 1 : into.curveCount;
    for (Curve* curve : taken) {
        if (!curve) continue;
        into.InsertCurve(curve, position);
        ++position;
        // After the insertion the old curve stands one place further on and is deleted there.
        // Overwriting from curve 2 in A B C D with X and Y gives A X C D and then A X Y D. Past
        // the last old curve nothing is left to delete, and the rest is simply added.
        if (overwrite && position < into.curveCount) into.DeleteCurve(position);
    }
}

int32_t PlotWindow::LoadDiagramsFrom(xdfile& file, FileDialogData& selector, int32_t target) {
    const int32_t records = file.CountEntries(kXdfDiagram);
    if (records == 0) return 0;
    std::vector<int32_t> chosen;
    // A target diagram is replaced by exactly one diagram of the file; without a target any number
    // can be chosen, and a single one is taken without asking.
    if (target > 0) {
        char prompt[80];
        std::snprintf(prompt, sizeof prompt,
                      "Welches Diagramm der Datei soll Diagramm %d ersetzen?", int(target));
        const int32_t n =
            records < 2 ? 0
                        : InputIndex(this, 0, records, selector.GetName(), prompt, kPlotLoadHelp);
        if (n < 0) return 0;
        chosen.push_back(n);
    } else if (records == 1) {
        chosen.push_back(0);
    } else {
        IndexList result;
        EnumListGenerator items(records, 0, "Diagramm %d");
        ListSelDialog dialog(
            this, &result, &items, selector.GetName(),
            "Diagramme, die aus der Datei geladen werden sollen, aus&wählen:", kListSelHelpId, 0);
        if (dialog.RunModal() != win::IDOK) return 0;
        for (int32_t i = 0; i < result.Count(); ++i)
            chosen.push_back(result.At(i));
        if (chosen.empty()) return 0;
    }
    // Every chosen diagram is read before the page changes.
    std::vector<std::unique_ptr<Diagram>> read;
    std::vector<std::string> names;
    for (int32_t n : chosen) {
        auto diagram = std::make_unique<Diagram>();
        char name[kXdfDescriptionSize] = {};
        if (const char* error = ReadDiagram(file, n, *diagram, kReadAll, name, false)) {
            selector.ShowError(error);
            return 0;
        }
        read.push_back(std::move(diagram));
        names.emplace_back(name);
    }
    if (target > 0 && target <= page.Count()) {
        // Removed first and then inserted at the same index, so the new diagram takes the old
        // one's place in the stack: target 3 frees index 2 and fills it again.
        RemoveDiagram(target - 1, true);
        const int32_t index = AddDiagram(read[0].release(), 1, names[0].c_str(), target - 1);
        SelectDiagram(index, -1);
    } else {
        // Also reached when the target lies beyond the page; the diagrams are then added at the
        // end, each with its name from the file. Releasing the pointer hands the diagram to the
        // page.
        for (size_t i = 0; i < read.size(); ++i)
            AddDiagram(read[i].release(), 1, names[i].c_str(), -1);
    }
    OnDiagramChanged(nullptr);
    return int32_t(chosen.size());
}

// Single objects of a file --------------------------------------------------------

void PlotWindow::CmFileInfo() {
    // The key is owned here and lives until the dialog has returned.
    std::unique_ptr<ProfileKey> key{SettingsSection("PlotWin", "InfoFName%d")};
    ShowFileInfoDialog(this, key.get(), 0, kPlotLoadableTypes);
}

win::LRESULT PlotWindow::LoadFileObject(win::WPARAM flag, win::LPARAM param) {
    const auto* request = reinterpret_cast<const FileInfoRequest*>(param);
    // Requests to copy are not carried out by the plot window and change nothing.
    if (!request || (flag & kFileInfoCopy)) return 0;
    const char* name = request->fileName.c_str();
    if (flag != kFileInfoObject || request->what != kInfoKindXdf) {
        // A whole file: its diagrams become new diagrams, without asking.
        const int32_t handle = OpenElementsFile(*this, name);
        if (handle <= 0) return 0;
        // Uses choices of its own, so that the answers kept in loadChoices for the next dialog
        // stay untouched. Init sets the target diagram to 0, which makes LoadDiagramsFrom add and
        // not replace.
        PlotLoadChoices fresh;
        fresh.Init(this, kLoadDiagrams, kPartCurves);
        LoadElementsFromFile(handle, name, fresh, kKindXdf);
        ::close(handle);
        return 0;
    }
    XtdDataFile file;
    const char* error = file.OpenFile(name, false);
    if (!error) error = LoadObject(file, request->objectIndex, name);
    // An empty text comes from a cancelled question and needs no message.
    if (error && *error) FileErrorBox(this, name, error, "Fehler:", 0);
    return 0;
}

const char* PlotWindow::LoadObject(xdfile& file, int32_t index, const char* name) {
    // A negative index is given type 0 without asking the file, so it ends in the same message as
    // an entry without a type.
    const uint16_t type = index >= 0 ? file.GetEntryType(index) : 0;
    if (type == 0) return "Ungültiger Objektindex!";
    // The index counts all entries of the file, while the read functions below count only those of
    // one type.
    const int32_t ordinal = file.GetTypeOrdinal(index, type);
    switch (type) {
    case kXdfDiagram: {
        auto diagram = std::make_unique<Diagram>();
        char description[kXdfDescriptionSize] = {};
        if (const char* error = ReadDiagram(file, ordinal, *diagram, kReadAll, description, false))
            return error;
        SelectDiagram(AddDiagram(diagram.release(), 1, description, -1), -1);
        OnDiagramChanged(nullptr);
        return nullptr;
    }
    case kXdfPlot:
        // A plot replaces the whole page, so unsaved data are asked about first. The other types
        // only add to the plot and need no such question.
        if (!QuerySave(kLoadQuestion)) return "";
        if (const char* error = TakePlot(file, ordinal, false)) return error;
        BindToFile(name);
        OnDiagramChanged(nullptr);
        SetModified(false);
        return nullptr;
    case kXdfCurve:
    case kXdfCurveTemplate:
        return LoadCurveObject(file, ordinal, type == kXdfCurveTemplate);
    case kXdfArray:
    case kXdfDataSet:
    case kXdfDataSetObject:
        return LoadDataObject(file, ordinal, type);
    case kXdfAxis:
        return LoadAxisObject(file, ordinal);
    default:
        return "Objekte dieses Typs können nicht in Plots aufgenommen werden!";
    }
}

const char* PlotWindow::LoadAxisObject(xdfile& file, int32_t ordinal) {
    Diagram* diagram = Current();
    if (!diagram) return "Bitte zuerst ein Diagramm erzeugen!";
    auto axis = std::make_unique<Axis>();
    int32_t id = -1, diagramType = -1;
    if (const char* error = ReadAxis(file, ordinal, *axis, &id, &diagramType)) return error;
    axis->link = 0;
    // The groups of the diagram, and one more for a new group.
    const int32_t groups = diagram->axisGroups.Count();
    // One more choice than there are groups: with 2 groups the valid answers are 0 to 2, where 2
    // opens a new group, and the last existing one, 1, is preset.
    const int32_t group =
        InputIndex(this, groups - 1, groups + 1, "Achse laden",
                   "In welche Gruppe soll die Achse geladen werden?", kPlotLoadHelp);
    if (group < 0) return "";
    // The diagram owns the axis from here on, placed or not.
    const char* message = diagram->PlaceAxis(axis.release(), group);
    if (message) ErrorBox(this, message);
    // Runs after an error from PlaceAxis too. The message has been shown by then, so null is
    // returned and the caller shows no second one.
    OnDiagramChanged(nullptr);
    return nullptr;
}

const char* PlotWindow::LoadDataObject(xdfile& file, int32_t ordinal, uint16_t type) {
    // Holds the arrays until they are released to a curve, so the early returns below need no
    // clean-up of their own.
    ArrayTriple triple;
    const char* error = nullptr;
    if (type == kXdfArray) {
        error = file.ReadArray(ordinal, &triple.arrays[0], 0, kArryDouble);
    } else if (type == kXdfDataSet) {
        error = file.ReadDataSetArrays(ordinal, triple.arrays, 0, kArryDouble, nullptr, nullptr);
    } else {
        int32_t number = 0;
        error = file.ReadDataSetObject(ordinal, triple.arrays, nullptr, &number);
    }
    // Data that were read correctly may still not fit a curve; the text from this step is handled
    // like a read error.
    if (!error) error = triple.MakePlottable();
    if (error) return error;
    std::unique_ptr<Curve> curve(Curve::ConstructEmpty(kDiagram2D));
    if (!curve) return "Nicht genug Speicherplatz für weitere Kurven";
    Arry* arrays[3];
    // The triple gives up its arrays only once the curve exists, and the next line passes them on
    // to it, so they have an owner at each return.
    triple.Release(arrays);
    curve->SetArrays(arrays[0], arrays[1], arrays[2], true, false);
    return PlaceCurve(std::move(curve), false);
}

const char* PlotWindow::LoadCurveObject(xdfile& file, int32_t ordinal, bool asTemplate) {
    std::unique_ptr<Curve> curve(Curve::ConstructEmpty(kDiagram2D));
    if (!curve) return "Nicht genug Speicherplatz für weitere Kurven";
    char description[kXdfDescriptionSize] = {};
    // Curve and template records share this path; the flag tells ReadCurve which of the two the
    // ordinal counts, and PlaceCurve where the result belongs.
    if (const char* error = ReadCurve(file, ordinal, *curve, description, asTemplate, false))
        return error;
    return PlaceCurve(std::move(curve), asTemplate);
}

const char* PlotWindow::PlaceCurve(std::unique_ptr<Curve> curve, bool asTemplate) {
    const bool wasEmpty = page.Count() == 0;
    if (wasEmpty) {
        // The type follows the curve: without a third array the new diagram is 2D, with one it is
        // 3D.
        const bool twoArrays = curve->DataArray(2) == nullptr;
        AddDiagram(NewDefaultDiagram(twoArrays ? kDiagram2D : kDiagram3D), 1, nullptr, -1);
    }
    Diagram* diagram = Current();
    if (!diagram) return nullptr;
    // A template becomes a property of the diagram and not one of its curves, so neither scaling
    // nor the curve list is involved. The diagram takes over the object.
    if (asTemplate) {
        diagram->SetCurveTemplate(curve.release());
        SetModified(true);
        return nullptr;
    }
    // A curve the diagram cannot take is deleted with `curve`.
    if (!diagram->AddCurve(curve.get())) return nullptr;
    // Ownership is given up only after the diagram has accepted the curve; releasing it earlier
    // would lose a refused one.
    curve.release();
    // Only a diagram made here for the curve is scaled to it; an existing one keeps its axes.
    if (wasEmpty) diagram->AutoScaleAll(true);
    OnDiagramChanged(nullptr);
    return nullptr;
}
