// The client's request dispatcher: WM_USER+120 by kind, the chain operations and
// data-set codes of kind 13, the data transfer between windows and the client,
// the data-set offers of WM_USER+122, the tool bar's active-set control, and the
// bridge from the interpreter's host requests.
#include "shell/client/client_request.h"
#include "shell/client/client_forward_request.h"
#include "shell/client/fit_request_handler.h"
#include "shell/client/client_windows_p.h"

#include "cmdlang/clipboard_request.h"
#include "cmdlang/cmd_context.h"
#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "core/datasets/dset_classify.h"
#include "core/strings/new_str.h"
#include "datafiles/clip_formats.h"
#include "datafiles/dialogs/bitmap_arrays.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/xdf_clipboard.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_ptr.h"
#include "plot/model/plot_styles.h"
#include "plotwin/plot_curves.h"
#include "plotwin/plot_window.h"
#include "platform/base/win_constants.h"
#include "shell/app/app_services.h"
#include "shell/client/dset_files.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_p.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "shell/client/dset_edits.h"
#include "shell/client/client_notify.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/shell_messages.h"
#include "uikit/controls/idx_sel.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

using namespace win;
using namespace shell;

namespace {

// Shown by ChainRequest when an insertion would go beyond kMaxDataSets, before the chain is
// touched.
constexpr const char* kTooManySets = "Zu viele Datensätze!";
constexpr const char* kNoMemory = "Nicht genug Speicher für alle Datensätze vorhanden!";

// Interpreter request types that go to the client, with their sub-kinds.
struct Route {
    // The interpreter's request type, compared with CmdRequest::type; subKind becomes
    // ClientRequest::Number, on which ObjectRequest switches.
    int32_t type;
    int32_t subKind;
};
// ForwardRequestToClient scans the whole table without stopping at a hit, so with a type listed
// twice the later row would win. A type without a row is reported as NotClients. A new row also
// needs a case for its sub-kind in ObjectRequest, which otherwise answers 0 and makes the request
// Refused.
constexpr Route kRoutes[] = {
    {kReqDataSet, kCoChain},
    {kReqDataSetCopy, kCoCopySet},
    {kReqWindow, kCoDataView},
    {kReqPlot, kCoPlot},
    {kReqFit, kCoFit},
    {kReqOptics, kCoOptics},
    {kReqImage, kCoImage},
    {kReqDataSetObject, kCoDataSet},
    {kReqUserCommand, kCoUserTool},
    {kReqEventInfo, kCoToolBlock},
    {kReqCopyToClipboard, kCoClipboardWrite},
    {kReqPaste, kCoClipboardRead},
};

// The name search of code 18: 0/1 equal, 2/3 begins with, 4/5 ends with, 6/7
// contains; even modes ignore letter case (the window titles' comparison).
bool NameMatches(const char* name, const char* pattern, int32_t mode) {
    return TitleMatches(name, pattern, mode & 7);
}

// The handler pointers start as null and are filled through the setters below, so the client can
// call into other libraries without naming their functions. The dispatchers test a pointer before
// calling through it, because a request may arrive before its handler is installed.
DataViewRequestHandler g_dataViewRequests = nullptr;
FitRequestHandler g_fitRequests = nullptr;
CommandTextHandler g_commandText = nullptr;
InputGridHandler g_inputGrid = nullptr;
DataSetChoiceHandler g_dataSetChoice = nullptr;
SectionRequestHandler g_sectionRequest = nullptr;
// Indexed by sub-kind minus kCoFit, which relies on kCoFit, kCoOptics and kCoImage being
// consecutive. With the sub-kinds 5 to 7, optics (6) uses slot 1 and image (7) slot 2.
ObjectKindHandler g_kindHandlers[3] = {};

// The filter entry "Alle Dateien (*.*)" of the data-file selector.
constexpr int32_t kAllFilesFilter = 7;

} // namespace

void SetDataViewRequestHandler(DataViewRequestHandler handler) {
    g_dataViewRequests = handler;
}

void SetFitRequestHandler(FitRequestHandler handler) {
    g_fitRequests = handler;
}

void SetCommandTextHandler(CommandTextHandler handler) {
    g_commandText = handler;
}

void SetInputGridHandler(InputGridHandler handler) {
    g_inputGrid = handler;
}

namespace {
DataSetsChooser g_dataSetsChooser = nullptr;
} // namespace

void SetDataSetsChooser(DataSetsChooser chooser) {
    g_dataSetsChooser = chooser;
}

DataSetsChooser InstalledDataSetsChooser() {
    return g_dataSetsChooser;
}

void SetDataSetChoiceHandler(DataSetChoiceHandler handler) {
    g_dataSetChoice = handler;
}

void SetSectionRequestHandler(SectionRequestHandler handler) {
    g_sectionRequest = handler;
}

void SetObjectKindHandler(int32_t subKind, ObjectKindHandler handler) {
    // The range test guards the array index: a sub-kind outside kCoFit to kCoImage is dropped
    // without a message and leaves the installed handlers as they were.
    if (subKind >= kCoFit && subKind <= kCoImage) g_kindHandlers[subKind - kCoFit] = handler;
}

// ---------------------------------------------------------------------------
// WM_USER+120.

LRESULT VelquoPrivate::EvClientRequest(WPARAM kind, LPARAM record) {
    // The cast is provisional, so r must not be dereferenced before the kind is known. For
    // kCrSetChanged and kCrInputGrid the parameter is a plain number, and for kCrToolEvent it is
    // the address of doubles. A null test on r would also be wrong for those, since 0 is a valid
    // set number.
    auto* r = reinterpret_cast<ClientRequest*>(record);
    switch (int32_t(kind)) {
    case kCrTransferIn:
    case kCrTransferOut:
    case kCrTransferOutStyled:
        if (!r) return 0;
        TransferRequest(int32_t(kind), *r);
        return kRequestDone;
    case kCrShowInView:
        return r && g_dataViewRequests ? g_dataViewRequests(q, int32_t(kind), *r) : 0;
    case kCrPlotSelection: {
        // Whether the change of a data-set notice (ArgA, the notice's record)
        // concerns set Number.
        const auto* query = r ? r->PtrA<const DataSetFlagQuery>() : nullptr;
        if (!query) return 0;
        const VelquoData* set = q.At(r->Number);
        // One common bit is enough for a yes. A set number that no longer exists gives Value 0 and
        // still counts as handled, so a window holding an old number simply learns that the notice
        // does not concern it.
        r->Value = set && (set->flags & query->bits) ? 1 : 0;
        return kRequestDone;
    }
    case kCrFindPlot: {
        // Number: the plot's window id, 0 the current plot.
        if (!r) return 0;
        // The pointers are passed as integers, so the receiver has to cast back to exactly the
        // types stored here: PlotFrame in ArgA and the type Plot() returns in ArgB. If the window
        // is not found, or is not a PlotFrame, both are null and the answer is still kRequestDone.
        auto* frame = dynamic_cast<PlotFrame*>(q.Windows().FindPlotWindow(r->Number));
        r->ArgA = reinterpret_cast<intptr_t>(frame);
        r->ArgB = reinterpret_cast<intptr_t>(frame ? frame->Plot() : nullptr);
        return kRequestDone;
    }
    case kCrFillWindowList:
        if (!r) return 0;
        r->Value = q.Windows().FillWindowList(r->PtrA<IdxSel>(), r->IntB(), r->IntC());
        return kRequestDone;
    case kCrFillDiagramList:
        if (!r) return 0;
        r->Value = q.Windows().FillDiagramList(r->PtrA<IdxSel>(), r->Number);
        return kRequestDone;
    // ArgA and ArgB serve both directions: they bring the diagram and the title and take back the
    // window and its id. Both inputs are therefore read in the NewPlotFrame call before the
    // results overwrite them. RequestNewPlot is the matching caller.
    case kCrNewPlot: {
        if (!r) return 0;
        int32_t id = 0;
        PlotWindow* plot =
            NewPlotFrame(&q, r->PtrA<Diagram>(), r->PtrB<const char>(), &id, nullptr);
        r->ArgA = reinterpret_cast<intptr_t>(plot);
        r->ArgB = plot ? id : 0;
        return kRequestDone;
    }
    case kCrSectionDialog:
    case kCrSectionDialogEx:
        if (!g_sectionRequest || !r) return 0;
        return g_sectionRequest(q, r->Number, r->Value, r->Text,
                                kind == kCrSectionDialogEx ? r->PtrA<const double>() : nullptr)
                   ? kRequestDone
                   : 0;
    case kCrCommandText:
        if (!r || !g_commandText) return 0;
        g_commandText(q, *r);
        return kRequestDone;
    case kCrSetChanged:
        // The special value is tested before the sign, so it is recognised even if it is negative.
        // It marks the whole chain as modified before the windows are told; another negative
        // number sends the notice with the marks as they stand, and 0 or more reports that single
        // set.
        if (record == kSetChangedAll) {
            chain_.SetAllFlags(kSetModified, true);
            q.NotifyDataSetsChanged(false);
        } else if (record < 0) {
            q.NotifyDataSetsChanged(false);
        } else {
            q.DataSetChanged(int32_t(record), true);
        }
        return kRequestDone;
    case kCrObject:
        return r ? ObjectRequest(*r) : 0;
    case kCrInputGrid:
        // lParam -1 only asks whether the client is there.
        if (record == -1 || !g_inputGrid) return kRequestDone;
        return g_inputGrid(q, int32_t(record)) ? kInputGridOpened : kRequestDone;
    case kCrToolEvent:
        ToolEvent(reinterpret_cast<const double*>(record));
        return kRequestDone;
    case kCrToolRun:
        RunToolRequest();
        return kRequestDone;
    case kCrToolDrop:
        toolRequests_.Clear();
        return kRequestDone;
    default:
        return 0;
    }
}

namespace {

// The name of a window of the program by its id, for the printing of a window
// handle.
void WindowNameRequest(Velquo& client, ClientRequest& r) {
    // The text stays until the next name is asked for; the printing of a window
    // handle copies it at once.
    static std::string name;
    DMDIChild* window = client.Windows().FindChildById(r.IntA());
    if (!window) {
        r.Value = 0;
        r.ArgA = 0;
        return;
    }
    name = window->GetWindowText();
    r.Value = window->WindowId();
    r.ArgA = reinterpret_cast<intptr_t>(name.c_str());
}

} // namespace

// Second level of the dispatch, for kCrObject, reached by the requests that ForwardRequestToClient
// sends. Sub-kinds served by a void method are answered with kRequestDone whatever happened, so
// their success has to be read from r.Value. The others can answer 0, which the interpreter's side
// sees as Refused.
LRESULT VelquoPrivate::ObjectRequest(ClientRequest& r) {
    switch (r.Number) {
    case kCoChain:
        ChainRequest(r);
        return kRequestDone;
    case kCoCopySet:
        CopySetRequest(r.IntA(), r.IntB(), int32_t(r.ArgC & 0xFF));
        r.Value = 1;
        return kRequestDone;
    case kCoDataSet:
        return DataSetCodeRequest(r) ? kRequestDone : 0;
    case kCoDataView:
        // The window name is answered here, ahead of the data view's handler, so it is available
        // even when no such handler is installed.
        if (r.Value == kOpWindowName) {
            WindowNameRequest(q, r);
            return kRequestDone;
        }
        return g_dataViewRequests ? g_dataViewRequests(q, kCrObject, r) : 0;
    case kCoSelectors:
        SelectorRequest(r);
        return kRequestDone;
    case kCoClipboardWrite:
        ClipboardWriteRequest(r);
        return kRequestDone;
    case kCoClipboardRead:
        ClipboardReadRequest(r);
        return kRequestDone;
    case kCoUserTool:
        UserToolRequest(r);
        return kRequestDone;
    case kCoToolBlock:
        ToolBlockRequest(r);
        return kRequestDone;
    case kCoPlot:
        return PlotRequest(r);
    case kCoFit:
        return g_fitRequests ? g_fitRequests(q, r) : 0;
    case kCoOptics:
    case kCoImage: {
        const ObjectKindHandler handler = g_kindHandlers[r.Number - kCoFit];
        return handler ? handler(q, r) : 0;
    }
    default:
        return 0;
    }
}

int32_t ClientWindows::FillDiagramList(IdxSel* list, int32_t plotId) {
    if (!list) return 0;
    // Unlike kCrFindPlot, where 0 stands for the current plot, a plot id of 0 or less is not
    // looked up here and counts as no plot. The list then gets value 0 selected and no diagram
    // names.
    auto* frame = plotId > 0 ? dynamic_cast<PlotFrame*>(FindPlotWindow(plotId)) : nullptr;
    PlotWindow* plot = frame ? frame->Plot() : nullptr;
    if (!plot) {
        list->SelectValue(0);
        return 0;
    }
    const int32_t added = plot->ListDiagramNames(*list, 1);
    // The added 1 matches the 1 handed to ListDiagramNames and keeps value 0 free for the case
    // without a plot. With the page's current index at 2, value 3 is selected.
    list->SelectValue(plot->page.CurrentIndex() + 1);
    return added;
}

// Hands out the address of a selector that belongs to the client's file part, so the caller works
// on the shared object and must not delete it. ArgA 0 asks for the data-file selector, another
// value for the import selector.
void VelquoPrivate::SelectorRequest(ClientRequest& r) {
    r.Value = 1;
    if (r.ArgA == 0) {
        r.ArgA = reinterpret_cast<intptr_t>(&q.Files().dataFileData);
        return;
    }
    FileDialogData& selector = q.Files().importData;
    r.ArgA = reinterpret_cast<intptr_t>(&selector);
    // ArgB 0 leaves the filter as the selector has it; -1 stands for the entry of all files, so it
    // becomes 7; other values are taken as the filter index itself.
    if (r.ArgB != 0) selector.SetFilterIndex(r.IntB() == -1 ? kAllFilesFilter : r.IntB());
}

void VelquoPrivate::ClipboardWriteRequest(ClientRequest& r) {
    const HWND window = q.GetHandle();
    switch (r.ArgA) {
    case 0:
        r.Value = CopyTextToClipboard(window, r.PtrB<const char>(), true) ? 0 : 1;
        return;
    case 2: {
        const Arry* array = r.PtrB<const Arry>();
        XtdClipbdFile clip;
        // A null array is turned into an error text, so the clipboard is not touched and the
        // common line below reports Value 0. The functions used here return null on success, which
        // is why the tests look inverted.
        const char* error = array ? clip.WriteArray(*array, 0, 0) : kClipNoDataText;
        if (!error) error = clip.CopyToClipboard(window, nullptr, kClipArray);
        r.Value = error ? 0 : 1;
        return;
    }
    case 3:
        CopyTextToClipboard(window, r.PtrC<const char>(), true);
        r.Value = 1;
        return;
    default:
        r.Value = 0;
        return;
    }
}

// Picks one form of the clipboard's content in a fixed order: text, then a bitmap, then the
// program's own arrays. Value 0 means that nothing suitable was there or wanted, -1 that something
// was there but could not be delivered, and otherwise the form that was stored.
void VelquoPrivate::ClipboardReadRequest(ClientRequest& r) {
    const int32_t flags = r.IntA();
    r.Value = 0;
    const HWND window = q.GetHandle();
    const int32_t format = FindClipboardFormat();
    NewStr probe;
    const bool hasText = !GetClipboardText(window, probe);
    // Text is taken when the caller asks for it, or when the clipboard holds none of the program's
    // own formats (format below 0). So a caller that wants just an array gets the array if such a
    // format is present along with text, but gets the text if it is not.
    if (hasText && ((flags & kPasteTakesText) || format < 0)) {
        if (auto* text = r.PtrC<NewStr>()) {
            text->Assign(probe.Text());
            r.Value = kPastedText;
        } else {
            r.Value = -1;
        }
        return;
    }
    if (!(flags & kPasteTakesArray)) return;
    Arry* target = r.PtrB<Arry>();
    if (!target) return;
    if (format < 0) {
        // A bitmap becomes a two-dimensional array of its colours.
        if (!ClipboardHasBitmap(window)) return;
        QImage bitmap;
        bool blocked = false;
        Arry read;
        if (!ReadClipboardBitmap(window, bitmap, blocked) ||
            ImportBitmapToArray(&q, bitmap, read, kBitmapAskGrey)) {
            r.Value = -1;
            return;
        }
        // The bitmap is built in a local array and swapped in after both steps succeeded, so a
        // blocked clipboard or a failed import leaves the caller's array as it was.
        target->Swap(read);
        r.Value = kPastedArray;
        return;
    }
    Arry* arrays[3] = {};
    if (ReadClipboardArrays(window, arrays, kArryDouble, nullptr)) {
        // The reader can fail after having created some of the arrays, so they are released on
        // this path too. The slots start as null, which makes deleting the unfilled ones harmless.
        for (Arry* a : arrays)
            delete a;
        r.Value = -1;
        return;
    }
    // One array is asked for but up to three may come, so the first filled slot is used: with slot
    // 0 empty and slots 1 and 2 filled, slot 1 is copied. The caller's array gets a copy, since
    // the three are deleted right after.
    Arry* first = arrays[0] ? arrays[0] : arrays[1] ? arrays[1] : arrays[2];
    if (first) target->Copy(*first, 0);
    for (Arry* a : arrays)
        delete a;
    r.Value = first ? kPastedArray : -1;
}

// Changes the structure of the chain: Value selects the operation on entry and carries its result
// on return. ArgA is the first set and ArgB a count of sets. A successful insertion returns the
// number of the first new set, which can be 0, so its failure is -1; the other operations use 1
// and 0.
void VelquoPrivate::ChainRequest(ClientRequest& r) {
    const int32_t count = q.Count();
    int32_t c = r.IntA();
    const int32_t d = r.IntB();
    switch (r.Value) {
    case 0: {
        if (c < 0) c = count;
        // The larger of position and count is used because a position behind the end also creates
        // the sets in between. With 5 sets, position 7 and 2 new ones the sum is 9. Adding in 64
        // bits keeps a huge count from wrapping round and slipping below the limit.
        if (int64_t(d) + std::max(c, count) > kMaxDataSets) {
            AppError(&q, kTooManySets);
            r.Value = -1;
            return;
        }
        bool done;
        try {
            // Inside the chain the sets from c on make room, and a count of 0 or less succeeds
            // without doing anything. At or behind the end the chain is extended to the last
            // number needed, at least c itself: position 7 with 2 sets asks for set 8, position 7
            // with 0 sets asks for set 7.
            done = c < count ? (d <= 0 || q.InsertDataSets(c, d))
                             : q.EnsureDataSet(c + std::max(d, 1) - 1);
        } catch (const std::bad_alloc&) {
            done = false;
        }
        if (!done) {
            AppError(&q, kNoMemory);
            r.Value = -1;
            return;
        }
        r.Value = c;
        return;
    }
    case 1:
        q.Edits().ClearDataSet(c);
        r.Value = 1;
        return;
    case 2:
        r.Value = q.DeleteDataSets(c, d) ? 1 : 0;
        return;
    case 3: {
        // The request names the set the block is put in front of (the count of
        // sets: the end), numbered before the move; the chain counts where the
        // block starts afterwards, without the block. A target inside the block
        // or right behind it moves nothing.
        const int32_t t = r.IntC();
        const bool outside = t <= c || t > c + d;
        // Example with 10 sets: the block of 3 from set 2 put in front of set 7 is passed on as
        // start 4, giving 0, 1, 5, 6, then 2, 3, 4, then 7. Put in front of set 1 the target stays
        // 1, as removing the block does not shift the sets before it. Targets 3 to 5 are refused
        // with Value 0.
        r.Value =
            d >= 1 && c != t && outside && t <= count && q.MoveDataSets(c, t > c ? t - d : t, d)
                ? 1
                : 0;
        return;
    }
    default:
        return;
    }
}

// Both sets must exist already; a missing one ends the call without a notice. Copying a set onto
// itself skips the data but still announces the set as changed.
void VelquoPrivate::CopySetRequest(int32_t dest, int32_t src, int32_t copyFlags) {
    VelquoData* to = q.At(dest);
    VelquoData* from = q.At(src);
    if (!to || !from) return;
    if (to != from) {
        try {
            to->X.Copy(from->X, copyFlags);
            to->Y.Copy(from->Y, copyFlags);
            to->Z.Copy(from->Z, copyFlags);
            to->noZ = from->noZ;
        } catch (const std::bad_alloc&) {
            AppError(&q, "Fehler bei der Erzeugung eines Datensatzes:\n\nNicht ausreichend "
                         "Speicher verfügbar!");
        }
        q.RenameDataSet(dest, from->Name());
        to->SetSource(from->Source().c_str());
    }
    q.DataSetChanged(dest, false);
}

bool VelquoPrivate::DataSetCodeRequest(ClientRequest& r) {
    const int32_t code = r.Value;
    const int32_t n = r.IntA();
    // The search comes before the set lookup because ArgA is not a set number here: 0 asks the
    // user and other values search by name. Looking it up first would answer 0 whenever no such
    // set exists.
    if (code == kWinReqFind) {
        if (r.ArgA == 0) {
            // The user picks the set; ArgB is the set to start at, ArgC the caption.
            if (!g_dataSetChoice) return false;
            r.Value = g_dataSetChoice(q, r.IntB(), r.PtrC<const char>());
            return true;
        }
        const char* pattern = r.PtrB<const char>();
        r.Value = -1;
        // The first match in chain order wins, so of several sets with the same name the lowest
        // number is returned. A null pattern searches nothing and leaves -1.
        for (int32_t i = 0; pattern && i < q.Count(); ++i)
            if (NameMatches(q.At(i)->Name(), pattern, int32_t(r.ArgC & 7))) {
                r.Value = i;
                break;
            }
        return true;
    }
    VelquoData* set = q.At(n);
    // A missing set is a handled request with result 0, not a refusal. The cases below can
    // therefore use the set without testing it, and those that set no Value of their own report
    // the 1 stored here.
    if (!set) {
        r.Value = 0;
        return true;
    }
    r.Value = 1;
    switch (code) {
    case kWinReqSetDirty:
        // The old state is read before the flag is changed, so the caller gets the previous mark
        // and can put it back later.
        r.Value = (set->flags & kSetUnsaved) ? 1 : 0;
        set->SetFlag(r.ArgB != 0, kSetUnsaved);
        return true;
    case kWinReqGetComment:
        if (auto* text = r.PtrB<NewStr>()) text->Assign(set->Name());
        return true;
    case kWinReqSetComment:
        q.RenameDataSet(n, r.PtrB<const char>());
        return true;
    case kWinReqOpen:
        r.Value = q.Files().ReqOpenDataSet(n, r.PtrB<const char>(), int32_t(r.ArgC));
        return true;
    case kWinReqOpenText:
        r.Value = q.Files().ReqImportText(n, r.PtrB<const char>(), r.PtrC<TextFormat>());
        return true;
    case kWinReqOpenBinary:
        r.Value = q.Files().ReqImportBinary(n, r.PtrB<const char>(), r.PtrC<BinImportFormat>());
        return true;
    case kWinReqOpenSheet:
        r.Value =
            q.Files().ReqImportSpreadsheet(n, r.PtrB<const char>(), r.PtrC<SheetRangeOptions>());
        return true;
    case kWinReqOpenImage: {
        const int32_t* values = r.PtrC<const int32_t>();
        r.Value = q.Files().ReqImportImage(n, r.PtrB<const char>(), values ? values[0] : 0);
        return true;
    }
    case kWinReqSave:
    case kWinReqSaveAs:
        r.Value = q.Files().ReqSaveDataSet(n, r.PtrB<const char>(), r.IntC(), code == kWinReqSaveAs)
                      ? 1
                      : 0;
        return true;
    case kWinReqSaveText: {
        // The block of texts: file name, separator, prefix, suffix; the values:
        // save index, layout, option bits.
        const char* const* texts = r.PtrB<const char* const>();
        const int32_t* values = r.PtrC<const int32_t>();
        if (!texts || !values) {
            r.Value = 0;
            return true;
        }
        TextExportFormat format;
        format.separator = texts[1];
        format.prefix = texts[2];
        format.suffix = texts[3];
        r.Value =
            q.Files().ReqExportText(n, texts[0], values[0], values[1], values[2], format) ? 1 : 0;
        return true;
    }
    case kWinReqSaveImage: {
        const int32_t* values = r.PtrC<const int32_t>();
        r.Value = q.Files().ReqExportImage(n, r.PtrB<const char>(), values ? values[0] : 0) ? 1 : 0;
        return true;
    }
    case kWinReqSaveSheet: {
        const int32_t* values = r.PtrC<const int32_t>();
        r.Value =
            q.Files().ReqExportSpreadsheet(n, r.PtrB<const char>(), values ? values[0] : 0) ? 1 : 0;
        return true;
    }
    case kWinReqIsDirty:
        r.Value = (set->flags & kSetUnsaved) ? 1 : 0;
        return true;
    case kWinReqCopy:
        r.Value = q.Files().CopyDataSetsToClipboard(n) ? 1 : 0;
        return true;
    case kWinReqPaste:
        r.Value = q.Files().PasteIntoDataSet(n, 3) ? 1 : 0;
        return true;
    case kWinReqGetFileName:
        // Value tells the two answers apart: 1 for the set's own file name, 0 for the project's
        // name given in its place. ArgA points at the stored characters and not at a copy, so it
        // must be used before the name changes.
        if (set->Source().empty()) {
            r.Value = 0;
            r.ArgA = reinterpret_cast<intptr_t>(q.Projects().ProjectName().c_str());
        } else {
            r.ArgA = reinterpret_cast<intptr_t>(set->Source().c_str());
        }
        return true;
    case kWinReqSetFileName:
        set->SetSource(r.PtrB<const char>());
        // The mark stands while the windows are notified, so that one handling the notice can tell
        // which set was renamed. Clearing it before the notice would lose that; leaving it would
        // make this set appear in the next renaming as well.
        set->SetFlag(true, kSetRenamed);
        q.NotifyWindows(kNotifyMarks, false);
        chain_.SetAllFlags(kSetRenamed, false);
        return true;
    case kWinReqCurveStyle:
    case kWinReqSymbol:
        StyleRequest(n, code, r.PtrB<const int32_t>());
        return true;
    case kWinReqCurveColour:
    case kWinReqColourCoding:
    case kWinReqColourRef:
    case kWinReqCopyStyles:
        return DataSetStyleRequest(n, code, r);
    case kWinReqSetActive:
        // The answer is the set that was active until now, taken before the switch so that a
        // script can return to it.
        r.Value = active_;
        q.SetActiveDataSet(n);
        return true;
    case kWinReqGetActive:
        r.Value = active_;
        return true;
    default:
        return false;
    }
}

// Changes the set's style in place and sends the style notice if the record really differs
// afterwards, so repeating the same request does not redraw the windows. The values used start at
// index 2.
void VelquoPrivate::StyleRequest(int32_t n, int32_t code, const int32_t* values) {
    VelquoData* set = q.At(n);
    if (!set || !values) return;
    CurveLayoutRecord& style = set->layout.record;
    const CurveLayoutRecord before = style;
    if (code == kWinReqCurveStyle) {
        int16_t* fields[] = {&style.line.patternCode, &style.line.patternDensity,
                             &style.line.lineWidth, &style.line.interpolation};
        // A value of -1 keeps the field. The values -1, -1, 3, -1 from index 2 on set the line
        // width to 3 and leave pattern code, density and interpolation alone.
        for (int i = 0; i < 4; ++i)
            if (values[2 + i] != -1) *fields[i] = int16_t(values[2 + i]);
    } else {
        // The limits differ because 0 is a valid symbol request but not a usable size: a negative
        // symbol or a size below 1 keeps the present setting.
        if (values[2] >= 0) {
            style.symbolType = int16_t(SymbolOfRequest(values[2]));
        }
        if (values[3] >= 1) style.symbolSize = int16_t(values[3]);
    }
    if (std::memcmp(&before, &style, sizeof style) != 0) q.CurveStyleChanged(n);
}

void Velquo::CurveStyleChanged(int32_t n) {
    // The style notice (8); the refresh notice (4) would take n for its mode and
    // stop the views of set 0.
    WindowQuery q;
    q.code = kWqCurveStyle;
    q.value = n;
    Windows().QueryWindows(q);
    if (d_->managerDialogs_) d_->managerDialogs_->CurveStyleChanged(n);
}

// The data transfer of kinds 0 to 2.
void VelquoPrivate::TransferRequest(int32_t kind, ClientRequest& r) {
    if (r.Number == -3) {
        r.Value = q.Count();
        return;
    }
    if (r.Number == -1) r.Number = active_;
    bool remembered = false;
    if (r.Number == -2 || r.Number == -4) {
        constexpr const char* kPrompt = "Datensatz für den Transfer auswählen:";
        const int32_t start = q.At(r.Value) ? r.Value : active_;
        const int32_t chosen =
            r.Number == -2 ? q.Files().SelectImportTarget(kPrompt, start,
                                                          kind == kCrTransferIn ? 3 : 0, nullptr)
                           : q.Files().SelectImportTarget(kPrompt, start, 4, &transferOptions_);
        // Read while Number still holds the code -4, which the chosen set's number replaces below.
        // Option bit 8 comes back to the caller as kTransferKeepSpacing on an outgoing transfer.
        remembered = r.Number == -4 && (transferOptions_ & 8);
        if (chosen < 0) {
            r.Number = chosen;
            return;
        }
        r.Number = chosen;
    }
    if (r.Number < 0) return;
    // Incoming data may name a set behind the end, and the chain is then extended up to it. An
    // outgoing transfer does not create sets, so the same number ends in the missing-set branch
    // with -2.
    if (kind == kCrTransferIn && r.Number >= q.Count() && !q.EnsureDataSet(r.Number)) {
        r.Number = -2;
        return;
    }
    VelquoData* set = q.At(r.Number);
    r.Value = r.Number;
    if (!set) {
        r.Number = -2;
        return;
    }
    const int32_t n = r.Number;
    if (kind != kCrTransferIn) {
        if (kind == kCrTransferOutStyled) {
            if (auto* style = r.PtrA<CurveLayout>()) *style = set->layout;
        }
        r.Text = set->Name();
        // Number changes its meaning here, from the set to the class of its data, with the spacing
        // bit added; the set's number stays available in Value. The three addresses below are
        // those of the set's own arrays, so they hold no longer than the set does.
        r.Number = ClassifyXYZ(&set->X, &set->Y, &set->Z) | (remembered ? kTransferKeepSpacing : 0);
        r.ArgA = reinterpret_cast<intptr_t>(&set->X);
        r.ArgB = reinterpret_cast<intptr_t>(&set->Y);
        r.ArgC = reinterpret_cast<intptr_t>(&set->Z);
        return;
    }
    Arry* members[3] = {&set->X, &set->Y, &set->Z};
    intptr_t* argSlot[3] = {&r.ArgA, &r.ArgB, &r.ArgC};
    try {
        // A null argument keeps that component of the set. An address equal to the set's own array
        // is skipped: a caller that got the arrays by an outgoing transfer and changed them in
        // place can send them back, and this call then just announces the change.
        for (int i = 0; i < 3; ++i)
            if (auto* given = reinterpret_cast<const Arry*>(*argSlot[i]);
                given && given != members[i])
                members[i]->Copy(*given, 0);
    } catch (const std::bad_alloc&) {
        AppError(&q, kNoMemory);
        return;
    }
    if (r.ArgC) set->noZ = 0;
    if (r.Text) q.RenameDataSet(n, r.Text);
    q.DataSetChangedKeepMark(n, true);
    // The caller's addresses are replaced by those of the set's arrays, so it can go on working
    // with the stored data. Components that were not given stay null.
    for (int i = 0; i < 3; ++i)
        if (*argSlot[i]) *argSlot[i] = reinterpret_cast<intptr_t>(members[i]);
}

// ---------------------------------------------------------------------------
// WM_USER+122 and WM_USER+103.

LRESULT VelquoPrivate::EvDataSetOffer(WPARAM operation, LPARAM arg) {
    // The offering window is asked about the sets one after the other, and an answer of 1 marks
    // the set as modified. The general notice follows after the loop, so the windows are told once
    // and not per set.
    if (operation == 21) {
        auto* window = reinterpret_cast<Window*>(arg);
        for (int32_t i = 0; window && i < q.Count(); ++i)
            if (window->Send(WM_DATASETNOTICE, kNoticeSetShown,
                             reinterpret_cast<LPARAM>(q.At(i))) == 1)
                q.At(i)->SetFlag(true, kSetModified);
        q.NotifyWindows(0xFFFFFFFF, true);
        return kRequestDone;
    }
    if (operation == 22) {
        // The range is tested on the full-width argument, before it is narrowed to 32 bits; a
        // large value could otherwise turn into a valid set number.
        if (arg >= 0 && arg < q.Count()) q.DataSetChanged(int32_t(arg), true);
        return kRequestDone;
    }
    return 0;
}

LRESULT VelquoPrivate::EvActiveSetControl(WPARAM control, LPARAM value) {
    const auto bits = static_cast<uintptr_t>(value);
    if (HIWORD(bits) != 7197) return 0;
    activeSetControl_ = control;
    // The low word is read as signed, so 0xFFFF is a step of -1: from active set 2 it leads to set
    // 1. Steps past an end stop there; with 4 sets, a step of 5 from set 2 gives set 3.
    const int32_t step = int16_t(LOWORD(bits));
    const int32_t target = std::clamp(active_ + step, 0, q.Count() - 1);
    // Without a change of set there would be no reason to call SetActiveDataSet, yet the control
    // still needs its display, so the present set is shown again.
    if (step == 0 || target == active_)
        ShowActiveSet();
    else
        q.SetActiveDataSet(target);
    return 0;
}

// ---------------------------------------------------------------------------
// The scripts' view of the chain.

DSetChain* Velquo::ScriptChain() {
    // The cursor is renewed in place, so the returned address stays the same from call to call
    // while its content follows the chain. A caller holding the pointer sees the update without
    // asking again.
    d_->scriptChain_ = d_->chain_.Cursor();
    return &d_->scriptChain_;
}

// Translates an interpreter request into a client record, sends it and copies the results back. A
// given sender takes precedence over the client's window; with neither, the answer stays 0 and the
// request is Refused.
ClientForward ForwardRequestToClient(Velquo* client, CmdRequest& request, ClientRecordSender send,
                                     void* context) {
    const Route* route = nullptr;
    for (const Route& r : kRoutes)
        if (r.type == request.type) route = &r;
    if (!route) return ClientForward::NotClients;
    ClientRequest record;
    record.Number = route->subKind;
    // The data-set copy carries no mode of its own.
    record.Value = request.type == kReqDataSetCopy ? 0 : request.result;
    record.ArgA = request.param1;
    record.ArgB = request.param2;
    record.ArgC = request.param3;
    const bool paste = request.type == kReqPaste;
    if (paste) {
        // The interpreter's paste names its slots first and its wishes second;
        // the clipboard read takes the wishes, the array and the text.
        const auto* cells = reinterpret_cast<const CmdPasteSlots*>(request.param1);
        record.ArgA = request.param2;
        record.ArgB = reinterpret_cast<intptr_t>(cells ? cells->array : nullptr);
    }
    LRESULT answer = 0;
    if (send)
        answer = send(context, record);
    else if (client)
        answer = client->Send(WM_CLIENTREQUEST, kCrObject, reinterpret_cast<LPARAM>(&record));
    // Structural changes move the chain's first node: the scripts' cursor follows.
    if (client) client->ScriptChain();
    // The parameters are copied back even after a refusal, while the result is set on success
    // alone. A paste is left out because its record was rearranged above: copying it back would
    // replace the address of the slots with the wishes.
    if (!paste) {
        request.param1 = record.ArgA;
        request.param2 = record.ArgB;
        request.param3 = record.ArgC;
    }
    if (answer != kRequestDone) return ClientForward::Refused;
    request.result = record.Value;
    return ClientForward::Done;
}

// Ownership of the diagram passes with the call, so the caller must not use or delete it after a
// null result. It is deleted here if there is no client or the request is refused; once the
// request is answered as done, deleting it here would free it twice.
PlotWindow* RequestNewPlot(Velquo* client, Diagram* diagram, const char* title, int32_t* windowId) {
    ClientRequest r;
    r.ArgA = reinterpret_cast<intptr_t>(diagram);
    r.ArgB = reinterpret_cast<intptr_t>(title);
    if (!client || client->Send(shell::WM_CLIENTREQUEST, kCrNewPlot,
                                reinterpret_cast<win::LPARAM>(&r)) != shell::kRequestDone) {
        DeleteDiagram(diagram);
        return nullptr;
    }
    // The client took the diagram: a window that could not be made deleted it.
    auto* plot = r.PtrA<PlotWindow>();
    // The id is written just for a window that exists, so after a failure the caller's variable
    // keeps its earlier content.
    if (plot && windowId) *windowId = int32_t(r.ArgB);
    return plot;
}
