// Which master and bad-pixel commands of the image window's menu are possible.
#pragma once

class DisplayOperations;
class ImageDocument;
class SectionOperations;
namespace win {
struct CommandEnabler;
}

// Greys and checks a command of the masters' menu (master_commands.h and the
// headers beside it) by the masters of the document, whether the window shows
// an image (`display`) and its active section (`sections`); commands that are
// always possible are enabled.
void EnableMasterCommand(ImageDocument& doc, const DisplayOperations& display,
                         const SectionOperations& sections, win::CommandEnabler& ce);
