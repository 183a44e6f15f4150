// Installs the fit windows into the client: the command that opens a fit
// window on the current data set, the re-maker of fit windows from projects
// and the command language's fit requests.
#include "fit/window/fit_window_register.h"

#include "fit/window/fit_frame.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/client/fit_request_handler.h"
#include "shell/client/projects.h"
#include "shell/client/startup_files.h"
#include "shell/client/velquo.h"
#include "shell/client/client_layers.h"

namespace {

void OpenFitWindow(Velquo& client, int) {
    if (FitFrame* frame = NewFitFrame(client, nullptr)) client.Layers().ShowWindowLayer(frame);
}

} // namespace

HDialogDef FitwinDialog(HDialogDef def) {
    RegisterFitwinResources();
    return def;
}

void RegisterFitWindows() {
    RegisterFitwinResources();
    SetClientCommand(CM_FITWINDOW, CM_FITWINDOW, &OpenFitWindow);
    SetProjectWindowMaker(kFitProjectKind, &LoadFitFrameFromProject);
    SetFitRequestHandler(&RouteFitRequest);
    // Fit files named on the command line or opened from the desktop.
    FileLinkHandlers().fit = [](Velquo& client, const char* path) {
        if (FitFrame* frame = NewFitFrame(client, path)) frame->ShowWindow(win::SW_SHOWNORMAL);
    };
}
