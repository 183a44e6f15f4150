// The image window's crop commands: the crop of the frames read from files,
// edited in a dialog or taken from the active section.
#pragma once

#include <cstdint>

class FileOperations;
class ImageDocument;
class ImageWindow;
class MasterOperations;
class SectionOperations;
namespace win {
class Window;
}

// What the crop commands work on: the document, the owner of their dialogs and
// boxes, and the window's sections, masters and file reading.
struct CropParts {
    ImageDocument& doc;
    win::Window& owner;
    SectionOperations& sections;
    MasterOperations& masters;
    FileOperations& files;
};

enum : int {
    CM_BV_CROPDIALOG = 18335,      // edit the crop
    CM_BV_CROPFROMSECTION = 18337, // the active section as the crop
};

// Adjusts the image list's sizes, the alignment of rotated frames and the
// sections to a new crop {left, right, top, bottom}, asking which of them when
// any applies; false when the question is cancelled.
bool ChangeCrop(const CropParts& parts, const int32_t crop[4]);
// The crop dialog, started from the current crop (plus the active section's
// margins with useSection); on OK the crop, the Bayer phase bits and the
// bad-pixel data change and the image is read again.
void CmCropDialog(const CropParts& parts, bool useSection);
// Crop and bad pixels apply to images read from files: for any other image on
// display the user is asked whether to go on; true to go on.
bool ConfirmCropOfImage(const CropParts& parts);
// Runs the command when it is one of the crop commands.
bool CropCommand(const CropParts& parts, int32_t id);

// ChangeCrop and ConfirmCropOfImage on a window's parts, for the rooms that
// hold the window (window_process.cpp).
bool ChangeCrop(ImageWindow& view, const int32_t crop[4]);
bool ConfirmCropOfImage(ImageWindow& view);
