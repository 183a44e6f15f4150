// The image window's gradation curve exchanged with data sets, "save under a new
// name", help for the window and the title of the Bayer pop-up.
#include "image/window/files/window_file_commands.h"

#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/calib/masters/master_frame.h"
#include "platform/qt/message_box.h"
#include "platform/qt/response_table.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/help_services.h"
#include "image/window/files/clipboard_commands.h"
#include "image/window/files/data_set_exchange.h"
#include "image/window/files/window_files.h"
#include "image/window/window_settings.h"
#include "image/window/window_part.h"
#include "image/window/image_window_codes.h"

#include <string>

namespace {

// "(&De)bayer [RG/GB]": the title and the matrix an image of `height` rows is
// decoded with under the view's effective format (a sensor frame's own matrix,
// else the settings').
std::string DebayerTitle(const ImageDocument& doc, const char* title, int32_t height) {
    // The matrix code is read from the document's format word, and an even row count moves it by
    // two places with & 3 wrapping the sum. Code 3 picks entry 1 for 480 rows, (3 + 2) & 3, but
    // entry 3 for 481 rows.
    const int32_t code = int32_t((doc.FormatWord() & kFormatMatrixMask) >> kFormatMatrixShift);
    std::string text =
        std::string(title) + " [" + kBayerMatrixNames[(code + ((height & 1) ? 0 : 2)) & 3] + "]";
    // "(&De)bayer" with the space and the two brackets takes 13 characters, so 6 are left for the
    // matrix name; a name such as RG/GB fits with one to spare.
    if (text.size() > 19) text.resize(19);
    return text;
}

} // namespace

// Value travels both ways: it goes out as kWinReqFind and holds the chosen index when the client
// has answered. It is therefore read only after kRequestDone; any other answer becomes -1, which
// the callers test as n < 0 or n >= 0.
int32_t ChooseDataSet(ImageWindow& view, int32_t preset, const char* caption) {
    WindowServices& window = ServicesOf(view);
    if (!window.Client()) return -1;
    ClientRequest choose;
    choose.Number = kCoDataSet;
    choose.Value = kWinReqFind;
    // A caller without a preference may pass a negative preset; the choice then starts at data set
    // 0.
    choose.ArgB = preset < 0 ? 0 : preset;
    choose.ArgC = reinterpret_cast<intptr_t>(caption);
    // The request lies on this stack frame and the caption goes along as a bare address, so the
    // call has to be one that returns after the request was handled. A posted message would find
    // both gone and leave no reply to read.
    const win::LRESULT answer = window.Client()->Send(shell::WM_CLIENTREQUEST, kCrObject,
                                                      reinterpret_cast<win::LPARAM>(&choose));
    return answer == shell::kRequestDone ? choose.Value : -1;
}

bool ExportGradation(ImageWindow& view) {
    WindowServices& window = ServicesOf(view);
    ImageSettings& settings = DocumentOf(view).OwnSettings();
    // Checked before the question, so nobody is asked for a target when there is nothing to
    // export.
    if (!GradationHasCurve(settings)) return false;
    const int32_t n = ChooseDataSet(view, 0,
                                    "In welchen Datensatz soll die Gradationskurve exportiert "
                                    "werden?");
    Velquo* client = window.Client();
    if (n < 0 || !client) return false;
    // The choice may name a set beyond the present ones. It is made here first, and the lookup
    // below is still tested before anything is written.
    if (n >= client->Count() && !client->EnsureDataSet(n)) return false;
    VelquoData* set = client->At(n);
    if (!set) return false;
    // The copies are made before the set is touched and then swapped in, so the settings keep
    // their own curve and the set's former X and Y leave with the two locals.
    Arry x, y;
    x.Copy(settings.curve.X, 0);
    y.Copy(settings.curve.Y, 0);
    set->X.Swap(x);
    set->Y.Swap(y);
    set->noZ = 1;
    // Without a frame the name ends after the dash. The limit of 200 counts bytes and includes the
    // prefix.
    std::string name = "Gradation - " + (window.Frame() ? window.Frame()->GetWindowText() : "");
    if (name.size() > 200) name.resize(200);
    client->RenameDataSet(n, name.c_str());
    // Arrays and name are already in place when the set is passed on and reported as changed, so
    // whoever reads it in response finds the finished state.
    client->Windows().PropagateDataSet(1, n);
    client->DataSetChanged(n, true);
    return true;
}

bool ImportGradation(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    const int32_t n =
        ChooseDataSet(view, 0, "Welcher Datensatz soll als Gradationskurve importiert werden?");
    // A cancelled choice, a missing client and an index without a set all end up as a null pointer
    // and leave by the same exit.
    const VelquoData* set = n >= 0 && window.Client() ? window.Client()->At(n) : nullptr;
    if (!set) return false;
    ImageSettings& settings = doc.OwnSettings();
    // A non-null result is the text of the refusal. The last argument keeps the interpolation as
    // it is: a curve that was a spline stays one, every other gradation type passes false.
    if (const char* error =
            SetGradationCurve(settings, set->X, set->Y, settings.gradType == kGradCurveSpline)) {
        doc.ShowImageError(error);
        return false;
    }
    // Reached only with an accepted curve. The settings were changed in place through the
    // reference, so the document still has to take them up, be marked as modified and be drawn
    // again; a refused curve leaves that mark alone.
    doc.UseSettings(nullptr);
    doc.MarkModified();
    window.Redraw(true);
    return true;
}

// The result says that the id belongs here, not that the action succeeded: a cancelled import or
// export still returns true, so the caller doesn't pass the command on to another handler.
bool WindowFileCommand(ImageWindow& view, int32_t id) {
    WindowServices& window = ServicesOf(view);
    switch (id) {
    case CM_BV_GRADATIONFROMSET:
        ImportGradation(view);
        return true;
    case CM_BV_GRADATIONTOSET:
        ExportGradation(view);
        return true;
    case CM_BV_SAVEDIMAS:
        window.Files().SaveDim(true);
        return true;
    case CM_BV_HELPACTIVE:
        ShowHelpOnId(&window.AsWindow(), kImageWindowHelp);
        return true;
    default:
        return false;
    }
}

// Covers two ids more than WindowFileCommand, the Bayer pop-ups, for which there is only a title
// to set and no action to run.
bool WindowFileEnabler(ImageWindow& view, win::CommandEnabler& ce) {
    ImageDocument& doc = DocumentOf(view);
    switch (int(ce.id)) {
    case CM_BV_GRADATIONTOSET:
        ce.Enable(GradationHasCurve(doc.OwnSettings()));
        return true;
    case CM_BV_DEBAYERPOPUP:
        ce.Enable(true);
        // The title is built anew at each request, so it follows a change of format or image
        // height without being stored anywhere.
        ce.SetText(DebayerTitle(doc, "(&De)bayer", doc.ImageHeight()));
        return true;
    case CM_BV_DEBAYERDARKPOPUP: {
        const MasterFrame* dark = doc.Master(kMasterDark);
        // Only a dark with exactly two dimensions counts as present. Otherwise the pop-up is
        // disabled but still gets a title, built with height 0, which DebayerTitle treats as an
        // even row count.
        const bool present = dark && !dark->IsEmpty() && dark->image.NumDims() == 2;
        ce.Enable(present);
        ce.SetText(DebayerTitle(doc, "Deb&ayer", present ? dark->image.DimSize(1) : 0));
        return true;
    }
    case CM_BV_GRADATIONFROMSET:
    case CM_BV_SAVEDIMAS:
    case CM_BV_HELPACTIVE:
        ce.Enable(true);
        return true;
    default:
        return false;
    }
}

void WindowFiles::CmClipboard(win::UINT id) {
    ClipboardCommand(view_, int32_t(id));
}

// An id the handler does not know stays enabled, as any command without an
// enabler of its own.
void WindowFiles::CeClipboard(win::CommandEnabler& ce) {
    if (!ClipboardEnabler(view_, ce)) ce.Enable(true);
}

// The outcome is dropped: an id that WindowFileCommand doesn't know simply does nothing here.
void WindowFiles::CmWindowFile(win::UINT id) {
    WindowFileCommand(view_, int32_t(id));
}

void WindowFiles::CeWindowFile(win::CommandEnabler& ce) {
    if (!WindowFileEnabler(view_, ce)) ce.Enable(true);
}

void WindowFiles::CmDataSetExchange(win::UINT id) {
    DataSetExchangeCommand(view_, int32_t(id));
}

void WindowFiles::CeDataSetExchange(win::CommandEnabler& ce) {
    if (!DataSetExchangeEnabler(view_, ce)) ce.Enable(true);
}

void WindowFiles::CmWindowSettings(win::UINT id) {
    WindowSettingsCommand(view_, int32_t(id));
}

// This enabler is given no view, unlike the others, so the state it sets can't be chosen by the
// window that asks.
void WindowFiles::CeWindowSettings(win::CommandEnabler& ce) {
    if (!WindowSettingsEnabler(ce)) ce.Enable(true);
}
