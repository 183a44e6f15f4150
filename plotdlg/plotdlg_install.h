// Start-up of the diagram settings dialogs: their resources and the hooks of the
// plot windows through which elements and menu commands open them.
#pragma once

void RegisterPlotdlgResources();
// Registers the resources and installs the curve style dialog into the plot
// windows' element-dialog hook.
void InstallCurveDialogs();

// Every diagram dialog of the plot windows, as the programs start them: the
// curve dialogs, the label, axis and settings dialogs and the diagram styles.
void InstallPlotDialogs();
