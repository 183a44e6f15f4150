// The pictures of diagram, axis, curve and plot records in the file-information
// dialog, which cannot read the plot model itself.
#pragma once

// Installs the reader into the dialog's preview at start-up.
void InstallInfoPictures();
