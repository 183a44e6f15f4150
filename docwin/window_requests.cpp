// The window requests of the command language that act on document windows of
// every kind, answered by the client with the windows it holds.
#include "docwin/window_requests.h"

#include "cmdlang/plot_requests.h"
#include "cmdlang/window_request_codes.h"
#include "docwin/cmd_frame.h"
#include "docwin/data_view.h"
#include "platform/qt/qtext.h"
#include "plotwin/diag_window.h"
#include "shell/client/axis_request.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "shell/docwin/dmdi_child.h"
#include "uikit/dialogs/client_services.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <QPalette>
#include <QWidget>

#include <array>
#include <string>

// The axis request keeps script ranges through the printable window's flag; the
// data view reads the same bit as its own fixed limits.
static_assert(uint32_t(kViewLimitsFixed) == uint32_t(kPrnAxesFixed));

namespace {

// F1 in FIND's choice of a window: the help of FIND.
constexpr int32_t kFindHelp = 7803;

// The project kind (the bit of WindowKindBit) of each handle-type index: data
// view, plot, fit, optics, image, input grid, editor, command line, project
// description, other.
constexpr std::array<int32_t, 10> kProjectKindOfHandle = {0, 1, 5, 4, 8, 2, 3, 6, 7, 9};

bool IsOfKinds(uint32_t mask, int32_t windowId) {
    return (mask & (1u << kProjectKindOfHandle[size_t(HandleTypeOfWindowId(windowId))])) != 0;
}

uint32_t KindMask(int32_t flags) {
    if (flags & kWinFindDiagramKinds) {
        uint32_t mask = 0;
        for (int32_t h : {kHandleDataView, kHandlePlot, kHandleOptics, kHandleFit, kHandleImage})
            mask |= 1u << kProjectKindOfHandle[size_t(h)];
        return mask;
    }
    const int32_t index = flags & 0xFF;
    return index < 10 ? 1u << kProjectKindOfHandle[size_t(index)] : 0;
}

// The window chooser of FIND: the client's document windows of the kinds, by
// caption, valued by their window ids.
class WindowChooser : public ChildSelDialog {
public:
    WindowChooser(win::Window* parent, Velquo& client, uint32_t mask, int32_t* result,
                  const char* prompt)
        : ChildSelDialog(parent, HDialogDef{kFindHelp, kChildSelTemplate, nullptr, nullptr}, result,
                         int32_t(mask), 0, prompt && *prompt ? prompt : nullptr),
          client_(client), mask_(mask), result_(result) {}

protected:
    void SetupWindow() override {
        ChildSelDialog::SetupWindow();
        if (GetClientServices()) return;
        for (DMDIChild* w : client_.Windows().DocumentWindows())
            if (IsOfKinds(mask_, w->WindowId()))
                List()->AddItem(w->GetWindowText().c_str(), w->WindowId());
        List()->SelectValue(*result_);
    }

private:
    Velquo& client_;
    uint32_t mask_;
    int32_t* result_;
};

DMDIChild* ChooseWindow(Velquo& client, uint32_t mask, const char* prompt) {
    // The active window is offered when it is of the kinds, else the topmost one.
    DMDIChild* offered = client.Windows().ActiveChild();
    if (!offered || !IsOfKinds(mask, offered->WindowId()))
        offered = client.Windows().FindWindowOfKinds(mask, -999);
    int32_t chosen = offered ? offered->WindowId() : -1;
    WindowChooser dialog(&client, client, mask, &chosen, prompt);
    if (dialog.RunModal() != win::IDOK || chosen <= 0) return nullptr;
    return client.Windows().FindChildById(chosen);
}

int32_t Find(Velquo& client, const ClientRequest& r) {
    const int32_t flags = r.IntA();
    if (flags == -1) {
        const int32_t id = r.IntB();
        return client.Windows().FindChildById(id) ? HandleTypeOfWindowId(id) : kHandleOther;
    }
    const uint32_t mask = KindMask(flags);
    if (mask == 0) return 0;
    DMDIChild* found = nullptr;
    if (flags & kWinFindByCaption) {
        found = client.Windows().FindChildByTitle(mask, r.PtrB<const char>(), r.IntC());
    } else {
        const int32_t n = r.IntB();
        // Other negative numbers let the user choose, with the text as the prompt.
        if (n >= 0 || n == -1000 || n == -999)
            found = client.Windows().FindWindowOfKinds(mask, n);
        else
            found = ChooseWindow(client, mask, r.PtrC<const char>());
    }
    const int32_t id = found ? found->WindowId() : 0;
    return int32_t(uint32_t(id) | (uint32_t(HandleTypeOfWindowId(id)) << 24));
}

// SHOW: the mode in param2; a mode above 10 counts only on the current layer.
int32_t Show(DMDIChild& w, int32_t mode) {
    const int32_t id = w.WindowId();
    if (mode > 10) {
        if (!w.IsOnCurrentLayer()) return 0;
        mode -= 10;
    }
    switch (mode) {
    case 0:
        w.ShowWindowForLayer(win::SW_HIDE);
        return id;
    case 1:
        w.ShowWindowForLayer(win::SW_SHOWNORMAL);
        w.ShowWindow(win::SW_RESTORE);
        return id;
    case 2:
        w.ShowWindowForLayer(win::SW_SHOWNORMAL);
        w.ShowWindow(win::SW_MINIMIZE);
        return id;
    case 3:
        w.ShowWindowForLayer(win::SW_SHOWMAXIMIZED);
        return id;
    case 8:
        w.SetFocus();
        return id;
    case 9:
        w.BringWindowToTop();
        return id;
    case 10:
        if (w.IsOnCurrentLayer()) return 0;
        w.ShowWindowForLayer(win::SW_HIDE);
        return id;
    default:
        return 0;
    }
}

// SETCOLOR: diagram windows take it as their background; other windows colour
// their frame.
DiagWindow* DiagramOf(DMDIChild& w) {
    if (auto* diagram = dynamic_cast<DiagWindow*>(w.View())) return diagram;
    for (win::Window* child : w.Children())
        if (auto* diagram = dynamic_cast<DiagWindow*>(child)) return diagram;
    return nullptr;
}

void SetColour(DMDIChild& w, int32_t colour) {
    if (DiagWindow* diagram = DiagramOf(w)) {
        diagram->backgroundColor = colour;
        diagram->Redraw(true);
        return;
    }
    QWidget* widget = w.Widget();
    if (!widget) return;
    const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    QPalette palette = widget->palette();
    if (palette.color(QPalette::Window) == c) return;
    palette.setColor(QPalette::Window, c);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    widget->update();
}

int32_t Answer(Velquo& client, int32_t code, ClientRequest& r) {
    if (code == kWinReqFind) return Find(client, r);
    DMDIChild* w = client.Windows().FindChildById(r.IntA());
    if (!w || !w->IsCreated()) return 0;
    const int32_t id = w->WindowId();
    switch (code) {
    case kWinReqIsValid:
        return id;
    case kWinReqClose:
        w->SetFocus();
        w->Send(win::WM_CLOSE, 0, 0);
        return client.Windows().FindChildById(id) && w->IsCreated() ? 0 : 1;
    case kWinReqGetTitle: {
        // The script copies the caption at once; it lives until the next request.
        static std::string caption;
        caption = w->GetWindowText();
        r.ArgA = reinterpret_cast<intptr_t>(caption.c_str());
        return id;
    }
    case kWinReqSetTitle:
        w->SetWindowText(r.PtrB<const char>() ? r.PtrB<const char>() : "");
        return id;
    case kWinReqToolTip:
        w->ShowStatusText(r.PtrB<const char>() ? r.PtrB<const char>() : "", r.IntC(), true);
        return id;
    case kWinReqShow:
        return Show(*w, r.IntB());
    case kWinReqSetPos:
        w->SetWindowPos(r.IntB(), r.IntC(), 0, 0,
                        win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
        return id;
    case kWinReqSetSize:
        w->SetWindowPos(0, 0, r.IntB(), r.IntC(),
                        win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
        return id;
    case kWinReqSetColour:
        SetColour(*w, r.IntB());
        return id;
    case kWinReqPaste:
        if (auto* command = dynamic_cast<CmdFrame*>(w)) {
            command->Send(win::WM_COMMAND, CM_CMD_PASTE, 0);
            return 1;
        }
        return 0;
    case kWinReqAxis:
    case kWinReqAxisTitle: {
        auto* frame = dynamic_cast<DataFrame*>(w);
        return frame && frame->View() ? AxisRequestOnWindow(*frame->View(), code, r, true) : 0;
    }
    default:
        return 0;
    }
}

} // namespace

int32_t HandleTypeOfWindowId(int32_t id) {
    if (id <= 0) return kHandleOther;
    const int32_t kind = ProjectWindowKind(id);
    for (size_t h = 0; h < kProjectKindOfHandle.size(); ++h)
        if (kProjectKindOfHandle[h] == kind) return int32_t(h);
    return kHandleOther;
}

bool AnswerWindowRequest(Velquo& client, ClientRequest& r) {
    const int32_t code = r.Value;
    const bool known = code == kWinReqFind ||
                       (code >= kWinReqIsValid && code <= kWinReqSetColour) ||
                       code == kWinReqPaste || code == kWinReqAxis || code == kWinReqAxisTitle;
    if (!known) return false;
    r.Value = Answer(client, code, r);
    return true;
}
