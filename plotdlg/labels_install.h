// Start-up of the labels and legend dialogs.
#pragma once

// Installs the labels and legend dialogs into the plot windows' element-dialog
// hook (menu commands and double clicks on title, caption and legend).
void InstallLabelDialogs();
