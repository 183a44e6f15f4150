// The image list's question how many images a file holds, answered by the image
// reader.
#pragma once

// Installs the count for every image list of the program.
void InstallImageListFrameCounter();
