// The fit window's fit files (*.fmo), its fit on the clipboard ("Velquo-Kurvenfit")
// and in projects: the window part of the fit record and the way a read fit
// sequence goes into the window.
#include "fit/window/fit_frame.h"

#include "datafiles/clip_formats.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "fit/models/fit_function_desc.h"
#include "fit/models/fit_model.h"
#include "fit/window/fit_param_dialog.h"
#include "fit/window/fit_setup_dialogs.h"
#include "fit/window/fit_window.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_records.h"
#include "plotdlg/axis_dialog.h"
#include "plotdlg/curve_dialog.h"
#include "plotdlg/diagram_dialog.h"
#include "datafiles/dialogs/datafiles_resources.h"
#include "datafiles/dialogs/recent_files.h"
#include "shell/app/app_services.h"
#include "shell/client/projects.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"
#include "datafiles/path_names.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kFitFileFilter =
    "Fit-Modell (*.fmo)|*.fmo|Daten (*.xdf)|*.xdf|Alle Dateien  (*.*)|*.*|";
constexpr const char* kLoadTitle = "Fitmodell laden (*.fmo)";
constexpr const char* kSaveTitle = "Fitmodell speichern (*.fmo)";
constexpr const char* kReplaceFromFile =
    "Soll der aktuelle Datensatz durch den in der\nFit-Datei gespeicherten ersetzt werden ?";
constexpr const char* kReplaceFromProject =
    "Soll der aktuelle Datensatz durch den in der\nProjekt-Datei gespeicherten ersetzt werden ?";
constexpr const char* kPasteHeading = "Fehler beim Einfügen";
constexpr const char* kNoFormat = "Kein geeignetes Datenformat!";
constexpr const char* kSaveWithData = "&Datensatz ebenfalls abspeichern";
// The label position's packing into the diagram's spare word.
constexpr double kLabelScaleX = 4096.0;
constexpr double kLabelScaleY = 2048.0;
// The largest point setting taken from a record; beyond it the grid is automatic.
constexpr int32_t kMaxStoredPoints = 1000000;
// Save dialog with its question about an existing file, opened at once.
constexpr uint32_t kSaveModes[4] = {3, 1, 4, 3};
constexpr uint32_t kOpenForWriting = 0x40;

// Shared by loading and saving, so both dialogs start at the fit file last used.
void PrepareFitSelector(FileDialogData& selector, FitFrame& frame) {
    selector.SetParent(&frame);
    selector.SetFileType(kFileTypeXdf);
    selector.SetFilter(kFitFileFilter);
    selector.SetDefaultExtension("fmo");
    if (!frame.fitFileName.empty()) selector.SetName(frame.fitFileName.c_str(), 0);
}

// The fit windows' recent files and folders (their menus and their settings
// section).
constexpr int32_t kFitRecentKind = 4;
void AddRecentFitFile(const std::string& name) {
    AddKindRecentFile(kFitRecentKind, name.c_str());
}

bool IsProjectContainer(const xdfile& file) {
    // The lowest byte is masked off, so all file kinds of the project family pass, whatever their
    // last byte.
    return (file.GetFileKind() & 0xFFFFFF00u) == kProjectFileFamily;
}

} // namespace

// Writing ------------------------------------------------------------------------------

std::string FitFrame::DataSetRecordName() const {
    const std::string text = description;
    const char* modelName = model && model->Desc() ? model->Desc()->name : "";
    // A description of its own is kept as it is. Only an empty one, or one that merely repeats the
    // model's name, gets the source in front: a copy of set number 2 with the model Gauss becomes
    // "(aus D3) - Gauss".
    if (!model || (!text.empty() && text != modelName)) return text;
    char prefix[160] = {};
    switch (dataSource) {
    case kFitSourceCopy:
        std::snprintf(prefix, sizeof prefix, "(aus D%d)", int(dataSetNumber + 1));
        break;
    case kFitSourceReference: {
        // The bracket stays open here because the set's name may still follow, as in "(aus D3,
        // Name) - Gauss".
        std::snprintf(prefix, sizeof prefix, "(aus D%d", int(dataSetNumber + 1));
        std::string p = prefix;
        if (const VelquoData* set = Client() ? Client()->At(dataSetNumber) : nullptr;
            set && set->Name() && *set->Name())
            p += std::string(", ") + set->Name();
        return p + ") - " + text;
    }
    case kFitSourceDataFile:
        return LastPathPart(dataFileName) + " - " + text;
    default:
        break;
    }
    return std::string(prefix) + " - " + text;
}

// Fills the part of the record that describes the window; the model's part comes from ExportRecord
// in WriteFitRecords. mode decides which of data, weights, templates and diagram will follow the
// record.
void FitFrame::FillWindowPart(FitModelRecord& r, int32_t mode) const {
    const bool reference = dataSource == kFitSourceReference;
    r.version = kFitRecordVersion;
    r.plotOptions = int32_t(plotWindow->Flags());
    int32_t state[2];
    GetDialogState(state);
    r.paramDialogState = state[0];
    r.paramDialogOffset = state[1];
    r.sectionDialogPos = kFitNoPosition;
    if (sectionDialog && sectionDialog->Widget() && sectionDialog->Widget()->isVisible()) {
        const QPoint at = sectionDialog->Widget()->pos();
        // x goes into the upper and y into the lower 16 bits. ApplySequence reads both as signed,
        // so positions left of or above the screen's origin survive.
        r.sectionDialogPos = int32_t((uint32_t(at.x()) << 16) | (uint32_t(at.y()) & 0xFFFF));
    }
    r.isUserModel = model && model->Key() == kFitUser ? 1 : 0;
    // Files and the clipboard have to stand on their own and carry the data. A project stores a
    // referenced set elsewhere, so there the number in dataSetNumber is enough.
    const bool withData = mode == kFitWriteFile || mode == kFitWriteClipboard ||
                          (mode == kFitWriteProject && !reference);
    r.hasDataSet = withData && dataX.NumDims() == 1 ? 1 : 0;
    // Mode 3 is the one with a weights array, under either sign; the other modes have nothing to
    // store.
    r.hasWeights = mode != kFitWriteModelOnly && std::abs(weightMode) == 3 && weights.NumDims() > 0;
    r.curveTemplates = mode != kFitWriteModelOnly ? kFitTemplateCount : 0;
    r.hasDiagram = mode != kFitWriteModelOnly ? 1 : 0;
    // Clears the stretch between the model part and plotOptions. It has to stay ahead of the
    // assignments below, which may lie inside that stretch.
    std::memset(reinterpret_cast<uint8_t*>(&r) + kFitModelPartSize, 0,
                offsetof(FitModelRecord, plotOptions) - kFitModelPartSize);
    r.dataSetNumber = dataSetNumber;
    r.curvePoints = curvePoints;
    r.curveStart = curveXMin;
    r.curveEnd = curveXMax;
    r.weighting = weightMode;
    r.dataArrays = dataArrays;
    r.windowFlags = frameFlags;
    r.labelFlags = plotLabelFlags;
    // A reference stores which section of its set the window uses, for up to two dimensions, so
    // that it can be cut out again when the set is fetched by number.
    if ((mode == kFitWriteProject || mode == kFitWriteClipboard) && reference) {
        for (int32_t d = 0; d < std::min(dataY.NumDims(), 2); ++d) {
            uint32_t start = 0, count = 0, step = 0;
            dataY.GetDimRange(d, &start, &count, &step);
            r.section[d] = FitDataSection{int32_t(start), int32_t(count), int32_t(step)};
        }
    }
}

// Writes the whole fit sequence for files, projects and the clipboard alike: first the record with
// window and model part, then the parts the record announces. Returns null or an error text.
const char* FitFrame::WriteFitRecords(xdfile& file, int32_t mode) {
    auto record = std::make_unique<FitModelRecord>();
    FitModelRecord& r = *record;
    // Every byte is cleared, gaps between fields included, so nothing left over in memory gets
    // into the file.
    std::memset(&r, 0, sizeof r);
    FillWindowPart(r, mode);
    if (model) {
        // The data set is written after this, so the number of sets already in the file is the
        // position it will have: 2 in a file that holds two sets, -1 when none is written.
        const int16_t ordinal =
            r.hasDataSet ? int16_t(file.CountEntries(kXdfDataSet)) : int16_t(-1);
        if (const char* error = model->ExportRecord(&r.model, kFitModelPartSize, ordinal))
            return error;
    } else {
        r.model.key = kFitRecordNoModel;
    }
    // Kept in a variable because parts only points to its text until WriteFitSequence is done.
    const std::string name = DataSetRecordName();
    FitSequenceParts parts;
    parts.x = &dataX;
    parts.y = &dataY;
    parts.dataName = name.c_str();
    parts.weights = &weights;
    for (int32_t i = 0; i < kFitTemplateCount; ++i)
        parts.templates[i] = curveTemplates[i].get();
    parts.diagram = &plotWindow->Dgm();
    parts.formula = model ? ModelFormulaText(*model) : nullptr;
    // The fit curve's label position travels in the diagram's spare word.
    Diagram& diagram = plotWindow->Dgm();
    if (r.hasDiagram && (frameFlags & kFitCurveShown))
        if (const Curve* c = plotWindow->CurveOfSlot(kFitSlotModel)) {
            double x = 0, y = 0;
            c->TextPos(0, x, y);
            // The top bit marks a stored position, the 15 bits below it hold y times 2048 and the
            // lower 16 bits x times 4096. With x = 0.03 and y = 0.5 these are 122 and 1024. Both
            // fit only between -8 and 8.
            diagram.pointLimit = 0x80000000u |
                                 ((uint32_t(int32_t(y * kLabelScaleY)) & 0x7FFFu) << 16) |
                                 uint16_t(int32_t(x * kLabelScaleX));
        }
    const char* error = WriteFitSequence(file, r, parts);
    // The live diagram borrowed this word for the writing alone, so it is reset after a failure as
    // well.
    diagram.pointLimit = 0;
    return error;
}

// Reading ------------------------------------------------------------------------------

void FitFrame::DetachFromFile(bool refresh) {
    // Cuts the window's tie to its fit file, so the next save asks for a name, and returns to
    // weight mode 0. Callers that refresh the model later themselves pass false.
    UpdateMenu();
    hasFitFile = 0;
    UpdateCaption();
    SetWeightMode(0);
    if (refresh && model) RefreshModel();
}

// Reads one fit from a container and puts it into the window. With mode 0 only the model is read,
// without its data. result gets the kFitLoaded bits, or 0 on failure.
const char* FitFrame::ReadFitRecords(xdfile& file, int32_t index, int32_t mode, int32_t* result) {
    if (result) *result = 0;
    auto sequence = std::make_unique<FitSequence>();
    const bool withData = mode != 0;
    // The sequence is read completely before the window is touched, so a damaged file leaves the
    // present fit as it was.
    if (const char* error = ReadFitSequence(file, index, withData, *sequence)) return error;
    return ApplySequence(*sequence, file, mode, result);
}

// Puts a read sequence into the window in a fixed order: questions about the data, model, data,
// grid and weights, templates and diagram, and last the dialogs and labels. Later steps build on
// earlier ones, as the grid does on data and axes. The model in s is moved out.
const char* FitFrame::ApplySequence(FitSequence& s, xdfile& file, int32_t mode, int32_t* result) {
    const FitModelRecord& r = s.record;
    int32_t bits = 0;
    const bool project = IsProjectContainer(file);

    // What the data will be, asked before anything changes.
    bool takeData = false;
    if (s.dataRead) {
        takeData = (mode & kFitReadTakeData) ||
                   ((mode & kFitReadAskData) &&
                    TitledMessageBox(this, kReplaceFromFile, "Fitmodell laden",
                                     win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES);
    }
    bool byReference = false;
    bool fromObject = false;
    Arry objectX, objectY;
    // The fit of a project may name its data set instead of containing it. There are two ways to
    // get it: by number when the project itself is being restored, or as separate arrays when one
    // fit is taken out of a project file.
    if (!s.hasData && project && r.version > 0 && r.model.key != kFitRecordNoModel) {
        if (mode == (kFitReadTakeData | kFitReadProject)) {
            byReference = r.dataSetNumber >= 0;
        } else if ((mode & kFitReadTakeData) ||
                   ((mode & kFitReadAskData) &&
                    TitledMessageBox(this, kReplaceFromProject, "Fitmodell laden",
                                     win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES)) {
            Arry* arrays[3] = {};
            // The search moves the file's current entry; it is put back so that whoever reads on
            // finds the end of the sequence.
            const uint32_t saved = file.Current();
            const char* error = file.FindDataSetObject(r.dataSetNumber, arrays);
            file.SetCurrent(saved);
            std::unique_ptr<Arry> owned[3] = {std::unique_ptr<Arry>(arrays[0]),
                                              std::unique_ptr<Arry>(arrays[1]),
                                              std::unique_ptr<Arry>(arrays[2])};
            if (error) return error;
            // Still ahead of the first change, so an unsuitable set leaves the window untouched.
            if (!arrays[0] || !arrays[1] || arrays[0]->NumDims() != 1 ||
                arrays[1]->NumDims() != 1 || arrays[0]->Count() != arrays[1]->Count())
                return kFitUnsuitableFile;
            objectX.CopyConstruct(*arrays[0], kArryDouble, 0);
            objectY.CopyConstruct(*arrays[1], kArryDouble, 0);
            fromObject = true;
        }
    }

    // The model.
    if (IsFitDialogOpen() && fitDialog) fitDialog->TakeEdits();
    if (!s.model) {
        DropModel();
    } else {
        SetModel(std::move(s.model));
        bits |= kFitLoadedModel;
        char comment[kFitDescriptionSize];
        std::snprintf(comment, sizeof comment, "%s", r.model.title);
        SetComment(comment);
    }
    ModifiedState(0);
    // Also resets the weight mode, so the recorded mode must be taken over after this call, not
    // before.
    DetachFromFile(false);

    // The data.
    const bool dataLoaded = takeData || byReference || fromObject;
    if (takeData) {
        SetFitData(s.x, s.y, kFitSourceFitFile);
        // A named data set overrides the model title used as the description above.
        if (s.dataName[0]) {
            SetComment(s.dataName);
        }
        // DetachFromFile has cleared this mark; with data taken from the fit file, the window
        // counts as belonging to the file again.
        hasFitFile = 1;
        ModifiedState(0);
    } else if (fromObject) {
        SetFitData(objectX, objectY, kFitSourceDataFile);
    }
    if (dataLoaded) bits |= kFitLoadedData;
    if (dataLoaded && r.version >= 1) {
        curveXMin = r.curveStart;
        curveXMax = r.curveEnd;
        // A point setting outside the accepted range is not used: 2000000 points become the
        // automatic grid.
        curvePoints = r.curvePoints >= kGridAutoDataX && r.curvePoints <= kMaxStoredPoints
                          ? r.curvePoints
                          : kGridAuto;
        // Keeps a damaged record within the known modes. The sign survives for now and is settled
        // further down, once it is clear whether weights came along.
        weightMode = int16_t(std::clamp<int32_t>(r.weighting, -3, 3));
        plotLabelFlags = r.labelFlags;
        // The stored flags say which model curves the window showed; without a
        // model there is nothing to show.
        const int16_t shown = model ? int16_t(kFitCurveShown | kFitDiffShown) : int16_t(0);
        frameFlags = int16_t(r.windowFlags & (shown | kFitSaveDataSet | kFitPrivateCopy));
        dataSetNumber = r.dataSetNumber;
        if (mode == (kFitReadTakeData | kFitReadProject) && (r.windowFlags & kFitPrivateCopy))
            SetDataSource(kFitSourceCopy);
        // A fixed number of points needs no data, so the grid can be made here. The automatic
        // settings wait until data and axes are in place.
        if (curvePoints > 0) SetCurveGrid(curvePoints);
    }
    if (byReference) {
        // The description is the fit's, not the one a new reference would give.
        char kept[kFitDescriptionSize];
        std::memcpy(kept, description, sizeof kept);
        // The set comes from the client by its number. An error here leaves the new model in the
        // window but without its data.
        if (const char* error = TransferData(r.dataSetNumber, true)) return error;
        std::memcpy(description, kept, sizeof kept);
        if (model) model->SetName(description);
        if (r.version >= 2) {
            for (int32_t d = 0; d < std::min(dataY.NumDims(), 2); ++d) {
                const FitDataSection& v = r.section[d];
                // A count of zero or less ends the list: that dimension and those after it keep
                // their full range.
                if (v.count <= 0) break;
                dataX.SetRangeN(uint32_t(v.start), uint32_t(v.count), uint32_t(v.step), d);
                dataY.SetRangeN(uint32_t(v.start), uint32_t(v.count), uint32_t(v.step), d);
            }
            SetSection(nullptr);
        }
        if (mode == (kFitReadTakeData | kFitReadProject) && (r.windowFlags & kFitPrivateCopy))
            SetDataSource(kFitSourceCopy);
    }
    if (s.weightsRead && dataLoaded) {
        // A window on a section of a data set gets its weights over the set's
        // whole block, as the window had them.
        AdoptWeights(s.weights);
    } else if (r.hasWeights && dataLoaded) {
        // The record speaks of weights that did not arrive, so the fit goes on unweighted and the
        // result bit tells the caller.
        weightMode = 0;
        bits |= kFitWeightsDropped;
    } else if (weightMode < 0) {
        weightMode = int16_t(-weightMode);
    }
    // Mode 3 without a weights array would have nothing to weight with, so it falls back to 0.
    if (std::abs(weightMode) == 3 && weights.NumDims() == 0) weightMode = 0;
    if (dataLoaded)
        for (int32_t i = 0; i < s.templatesRead; ++i)
            if (s.templates[i]) curveTemplates[i] = std::move(s.templates[i]);
    if (r.version >= 3 && r.hasDiagram) {
        // All plot flags are cleared first, so exactly the recorded ones are set afterwards.
        // Records before version 3 leave the window's flags alone.
        plotWindow->SetFlag(~0u, false);
        plotWindow->SetFlag(uint32_t(r.plotOptions), true);
    }
    if (dataLoaded && s.diagram) {
        Diagram& target = plotWindow->Dgm();
        const auto spare = int32_t(s.diagram->pointLimit);
        // A negative word is a packed label position, not a setting of the diagram, so it is
        // removed before the contents move into the live one.
        if (spare < 0) s.diagram->pointLimit = 0;
        s.diagram->MoveContents(target, kMoveAxes | kMoveSettings);
        // Doubling pushes the mark out of the 16 bits and turns the scale of 2048 into 4096. The
        // stored 0x8400 becomes 0x0800, which is 2048, and so y is 0.5 again.
        if (spare < 0)
            if (Curve* c = plotWindow->CurveOfSlot(kFitSlotModel))
                c->SetTextPos(0, double(int16_t(spare & 0xFFFF)) / kLabelScaleX,
                              double(int16_t(2 * (uint32_t(spare) >> 16))) / kLabelScaleX);
        // Only now do the axes from the file apply, and ComputeGridValues spaces the points by the
        // scaling of the x axis.
        if (curvePoints <= 0) SetCurveGrid(curvePoints);
        plotWindow->InvalidateData();
    }
    if (model) {
        // Kept across RefreshModel so that a restored project window gets these flags back
        // whatever the refresh did to them.
        const uint32_t flags = plotWindow->Flags();
        RefreshModel();
        if (mode & kFitReadProject) plotWindow->SetFlag(flags, true);
        const int32_t state[2] = {r.paramDialogState, r.paramDialogOffset};
        RestoreDialogState(state);
        // Only a project brings the section dialog back, and only if it was visible when the
        // window was written.
        if (dataLoaded && (mode & kFitReadProject) && r.sectionDialogPos != kFitNoPosition) {
            OpenSectionDialog(nullptr);
            if (sectionDialog && sectionDialog->Widget())
                sectionDialog->Widget()->move(int16_t(uint32_t(r.sectionDialogPos) >> 16),
                                              int16_t(r.sectionDialogPos & 0xFFFF));
        }
    }
    // A fit opened from a file or the clipboard shows its curve over the data,
    // whether or not the window that saved it showed the curve; a project gives
    // the window back as it was.
    if ((bits & kFitLoadedModel) && !project && dataX.NumDims() > 0) ShowFitCurveIfHidden();
    if ((bits & kFitLoadedModel) && model && !IsFitDialogOpen())
        ShowParamLabel();
    else if (plotWindow)
        plotWindow->SetCurveLabel(kFitSlotModel, "");
    UpdateCaption();
    if (result) *result = bits;
    return nullptr;
}

// Saving -------------------------------------------------------------------------------

bool FitFrame::SaveFit(bool saveAs, int32_t mode, bool withComment) {
    if (!model) return false;
    // Mode 3 saves nothing: the window merely stops counting as modified.
    if (mode == 3) {
        ModifiedState(0);
        return true;
    }
    if (IsFitDialogOpen() && fitDialog) fitDialog->TakeEdits();
    RegisterDatafilesResources();
    FileDialogData selector;
    PrepareFitSelector(selector, *this);
    // The known name is used only while hasFitFile is set. After DetachFromFile, fitFileName is
    // still the starting point of the dialog but no longer the target.
    if (!saveAs && hasFitFile && !fitFileName.empty())
        selector.SetOverrideName(fitFileName.c_str());
    char line[kFitDescriptionSize];
    std::snprintf(line, sizeof line, "%s", description);
    CmntCheck check{(frameFlags & kFitSaveDataSet) ? 1 : 0, kSaveWithData};
    CmntDialog comment(this, line, &check, "Fitmodell speichern:");
    const uint32_t flags = kSaveModes[std::clamp(mode, 0, 3)] | kOpenForWriting;
    std::unique_ptr<DataFile> file =
        selector.CreateDataFile(flags, kSaveTitle, withComment ? &comment : nullptr);
    // A null result covers a cancelled selection and a file that is no container; nothing has been
    // changed in the window by then.
    auto* container = dynamic_cast<xdfile*>(file.get());
    if (!container) {
        UpdateCaption();
        return false;
    }
    // Another program may have saved the same fit file since it was read or
    // written here, or does while this one writes: the person is asked.
    if (!fitFileGuard.ConfirmSave(*container, selector.GetName(), this, kSaveTitle)) {
        container->Close(false);
        UpdateCaption();
        return false;
    }
    // Comment and check mark are taken over only when writing really begins, so a cancel before
    // this keeps the old ones.
    SetComment(line);
    frameFlags =
        int16_t(check.state ? (frameFlags | kFitSaveDataSet) : (frameFlags & ~kFitSaveDataSet));
    const char* error =
        WriteFitRecords(*container, check.state ? kFitWriteFile : kFitWriteModelOnly);
    if (error) {
        // The replaced file keeps its old contents.
        container->AbortWrite();
    } else {
        // Closing can fail too, so its result counts as the result of the save.
        error = container->Close(true);
    }
    // An empty text: the person kept the file another program saved meanwhile.
    if (error && !*error) {
        UpdateCaption();
        return false;
    }
    if (error) {
        selector.ShowError(error);
    } else {
        fitFileName = selector.GetName();
        // Done after the close, because the guard has to know the file as this window left it;
        // otherwise the window's own save could look like that of another program.
        fitFileGuard.Remember(fitFileName.c_str());
        hasFitFile = 1;
        ModifiedState(0);
        AddRecentFitFile(fitFileName);
    }
    UpdateCaption();
    return error == nullptr;
}

// True means the caller may replace the model. That holds when there is nothing to save, after a
// no, and after a save that succeeded; a cancelled or failed save stops the caller as well.
bool FitFrame::AskSaveModel(const char* question) {
    if (!model || !(State() & kWinModified)) return true;
    const std::string caption = GetWindowText();
    const int answer = TitledMessageBox(this, question, caption.c_str(),
                                        win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    if (answer == win::IDCANCEL) return false;
    if (answer == win::IDYES) return SaveFit(false, 0, true);
    return true;
}

// Opening ------------------------------------------------------------------------------

int32_t FitFrame::LoadModelFile(const char* name, int32_t index, int32_t dataMode) {
    RegisterDatafilesResources();
    FileDialogData selector;
    PrepareFitSelector(selector, *this);
    if (name && *name) selector.SetOverrideName(name);
    if (!selector.Select(kSelectOpenDialog, kLoadTitle)) return 0;
    XtdDataFile file;
    if (!selector.OpenDataFile(file)) return 0;
    const std::string chosen = selector.GetName();
    const int32_t n = CountFitRecords(file);
    int32_t result = 0;
    const char* error = nullptr;
    if (n > 0) {
        // -2 takes the last fit of the file. Any other index outside the file takes the only fit
        // or asks, proposing the last one; the dialog counts from 1.
        if (index < 0 || index >= n) {
            if (index == -2) {
                index = n - 1;
            } else if (n == 1) {
                index = 0;
            } else {
                int32_t choice = n;
                IntInputDialog dialog(this, "Fitmodell-Auswahl",
                                      "Welches Fitmodell soll geladen werden?", &choice, 1, n,
                                      kFitModelHelp);
                if (dialog.RunModal() != win::IDOK) return 0;
                index = choice - 1;
            }
        }
        // A referenced data set does not count as the window's own, since replacing it here loses
        // nothing: the set remains in the client.
        const bool ownData = dataX.NumDims() > 0 && dataSource != kFitSourceReference;
        // A negative dataMode loads the model alone, 0 takes the data without asking, and a
        // positive one asks if the window has data of its own.
        const int32_t mode = dataMode < 0                 ? 0
                             : (dataMode != 0 && ownData) ? kFitReadAskData
                                                          : kFitReadTakeData;
        error = ReadFitRecords(file, index, mode, &result);
        if (!error) {
            fitFileName = chosen;
            fitFileGuard.Remember(chosen.c_str());
            // After loading only a model the window is not tied to the file, so a plain save asks
            // for a name instead of overwriting the file the model came from.
            if (result & kFitLoadedData) hasFitFile = 1;
            AddRecentFitFile(chosen);
        }
    } else {
        error = kFitNoFitData;
    }
    file.Close(false);
    if (error) selector.ShowError(error);
    UpdateCaption();
    return result;
}

void FitFrame::CmOpenFit() {
    if (!AskSaveModel(kFitLoadQuestion)) return;
    LoadModelFile(nullptr, -1, 0);
}

void FitFrame::CmLoadModel() {
    // The same question as in CmOpenFit, but the -1 below leaves the window's data in place and
    // exchanges only the model.
    if (!AskSaveModel(kFitLoadQuestion)) return;
    LoadModelFile(nullptr, -1, -1);
}

void FitFrame::CmDescription() {
    RegisterDatafilesResources();
    char line[kFitDescriptionSize];
    // Edited in a copy, so cancelling the dialog leaves the description untouched.
    std::snprintf(line, sizeof line, "%s", description);
    const std::string caption = std::string("Kommentar zu ") + GetWindowText();
    CmntDialog dialog(this, line, nullptr, caption.c_str());
    if (dialog.RunModal() != win::IDOK) return;
    SetComment(line);
    ModifiedState(1);
    UpdateCaption();
}

// The clipboard ------------------------------------------------------------------------

bool FitFrame::CopyAll() {
    // Uses the same writer as the files, in clipboard mode, so data and weights go along and Paste
    // can read them with ReadFitRecords.
    XtdClipbdFile clip;
    const char* error = WriteFitRecords(clip, kFitWriteClipboard);
    if (!error) error = clip.CopyToClipboard(GetHandle(), nullptr, kClipCurveFit);
    return error == nullptr;
}

// Takes a whole fit or, failing that, a plain data set from the clipboard, in which case the model
// stays. The result tells whether it worked even when showErrors is false and no message appears.
bool FitFrame::Paste(bool showErrors) {
    const int32_t format = FindClipboardFormat();
    const char* error = nullptr;
    if (format == kClipCurveFit) {
        XtdClipbdFile clip(GetHandle(), kClipCurveFit);
        error = clip.OpenError();
        if (!error) {
            int32_t result = 0;
            error = ReadFitRecords(clip, 0, kFitReadTakeData, &result);
            clip.Release();
            if (!error) {
                // What was pasted exists in no file, so the window counts as modified and a save
                // asks for a name.
                ModifiedState(1);
                hasFitFile = 0;
                UpdateCaption();
                // No dialog covered the window: the pasted fit is drawn now, its
                // curve with its label, not at the next event that repaints.
                plotWindow->Redraw(true);
            }
        }
    } else if (format == kClipDataSet || format == kClipDataSetObject) {
        Arry* arrays[3] = {};
        char name[kFitDescriptionSize] = {};
        error = ReadClipboardArrays(GetHandle(), arrays, kArryDouble, name);
        // Owned at once, so the arrays are freed on every way out, also after an error.
        std::unique_ptr<Arry> owned[3] = {std::unique_ptr<Arry>(arrays[0]),
                                          std::unique_ptr<Arry>(arrays[1]),
                                          std::unique_ptr<Arry>(arrays[2])};
        if (!error && (!arrays[0] || !arrays[1])) error = kFitUnsuitableFile;
        if (!error) error = SetFitData(*arrays[0], *arrays[1], kFitSourceDataFile);
        if (!error) {
            if (name[0]) SetComment(name);
            NoteModelChange();
            ModifiedState(1);
            UpdateCaption();
        }
    } else {
        error = kNoFormat;
    }
    if (error && showErrors) ErrorBoxTitled(this, error, kPasteHeading);
    return error == nullptr;
}

// The plot's settings dialogs ---------------------------------------------------------

void FitFrame::CmAxes() {
    Diagram& d = plotWindow->Dgm();
    // The dialog works on the live diagram, so an edit still open there is finished before it and
    // again after it.
    FinishDiagramEdit(d);
    const std::string title = std::string("Achsenlayout - ") + plotWindow->DiagWindow::title;
    AchsenDialog dialog(plotWindow, &d, -1, kAxisPageScale, title.c_str());
    if (dialog.RunModal() == win::IDOK) ModifiedState(1);
    FinishDiagramEdit(d);
    plotWindow->Redraw(true);
}

void FitFrame::CmCurveStyle() {
    Diagram& d = plotWindow->Dgm();
    FinishDiagramEdit(d);
    const std::string title = std::string("Kurvendarstellung - ") + plotWindow->DiagWindow::title;
    KurvenDialog dialog(plotWindow, &d, 0, 0, title.c_str());
    if (dialog.RunModal() == win::IDOK) ModifiedState(1);
    FinishDiagramEdit(d);
    // Redrawn after a cancel too; only OK marks the window as modified.
    plotWindow->Redraw(true);
}

// Projects -------------------------------------------------------------------------------

void FitFrame::ProjectInfo(ProjectWindowRecord& record) {
    // The fit sequence, then the fit file's name.
    record.recordType = 1;
    // recordType 1 announces that a fit sequence follows; LoadFitFrameFromProject leaves the
    // window empty on 0. The plot flags in values[0] are set again by ReadFromProject.
    record.second = 1;
    record.values[0] = int32_t(plotWindow->Flags());
}

// The order is part of the format: ReadFromProject looks for the file name behind the fit
// sequence.
const char* FitFrame::WriteProjectRecord(xdfile& file) {
    if (const char* error = WriteFitRecords(file, kFitWriteProject)) return error;
    return file.WriteFileName(fitFileName.c_str(), hasFitFile != 0);
}

bool FitFrame::ModifiedState(int32_t code) {
    // A window recorded in the saved project is saved with the project.
    if (code == -4) hasFitFile = 0;
    return DMDIChild::ModifiedState(code);
}

const char* FitFrame::ReadFromProject(xdfile& file, const ProjectWindowRecord& record) {
    // Set before the fit is read, because records before version 3 bring no flags of their own
    // that would be applied later.
    plotWindow->SetFlag(~0u, false);
    plotWindow->SetFlag(uint32_t(record.values[0]), true);
    int32_t result = 0;
    const char* error = ReadFitRecords(file, -1, kFitReadTakeData | kFitReadProject, &result);
    if (!error) {
        // ApplySequence made a fixed grid before the diagram's axes were taken over. Making it
        // again spaces the points by the restored axis, for example evenly in the logarithm.
        if (curvePoints > 0) SetCurveGrid(curvePoints);
        // The file name follows the sequence.
        const int32_t next = file.FindEntryFrom(kXdfText, int32_t(file.Current()) + 1);
        if (next >= 0) {
            NewStr name;
            bool flag = false;
            if (!file.ReadFileName(file.GetTypeOrdinal(next, kXdfText), name, &flag))
                fitFileName = name.Text();
        }
        // The restored window belongs to the project. fitFileName only proposes the name when the
        // fit is saved separately.
        hasFitFile = 0;
    }
    UpdateCaption();
    return error;
}

// Creates a fit window as recorded in a project and fills it. Returns null on success, otherwise
// an error text.
const char* LoadFitFrameFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                                    int32_t id) {
    auto* frame = new FitFrame(&client, id);
    if (!frame->CreateRestored(PlacementFromRecord(record, kFitWidth, kFitHeight),
                               record.layerWord)) {
        // A frame whose window was not created is deleted here. Once created it stays, even if
        // reading its fit fails afterwards and the error goes back to the caller.
        delete frame;
        return FileErrorText(kFileUnknownObject);
    }
    if (record.recordType == 0) return nullptr;
    const char* error = frame->ReadFromProject(file, record);
    // Marks the window as recorded in the project, which must follow the reading because loading
    // changes the state itself.
    if (!error) frame->ModifiedState(-4);
    return error;
}
