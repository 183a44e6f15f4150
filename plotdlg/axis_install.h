// Start-up of the axis, axis-group, assignment, error-bar and extra-data dialogs.
#pragma once

// Installs the dialogs into the plot windows' element-dialog hook (menu commands
// and double clicks on axes and axis titles).
void InstallAxisDialogs();
