// ImageWindow, the image window as the rooms see it: its document and, beside
// it, what only the window does (window_services.h). The window's parts read the
// two halves apart (window_part.h); the rooms that hand the window on, make new
// windows or need both at once take it whole. No Qt here.
#pragma once

#include "image/window/document/image_document.h"
#include "image/window/window_services.h"

class ImageWindow : public ImageDocument, public WindowServices {
public:
    using ImageDocument::ImageDocument;
};
