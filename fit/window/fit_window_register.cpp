// Installs the fit windows into the client: the command that opens a fit
// window on the current data set.
#include "fit/window/fit_window_register.h"

#include "fit/window/fit_frame.h"
#include "shell/client/client_commands.h"
#include "shell/client/startup_files.h"
#include "shell/client/velquo.h"

namespace {

void OpenFitWindow(Velquo& client, int) {
    if (FitFrame* frame = NewFitFrame(client, nullptr)) frame->ShowWindow(win::SW_SHOWNORMAL);
}

} // namespace

HDialogDef FitwinDialog(HDialogDef def) {
    RegisterFitwinResources();
    return def;
}

void RegisterFitWindows() {
    RegisterFitwinResources();
    // Fit windows of projects are re-made by the fit-file code, which reads their
    // records; until it is there the client passes them over.
    SetClientCommand(CM_FITWINDOW, CM_FITWINDOW, &OpenFitWindow);
    // Fit files given on the command line or dropped on the frame open a window.
    FileLinkHandlers().fit = [](Velquo& client, const char* path) {
        if (FitFrame* frame = NewFitFrame(client, path)) frame->ShowWindow(win::SW_SHOWNORMAL);
    };
}
