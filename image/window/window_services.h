// WindowServices, what the rooms of an image window ask of their window beside
// its document: the window's parts and the interfaces they hand out, the client
// and the frame, the file dialogs' names, the redrawing and the caption, and the
// few services of a window (its handle, a message to itself, repainting, the
// parent). A room that holds the window's parts reads the document through
// ImageDocument and the rest through this interface, so that neither a change of
// the document's interface nor one of these services rebuilds the rooms that use
// only the other. No Qt here.
#pragma once

#include "platform/base/win_types.h"

#include <cstdint>

class BitmapFrame;
class DisplayOperations;
class FileDialogData;
class FileOperations;
class ImageStacking;
class ListOperations;
class MasterOperations;
class SectionOperations;
class Velquo;
class WindowAlignment;
class WindowDisplay;
class WindowFiles;
class WindowListCommands;
class WindowMasters;
class WindowMouse;
class WindowProcess;
class WindowScript;
class WindowSections;
namespace win {
class Window;
}

class WindowServices {
public:
    // --- The window's features, each in a part of its own, and what the other
    // rooms ask of them (the *_operations.h interfaces).
    virtual WindowFiles& Files() const = 0;
    virtual FileOperations& FileOps() const = 0;
    virtual WindowDisplay& Display() const = 0;
    virtual DisplayOperations& DisplayOps() const = 0;
    virtual WindowMouse& Mouse() const = 0;
    virtual WindowSections& Sections() const = 0;
    virtual SectionOperations& SectionOps() const = 0;
    virtual WindowMasters& Masters() const = 0;
    virtual MasterOperations& MasterOps() const = 0;
    virtual WindowAlignment& Aligning() const = 0;
    virtual WindowListCommands& ListCommands() const = 0;
    virtual ListOperations& ListOps() const = 0;
    virtual WindowScript& Script() const = 0;
    virtual WindowProcess& Process() const = 0;
    // Stacking and converting the list's frames (stack_command.h).
    virtual ImageStacking& Stacking() = 0;

    // --- The window's own state.
    virtual Velquo* Client() const = 0;
    virtual BitmapFrame* Frame() const = 0;
    virtual void SetFrame(BitmapFrame* frame) = 0;
    virtual FileDialogData& DimFiles() = 0;
    virtual FileDialogData& ImageFiles() = 0;
    virtual FileDialogData& CorrFiles() = 0;
    virtual FileDialogData& FlatFiles() = 0;
    virtual int32_t RedrawLevel() const = 0;
    virtual void SetRedrawLevel(int32_t level) = 0;
    virtual int32_t MouseTool() const = 0;
    virtual bool OwnFile() const = 0;
    // Setting the own file makes the caption name it; clearing it forgets the
    // name's place in the caption too.
    virtual void SetOwnFile(bool on) = 0;
    // A project holds the window's state now: the next save asks for a name,
    // while the caption goes on naming the *.dim file the document came from.
    virtual void ReleaseOwnFile() = 0;
    virtual bool NamesDimFile() const = 0;
    virtual win::HWND NotifyWindow() const = 0;

    // --- Changing the document (each marks it content-modified unless said).
    // The linked data set (-1 asks which), the format code and the Bayer flags
    // (negative: unchanged).
    virtual bool LinkDataSet(int32_t n, int32_t formatCode, int32_t bayerFlags) = 0;
    virtual void Redraw(bool recompute) = 0;
    virtual void SetAutoApplyList(uint16_t value) = 0;
    virtual void UpdateTitle() = 0;

    // --- The settings dialogs of higher rooms that lower rooms open on their way;
    // true on OK. "Einstellungen: Format + Vorschau":
    virtual bool AskFormatSettings() = 0;
    // The weighting of the automatic alignment's match rating:
    virtual bool AskMatchWeighting(bool withBlock) = 0;

    // --- The window: as the parent of dialogs and jobs, its handle (null while it
    // has no widget), a message sent to itself, repainting, its parent window.
    virtual win::Window& AsWindow() = 0;
    virtual win::HWND GetHandle() const = 0;
    virtual win::LRESULT Send(win::UINT msg, win::WPARAM wParam = 0, win::LPARAM lParam = 0) = 0;
    virtual void Invalidate(bool erase = true) = 0;
    virtual win::Window* Parent() const = 0;

protected:
    ~WindowServices() = default;
};
