// The end of reading an image-processing document (*.dim, or an image window
// of a project): the masters kept by their files come back, and a document
// that holds no image of its own shows its list's master frame.
#pragma once

#include <string>

class ImageList;
class ImageWindow;
class SectionOperations;
namespace win {
class Window;
}

// After the document's record was read from documentPath (empty for a project):
// the dark, flat and bias recorded by their files are read again; without an
// image of its own and with a list whose master's file exists, the window turns
// its RAW size mode when the masters ask for it and shows the master frame,
// keeping the document's description. With `ask` (a person opened the
// document) a master frame whose values were clipped asks what to do; a script's
// read takes it with the stored offset. True when the master frame is shown.
bool FinishDocumentRead(ImageWindow& view, const std::string& documentPath, bool ask);
// The same with the parts of the window it uses besides handing the window on to
// the masters and the list master: its sections, its list and the owner of the
// message boxes.
bool FinishDocumentRead(ImageWindow& view, SectionOperations& sections, const ImageList& list,
                        win::Window& owner, const std::string& documentPath, bool ask);
