// The fit windows' place in the program: their resources, the client's command
// that opens one, and the re-making of fit windows from projects.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>

// The client command "&Kurvenfits\tStrg+F".
inline constexpr int CM_FITWINDOW = 7495;
// The kind of fit windows in project records.
inline constexpr int32_t kFitProjectKind = 5;

// Installs the fit windows into the client; called once at start-up.
void RegisterFitWindows();
// The dialog definition with the fit windows' resources registered.
HDialogDef FitwinDialog(HDialogDef def);

void RegisterFitwinResources();
