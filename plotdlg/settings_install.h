// Start-up of the contour, size and layout, plot layout, font, polynomial and
// free-text dialogs.
#pragma once

// Installs them into the curve dialog's contour hook and the plot windows'
// element-dialog hook (menu commands and double clicks on their elements).
void InstallSettingsDialogs();

// Installs the settings dialogs that printable diagram windows (the data view,
// the model views) keep open beside themselves.
void InstallPrnDialogs();
