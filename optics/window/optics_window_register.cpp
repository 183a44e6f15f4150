// Installs the optics windows into the client and into projects.
#include "optics/window/optics_window_register.h"

#include "optics/window/trn_frame.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/client/projects.h"
#include "shell/client/startup_files.h"
#include "shell/client/velquo.h"
#include "shell/client/client_layers.h"

namespace {

void OpenOpticsWindow(Velquo& client, int) {
    if (TrnFrame* frame = NewTrnFrame(client, nullptr)) client.Layers().ShowWindowLayer(frame);
}

} // namespace

void RegisterOpticsWindows() {
    RegisterOpticswinResources();
    SetClientCommand(shell::CM_OPTICSWINDOW, shell::CM_OPTICSWINDOW, &OpenOpticsWindow);
    SetProjectWindowMaker(kTrnProjectKind, &TrnFrameFromProject);
    // Measurement and evaluation files given on the command line or dropped on
    // the frame open an optics window.
    FileLinkHandlers().optics = [](Velquo& client, const char* path, int32_t) {
        if (TrnFrame* frame = NewTrnFrame(client, path)) frame->ShowWindow(win::SW_SHOWNORMAL);
    };

    SetObjectKindHandler(kCoOptics, &RouteOpticsRequest);
}
