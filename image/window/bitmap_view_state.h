// The private state of an image window: what BitmapView holds beside its document
// (the client, the frame, the file dialogs' names, its parts), kept out of its
// public header so that a change here rebuilds only the files that work on the
// window's inside. The document keeps its own state to itself; the parts keep
// their own fields (the display its bitmap, zoom and scrolling, the mouse its
// drag, the sections the sections and regions).
#pragma once

#include "datafiles/dialogs/file_dialog_data.h"
#include "image/window/bitmap_view.h"

#include <memory>
#include <string>

struct BitmapView::State {
    // Out of line: the parts it owns are complete only there.
    State();
    ~State();

    Velquo* client_ = nullptr;
    BitmapFrame* frame_ = nullptr;
    int32_t redrawLevel_ = 0;
    win::HWND notifyWindow_ = win::HWND::Null;
    FileDialogData dimFiles_;
    bool ownFile_ = false;
    // The caption names the *.dim file: it is the window's own file, or was
    // until a project took the window's state over.
    bool namesDimFile_ = false;
    FileDialogData imageFiles_;
    FileDialogData corrFiles_;
    FileDialogData flatFiles_;
    std::string imagePath_; // the file given at creation (the override name)
    // The window's features.
    std::unique_ptr<ImageStacking> stacking_;
    std::unique_ptr<WindowFiles> files_;
    std::unique_ptr<WindowDisplay> display_;
    std::unique_ptr<WindowMouse> mouse_;
    std::unique_ptr<WindowSections> sections_;
    std::unique_ptr<WindowMasters> masters_;
    std::unique_ptr<WindowAlignment> aligning_;
    std::unique_ptr<WindowListCommands> listCommands_;
    std::unique_ptr<WindowScript> script_;
    std::unique_ptr<WindowProcess> process_;
};
