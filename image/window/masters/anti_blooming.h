// The anti-blooming command of the image window, its dialog and its mouse tools;
// the correction itself is AntiBloomingPass.
#pragma once

#include "image/window/mouse/mouse_tools.h"

#include <cstdint>

class Arry;
class FileDialogData;
class ImageDocument;
class SectionOperations;
struct ImageRect;
namespace win {
class Window;
}

enum : int {
    CM_BV_ANTIBLOOMING = 17855,       // "Antibl&ooming-Artefakte korrigieren"
    CM_BV_ANTIBLOOMINGSINGLE = 17856, // "Einzelnes Antiblooming-Artefakt korrigieren"
};

// The window's parts the correction works with: the document, the parent of its
// boxes and dialogs, the file dialog of master flats and the sections.
struct AntiBloomingScope {
    ImageDocument& doc;
    win::Window& owner;
    FileDialogData& flatFiles;
    SectionOperations& sections;
};

// The command on `image`, the whole picture as the window computes it: within
// `rect` when given (a mouse tool's), else within the active `section` unless it
// is the whole picture, which becomes active again. Mode 101 repeats without the
// dialog; any other mode asks first. The corrected image becomes the local
// image. True when the mouse tool of further corrections (kToolBloomingRepeat)
// is to be chosen (the command in master_commands.h chooses it).
bool RunAntiBlooming(const AntiBloomingScope& scope, Arry& image, ImageRect* section,
                     const ImageRect* rect, int32_t mode);
