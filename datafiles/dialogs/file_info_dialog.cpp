// The file-information dialog.
#include "datafiles/dialogs/file_info_dialog.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "datafiles/clip_formats.h"
#include "datafiles/data_file.h"
#include "datafiles/dialogs/bin_format_dialog.h"
#include "datafiles/dialogs/file_detail_dialog.h"
#include "datafiles/dialogs/info_graph.h"
#include "datafiles/file_handles.h"
#include "datafiles/file_info_listing.h"
#include "datafiles/path_names.h"
#include "datafiles/unknown_file.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "platform/qt/controls.h"
#include "uikit/controls/bound_check.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"

#include <QWidget>

#include <algorithm>
#include <memory>

using namespace win;

namespace {

// Label and pattern alternate, separated by bars. The order matters to callers: their filterIndex
// counts these pairs from 1, so a pair inserted in the middle shifts what the later numbers
// select.
constexpr const char* kInfoFilter =
    "Velquo Daten (*.xdf)|*.xdf|Fitdateien (*.fmo)|*.fmo|Diagrammdateien (*.dgm)|*.dgm|"
    "Bildbearbeitungsdateien (*.dim)|*.dim|Projektdateien (*.dpr)|*.dpr|"
    "Textformate   (*.txt, *.asc, *.csv)|*.txt;*.asc;*.csv|"
    "Optik-Messungen  (*.trn, *.rfl, *.pds, *.spc)|*.trn;*.rfl;*.pds;*.spc|"
    "Optik-Daten und Referenzen (*.trd, *.ird, *.pdd, *.ord)|*.trd;*.ird;*.pdd;*.ord|"
    "ASYST-Format  (*.dat)|*.dat|Alle Dateien  (*.*)|*.*|";
constexpr const char* kChooseTitle = "Datei für Info auswählen";
constexpr const char* kEmptyText = "Datei ist leer";
// The notification code handed to the file combo box in the constructor; the response table maps
// the same code to BrowseClicked, so both have to use this constant.
constexpr int32_t kBrowseCode = 0x7F00;
constexpr const char* kDefaultNameFormat = "InfoFName%d";

// The display group's choices.
enum Display { kAuto = 0, kText = 1, kBinary = 2, kGraph = 3 };

// One string for the whole process, not per dialog, so a dialog opened later can begin with the
// file that an earlier one showed.
std::string& LastShown() {
    static std::string last;
    return last;
}

// For an XDF file the result points into xdfKind and must be used while that string lives. The
// temporary made from "XDF" in ShowFile lasts until the end of the SetDlgItemText call, which is
// long enough.
const char* KindText(int32_t detected, const std::string& xdfKind) {
    switch (detected) {
    case kInfoKindXdf:
        return xdfKind.c_str();
    case kInfoKindAsyst:
        return "Asyst Datafile";
    case kInfoKindText:
        return "Ascii-Text";
    default:
        return "unbekannt/binär";
    }
}

} // namespace

// The display buttons are handled as one range, so their four ids must follow each other in the
// order of the Display enum: DisplayClicked gets the choice by subtracting IDC_INFO_AUTO from the
// id.
VQ_DEFINE_RESPONSE_TABLE(FileInfoDialog, HDialog,
                         OnCommand<&FileInfoDialog::ChooseClicked>(IDC_INFO_CHOOSE),
                         OnNotify<&FileInfoDialog::BrowseClicked>(IDC_INFO_FILES, kBrowseCode),
                         OnNotify<&FileInfoDialog::ComboDoubleClicked>(IDC_INFO_FILES, CBN_DBLCLK),
                         OnNotify<&FileInfoDialog::ComboSelected>(IDC_INFO_FILES, CBN_SELCHANGE),
                         OnCommandRange<&FileInfoDialog::DisplayClicked>(IDC_INFO_AUTO,
                                                                         IDC_INFO_AUTO + 3),
                         OnNotify<&FileInfoDialog::ListSelected>(IDC_INFO_LIST, LBN_SELCHANGE),
                         OnNotify<&FileInfoDialog::ListDoubleClicked>(IDC_INFO_LIST, LBN_DBLCLK),
                         OnCommand<&FileInfoDialog::DetailsClicked>(IDC_INFO_DETAILS),
                         OnCommand<&FileInfoDialog::LoadClicked>(IDC_INFO_LOAD),
                         OnCommand<&FileInfoDialog::CopyClicked>(IDC_INFO_COPY))

FileInfoDialog::FileInfoDialog(Window* owner, const char* fileName, ProfileKey* key,
                               int32_t filterIndex, const int32_t* loadable)
    : HDialog(owner, (RegisterDatafilesResources(),
                      HDialogDef{kFileInfoHelpId, kFileInfoTemplate, nullptr, nullptr})),
      format_(DefaultBinImportFormat) {
    // State 0 makes ChooseFile show this name at once, without looking at the combo box or asking
    // the user. Choose then sets state 2, so this happens once.
    if (fileName && *fileName) {
        fileName_ = fileName;
        nameState_ = 0;
    }
    ownData_.SetFilter(kInfoFilter);
    ownData_.SetDefaultExtension("xdf");
    ownData_.SetFilterIndex(std::max(filterIndex, 1));
    ownData_.SetParent(this);
    // The list ends at its first value below 1: {5, 7, 0} gives types 5 and 7. A null pointer
    // leaves the load button disabled, whereas a list without types enables it for whole files.
    if (loadable) {
        hasLoadable_ = true;
        for (const int32_t* t = loadable; *t >= 1; ++t)
            loadable_.push_back(*t);
    }
    // A format the key already has is kept. The default is set before the key goes to the combo
    // box in the next statement.
    if (key && (!key->NameFormat() || !*key->NameFormat())) key->SetNameFormat(kDefaultNameFormat);
    files_ = new FileComboBox(this, IDC_INFO_FILES, kBrowseCode, key);
    graph_ = new InfoGraph(this, IDC_INFO_GRAPH);
}

FileInfoDialog::~FileInfoDialog() = default;

void FileInfoDialog::SetupWindow() {
    HDialog::SetupWindow();
    SetWindowText(InfoCaption("Datei-Info", Parent()));
    // Qt delivers drag and drop events to a widget that accepts drops; NativeEvent depends on
    // this.
    Widget()->setAcceptDrops(true);
    SetDisplay(kAuto);
    ShowGraph(false);
    // The button is hidden but its command stays in use: the message posted at the end of this
    // method arrives as a click on it.
    if (Window* hidden = GetDlgItem(IDC_INFO_CHOOSE)) hidden->ShowWindow(SW_HIDE);
    if (Window* load = GetDlgItem(IDC_INFO_LOAD)) load->EnableWindow(hasLoadable_);
    UpdateButtons();
    // Posted rather than called, so that the first file is chosen after the setup has returned.
    // ChooseClicked may then open a file dialog or an error box over a finished window.
    Post(WM_COMMAND, MAKEWPARAM(IDC_INFO_CHOOSE, BN_CLICKED), 0);
}

// A drop that TakeDroppedFile accepts counts as handled even when it yields no name; then the file
// on show simply stays.
bool FileInfoDialog::NativeEvent(QWidget* target, QEvent* event) {
    std::string name;
    if (target == Widget() && TakeDroppedFile(event, name)) {
        if (!name.empty()) Choose(name);
        return true;
    }
    return HDialog::NativeEvent(target, event);
}

int32_t FileInfoDialog::Display() const {
    for (int32_t i = 0; i < 4; ++i) {
        if (IsDlgButtonChecked(IDC_INFO_AUTO + i) == BST_CHECKED) return i;
    }
    return kAuto;
}

// Sets all four buttons, not just the new one, because Display returns the first checked one it
// finds and a leftover check would win over a higher choice.
void FileInfoDialog::SetDisplay(int32_t display) {
    for (int32_t i = 0; i < 4; ++i)
        CheckDlgButton(IDC_INFO_AUTO + i, i == display ? BST_CHECKED : BST_UNCHECKED);
}

// List and graph are shown in turn, and hiding the list keeps its rows and selection.
// DisplayClicked uses graphShown_ to return to the list without reading the file again.
void FileInfoDialog::ShowGraph(bool graph) {
    graphShown_ = graph;
    if (Window* list = GetDlgItem(IDC_INFO_LIST)) list->ShowWindow(graph ? SW_HIDE : SW_SHOW);
    graph_->ShowWindow(graph ? SW_SHOW : SW_HIDE);
}

// --- Choosing a file ------------------------------------------------------------

void FileInfoDialog::ChooseClicked() {
    ChooseFile(true);
}

void FileInfoDialog::BrowseClicked() {
    ChooseFile(false);
}

void FileInfoDialog::ComboDoubleClicked() {
    ChooseFile(false);
}

// Finds the next file in stages: a name given by the caller, then the combo box text, in state 1
// also the last shown name, and at last the open dialog. A candidate that no longer exists falls
// through to the dialog. With testCombo false and state 2 the dialog comes up directly.
void FileInfoDialog::ChooseFile(bool testCombo) {
    if (nameState_ == 0) {
        Choose(fileName_);
        return;
    }
    if (testCombo || nameState_ == 1) {
        std::string candidate = files_->GetWindowText();
        if (candidate.empty() && nameState_ == 1) candidate = LastShown();
        if (!candidate.empty() && FileExists(candidate.c_str())) {
            Choose(candidate);
            return;
        }
    }
    ownData_.SetDialogFlags(kOfnFileMustExist | kOfnHideReadOnly);
    if (!fileName_.empty()) ownData_.SetName(fileName_.c_str(), 0);
    // Cancelling leaves the name, the state and the display as they were.
    if (ownData_.RunOpenDialog(kChooseTitle) == 0) return;
    Choose(ownData_.GetName());
}

// Name, state and last shown name are set before the file is opened and stay set if that fails.
// The recent list is extended if the file could be opened, even when its content could not be
// listed, as ShowFile returns true in that case.
bool FileInfoDialog::Choose(const std::string& name) {
    fileName_ = name;
    nameState_ = 2;
    LastShown() = name;
    const bool opened = ShowFile(true);
    if (opened) {
        files_->AddRecent(name.c_str());
        files_->SaveRecent();
    }
    return opened;
}

// A name picked from the list that cannot be opened is dropped from the recent names, and the last
// shown name is left alone.
void FileInfoDialog::ComboSelected() {
    const int index = files_->GetSelIndex();
    if (index < 0) return;
    const std::string name = files_->GetString(index);
    fileName_ = name;
    nameState_ = 2;
    if (ShowFile(true)) {
        LastShown() = name;
    } else {
        files_->RemoveName(name.c_str());
        files_->SaveRecent();
    }
}

// --- Showing a file -------------------------------------------------------------

namespace {
// Null until SetImageFileDescriber is called; image files are then listed as a hex dump.
ImageFileDescriber imageDescriber = nullptr;

// Camera RAW files carry no signature that the probe knows; their names tell
// them (the image layer's table has them), and the image reader decides
// whether it can describe them.
bool IsCameraRawName(const char* name) {
    const auto namesFormat = ImageProbe().namesFormat;
    return namesFormat && namesFormat(name, "RAW");
}
} // namespace

void SetImageFileDescriber(ImageFileDescriber describer) {
    imageDescriber = describer;
}

// Opens the file, settles which view to use, fills the list and, for a graph, draws. With `detect`
// the kind is probed anew; without it detected_ from the earlier call is reused, as after a change
// of the display choice. False means that the file could not be opened; errors in reading its
// content are put in the list and still return true.
bool FileInfoDialog::ShowFile(bool detect) {
    auto* list = DlgItem<ListBox>(IDC_INFO_LIST);
    DataFile file;
    if (const char* error = file.OpenRead(fileName_.c_str(), false)) {
        if (list) list->ClearList();
        SetDlgItemText(IDC_INFO_NAME, "");
        ShowGraph(false);
        ShowError(error);
        return false;
    }
    const int32_t handle = file.Handle();
    int32_t display = Display();
    bool newDetection = false;
    std::string xdfKind;
    if (detect) {
        SetDlgItemText(IDC_INFO_NAME, fileName_);
        UnknownFile probe;
        const FileKindInfo info = probe.Detect(handle, fileName_.c_str());
        int32_t kind = FileKindGroup(info.kind);
        // The image group of the probe's codes, or a camera RAW by its name.
        imageFile_ = kind == 64 || IsCameraRawName(fileName_.c_str());
        // Other groups, images among them, are folded into binary. That is why imageFile_ is set
        // before this step: afterwards an image could not be told from other binary data.
        if (kind != kInfoKindXdf && kind != kInfoKindAsyst && kind != kInfoKindText)
            kind = kInfoKindBinary;
        // Compares with the kind of the previous file, so it must precede the assignment to
        // detected_. A hex view chosen for one text file carries over to the next text file, but a
        // change of kind returns to automatic, and an XDF file does so every time.
        if ((kind == kInfoKindXdf || kind != detected_) && display != kAuto) {
            display = kAuto;
            SetDisplay(kAuto);
        }
        newDetection = detected_ != kind;
        detected_ = kind;
        SetDlgItemText(IDC_INFO_KIND, KindText(detected_, "XDF"));
    }
    if (display == kGraph && detected_ != kInfoKindXdf) {
        // The dialog edits a copy, so a cancelled one leaves format_ untouched for the next graph
        // or copy. Cancelling also gives up the graph and shows the detected kind instead.
        BinImportFormat edited = format_;
        if (RunBinFmtDialog(this, &edited, file.Length(), fileName_.c_str()) == 1) {
            format_ = edited;
        } else {
            display = kAuto;
            SetDisplay(kAuto);
        }
    }
    const int32_t shown = display == kText     ? kInfoKindText
                          : display == kBinary ? kInfoKindBinary
                          : display == kGraph  ? kInfoKindGraph
                                               : detected_;
    // A graph of an XDF object keeps the listing it was chosen from.
    if (shown == kInfoKindGraph && detected_ == kInfoKindXdf && !detect && !newDetection &&
        shown_ == kInfoKindXdf) {
        // The list is hidden without being cleared because DrawSelection takes the entry from its
        // selected row. DrawSelection opens the file itself, so this handle is closed first.
        file.Close(false);
        ShowGraph(true);
        DrawSelection(false);
        return true;
    }
    shown_ = shown;
    if (list) list->ClearList();
    ShowGraph(shown_ == kInfoKindGraph && detected_ != kInfoKindXdf);
    FileListing listing;
    const char* error = nullptr;
    // Declared outside the branches below because `error` may point into it until ShowError has
    // run. The describer is called within a branch condition: if it succeeds, that condition fails
    // and the next branch finds the text already filled. An empty text ends in the hex dump.
    std::string imageText; // an image file's description, or its reader's message
    raw_.clear();
    headerLines_ = 0;
    if (shown_ == kInfoKindAsyst) {
        error = ListAsystFile(handle, listing);
    } else if (shown_ == kInfoKindText) {
        error = ListTextFile(handle, listing);
    } else if (shown_ == kInfoKindXdf || (shown_ == kInfoKindGraph && detected_ == kInfoKindXdf)) {
        error = ListXdfFile(handle, listing);
        if (!error) {
            // The rows above the first entry. Row numbers are turned into entry numbers with this
            // count, and it was reset to 0 above so that other listings are not shifted.
            headerLines_ = listing.headerLines;
            SetDlgItemText(IDC_INFO_KIND, listing.kindText);
        }
        // Reached when the graph is chosen while an XDF file is shown as text or hex: the object
        // list has to be rebuilt first. From here on shown_ describes that list, while the local
        // `display` still asks for the drawing further down.
        if (shown_ == kInfoKindGraph) shown_ = kInfoKindXdf;
    } else if (shown_ == kInfoKindGraph) {
        RandomImport values;
        if (!(error = values.Attach(handle))) {
            try {
                Arry array;
                error = values.ReadArray(array, format_);
                for (int32_t i = 0; !error && array.Data() && i < array.Length(); ++i)
                    raw_.push_back(array.Value1D(i));
            } catch (const AnyError& e) {
                error = e.What();
            }
            // Also reached after a caught error, so the handle is given back before `file` closes
            // it.
            values.Detach();
        }
    } else if (imageFile_ && shown_ == kInfoKindBinary && imageDescriber &&
               !imageDescriber(fileName_.c_str(), imageText) && !imageText.empty()) {
        // An image file its reader refuses shows the reader's message.
        error = imageText.c_str();
    } else if (imageFile_ && shown_ == kInfoKindBinary && imageDescriber && !imageText.empty()) {
        // An image file lists its description, line by line.
        const std::string& text = imageText;
        // CR, LF and the pair CR LF each end a line, and blank lines are kept: "a\r\n\r\nb" gives
        // "a", "" and "b". A break at the very end adds no empty row.
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find_first_of("\r\n", at);
            if (end == std::string::npos) end = text.size();
            listing.lines.push_back(text.substr(at, end - at));
            at = end;
            if (at < text.size() && text[at] == '\r') ++at;
            if (at < text.size() && text[at] == '\n') ++at;
        }
    } else {
        error = ListHexDump(handle, listing);
    }
    if (list) {
        for (const std::string& line : listing.lines)
            list->AddString(line);
    }
    // Closed before any drawing, since DrawSelection opens the same file again.
    file.Close(false);
    // Rows listed before the error stay visible; ShowError adds the file name and the message
    // below them.
    if (error) {
        ShowError(error);
        return true;
    }
    if (display == kGraph) {
        ShowGraph(true);
        if (detected_ == kInfoKindXdf) {
            DrawSelection(false);
        } else {
            InfoCurve curve;
            // The raw values have no x data, so their index serves: 5 and 7 become the points (0,
            // 5) and (1, 7).
            for (size_t i = 0; i < raw_.size(); ++i) {
                curve.x.push_back(static_cast<double>(i));
                curve.y.push_back(raw_[i]);
            }
            graph_->SetCurves({curve});
        }
    }
    UpdateButtons();
    return true;
}

// Appends to the list without clearing it and brings the list to the front, as the message would
// be hidden behind a graph.
void FileInfoDialog::ShowError(const char* message) {
    if (auto* list = DlgItem<ListBox>(IDC_INFO_LIST)) {
        list->AddString(fileName_);
        list->AddString("Fehler :");
        list->AddString(message);
    }
    ShowGraph(false);
    UpdateButtons();
}

// --- Selection, graph and buttons -------------------------------------------------

int32_t FileInfoDialog::SelectedEntry() const {
    // Negative without a selection and also for a header row: with three header lines, row 5 is
    // entry 2 and row 1 gives -2. Callers must test for below zero, not for -1.
    auto* list = DlgItem<ListBox>(IDC_INFO_LIST);
    const int selected = list ? list->GetSelIndex() : -1;
    return selected < 0 ? -1 : selected - headerLines_;
}

// Reads the selected entry from the file and puts its curves or picture in the graph; without a
// usable selection it takes entry 0. On failure it returns to the list and the automatic display.
// `quiet` suppresses just the message for an entry that has no graph, not file errors.
bool FileInfoDialog::DrawSelection(bool quiet) {
    int32_t entry = SelectedEntry();
    if (entry < 0) entry = 0;
    DataFile file;
    xdfile container;
    const char* error = file.OpenRead(fileName_.c_str(), false);
    if (!error) error = container.OpenHandle(file.Handle(), false);
    std::vector<InfoCurve> curves;
    std::unique_ptr<InfoPicture> picture;
    bool drawable = false;
    if (!error) {
        const XdfEntry* record = container.Entry(static_cast<uint32_t>(entry));
        const int32_t type = record ? record->type : 0;
        // The entry has to be made current first: the reads below are given -1 or no number at
        // all, not the entry.
        container.SetCurrent(static_cast<uint32_t>(entry));
        // Starts as nulls so that the delete loop below can run over all three, whichever of them
        // a read has filled. The loop stands after the catch and so frees them on an exception as
        // well.
        Arry* arrays[3] = {};
        try {
            if (type == kXdfArray) {
                drawable = true;
                error = container.ReadArray(-1, &arrays[0], 0, -1);
                if (!error && arrays[0]) curves = CurvesOfArray(*arrays[0]);
            } else if (type == kXdfDataSet) {
                drawable = true;
                error = container.ReadDataSetArrays(-1, arrays, -3, -1, nullptr, nullptr);
                if (!error) curves = CurvesOfDataSet(arrays[0], arrays[1], arrays[2]);
            } else if (type == kXdfDataSetObject) {
                drawable = true;
                error = container.ReadDataSetObject(-1, arrays, nullptr, nullptr);
                if (!error) curves = CurvesOfDataSet(arrays[0], arrays[1], arrays[2]);
            } else if (const InfoPictureReader read = GetInfoPictureReader()) {
                // Diagrams, axes, curves and plots: the plot model reads and draws them.
                picture = read(container, type, error);
                // An error counts as drawable here so that the user sees the reader's own message,
                // not the one saying that there is no graph.
                drawable = picture != nullptr || error != nullptr;
            }
        } catch (const AnyError& e) {
            // Too little memory for the values: the message, not an end of the dialog.
            error = e.What();
        }
        for (Arry* a : arrays)
            delete a;
        container.Detach();
    }
    file.Close(false);
    if (!error && !drawable) {
        if (!quiet) ErrorBox(this, kInfoNoGraphText);
        SetDisplay(kAuto);
        ShowGraph(false);
        return false;
    }
    if (error) {
        FileErrorBox(this, fileName_.c_str(), error, nullptr, 0);
        SetDisplay(kAuto);
        ShowGraph(false);
        return false;
    }
    if (picture)
        graph_->SetPicture(std::move(picture));
    else
        graph_->SetCurves(std::move(curves));
    ShowGraph(true);
    return true;
}

// Derives the buttons from the shown listing, the detected kind and the selected row, so it has to
// run after a change to any of these.
void FileInfoDialog::UpdateButtons() {
    auto* list = DlgItem<ListBox>(IDC_INFO_LIST);
    const int selected = list ? list->GetSelIndex() : -1;
    int32_t type = -1;
    if (shown_ == kInfoKindXdf && list && selected >= 0)
        type = ListedRecordType(list->GetString(selected));
    // Copying stays enabled for the other views, where CopyClicked can import the file as numbers.
    // An XDF listing needs a selected record with a clipboard format, and the text view of an XDF
    // file needs a selected line.
    bool copy = true;
    if (shown_ == kInfoKindXdf) {
        copy = type >= 0 && RecordTypeClipFormat(type) != -1;
    } else if (detected_ == kInfoKindXdf && shown_ == kInfoKindText) {
        copy = selected >= 0;
    }
    if (Window* button = GetDlgItem(IDC_INFO_COPY)) button->EnableWindow(copy);
    if (Window* details = GetDlgItem(IDC_INFO_DETAILS))
        details->EnableWindow(!fileName_.empty() && detected_ != kInfoKindNone);
    if (hasLoadable_) {
        const bool object = shown_ == kInfoKindXdf && type >= 1 &&
                            std::find(loadable_.begin(), loadable_.end(), type) != loadable_.end();
        // The caption is rewritten when the state flips, not on each selection. LoadClicked and
        // CopyXdfObject read objectLoading_ to learn whether the owner can take the selected
        // object.
        if (object != objectLoading_) {
            objectLoading_ = object;
            SetDlgItemText(IDC_INFO_LOAD, object ? "Objekt &laden" : "Datei &laden");
        }
    }
}

void FileInfoDialog::DisplayClicked(UINT id) {
    SetDisplay(static_cast<int32_t>(id) - IDC_INFO_AUTO);
    if (fileName_.empty() || nameState_ != 2) return;
    // Going from the graph of an XDF entry back to automatic needs no reading: the object list is
    // still filled behind the graph, and its selection survives.
    if (Display() == kAuto && detected_ == kInfoKindXdf && graphShown_ && shown_ == kInfoKindXdf) {
        ShowGraph(false);
        return;
    }
    ShowFile(false);
}

void FileInfoDialog::ListSelected() {
    UpdateButtons();
}

void FileInfoDialog::ListDoubleClicked() {
    if (shown_ != kInfoKindXdf) return;
    // The graph button is checked after a successful drawing; on failure DrawSelection has already
    // set the display back to automatic.
    if (DrawSelection(false)) SetDisplay(kGraph);
}

void FileInfoDialog::DetailsClicked() {
    InspectFile(this, fileName_.c_str());
}

// The request lives on the stack, so it has to be sent, not posted, and the owner may use the
// pointer only during the call. Without an owner the answer is 0, which CopyXdfObject treats as a
// refusal.
LRESULT FileInfoDialog::AskOwner(int32_t what, int32_t index, WPARAM word) {
    Window* owner = Parent();
    if (!owner) return 0;
    FileInfoRequest request;
    request.what = what;
    request.objectIndex = index;
    request.fileName = fileName_;
    return owner->Send(WM_FILEINFO_REQUEST, word, reinterpret_cast<LPARAM>(&request));
}

void FileInfoDialog::LoadClicked() {
    if (fileName_.empty()) return;
    auto* list = DlgItem<ListBox>(IDC_INFO_LIST);
    const int selected = list ? list->GetSelIndex() : -1;
    if (objectLoading_ && selected >= 0) {
        AskOwner(kInfoKindXdf, selected - headerLines_, kFileInfoObject);
        return;
    }
    // In a text listing row 0 is no line of its own: row 3 asks for index 2, while row 0, no
    // selection and the other views give -1.
    const int32_t index = shown_ == kInfoKindText && selected >= 1 ? selected - 1 : -1;
    AskOwner(shown_ == kInfoKindGraph ? kInfoKindGraph : shown_, index, kFileInfoWholeFile);
}

bool FileInfoDialog::CopyXdfObject(int32_t entry) {
    const char* message = CopyObjectToClipboard(GetHandle(), fileName_.c_str(), entry);
    if (!message) return true;
    // Compares the pointer, not the text, so the copy function must hand back this very constant
    // for the case to be recognised. If the owner declines, the original message is shown; for a
    // type it cannot load, a different one.
    if (message == kClipTypeNotCopiedText) {
        if (objectLoading_) {
            if (AskOwner(kInfoKindXdf, entry, kFileInfoObject | kFileInfoCopy) == 1) return true;
        } else {
            message = kInfoNoCopyText;
        }
    }
    FileErrorBox(this, fileName_.c_str(), message, nullptr, 0);
    return false;
}

void FileInfoDialog::CopyClicked() {
    if (fileName_.empty()) return;
    auto* list = DlgItem<ListBox>(IDC_INFO_LIST);
    const int selected = list ? list->GetSelIndex() : -1;
    if (shown_ == kInfoKindXdf) {
        // Header rows would give a negative entry and are ignored.
        if (selected >= headerLines_) CopyXdfObject(selected - headerLines_);
        return;
    }
    if (shown_ == kInfoKindText && selected >= 0) {
        std::string line = list->GetString(selected);
        // Drops the listing's prefix up to the first colon and one blank after it: "12: a:b" is
        // copied as "a:b", with later colons kept. A row without a colon is copied whole.
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            line.erase(0, colon + 1);
            if (!line.empty() && line[0] == ' ') line.erase(0, 1);
        }
        if (const char* error = CopyTextToClipboard(GetHandle(), line.c_str(), true))
            FileErrorBox(this, fileName_.c_str(), error, nullptr, 0);
        return;
    }
    // The remaining views, and a text view without a selection, import the whole file as numbers.
    // The format is shared with the graph view, and cancelling its dialog ends the copy without a
    // message.
    RandomImport file;
    const char* error = file.OpenRead(fileName_.c_str(), false);
    // Tested before the format dialog, so the user is not asked for the format of a file without
    // data.
    if (!error && file.Length() < 1) error = kEmptyText;
    if (!error) {
        BinImportFormat edited = format_;
        if (RunBinFmtDialog(this, &edited, file.Length(), fileName_.c_str()) != 1) return;
        format_ = edited;
        Arry array;
        error = file.ReadArray(array, format_);
        if (!error && array.Data() && array.Length() > 0) {
            XtdClipbdFile clip;
            error = clip.WriteArray(array, 0, 0);
            if (!error) error = clip.CopyToClipboard(GetHandle(), nullptr, kClipArray);
        }
    }
    if (error) FileErrorBox(this, fileName_.c_str(), error, nullptr, 0);
}

// Without a file name, the first file comes from the combo box, the last shown name or the open
// dialog, as ChooseFile decides.
void ShowFileInfoDialog(Window* owner, ProfileKey* key, int32_t filterIndex,
                        const int32_t* loadable) {
    FileInfoDialog dialog(owner, nullptr, key, filterIndex, loadable);
    dialog.RunModal();
}

void ShowFileInfoDialogFor(Window* owner, const char* fileName, ProfileKey* key,
                           int32_t filterIndex, const int32_t* loadable) {
    FileInfoDialog dialog(owner, fileName, key, filterIndex, loadable);
    dialog.RunModal();
}
