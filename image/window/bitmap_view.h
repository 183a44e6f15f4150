// BitmapView, the view of an image window: the widget, the painting and the
// window's parts (one per room), over its document (document/image_document.h),
// which holds the image on display and everything needed to compute it again. The
// window adds to the document what needs a window: the client and its data sets,
// the frame, the file dialogs' names, the sections, questions and messages.
#pragma once

#include "image/stack/list/image_list.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"

#include <cstdint>
#include <memory>

class FileDialogData;
struct ImageRect;
class WindowFiles;
class FileOperations;
class WindowDisplay;
class WindowMouse;
class WindowSections;
class SectionOperations;
class WindowMasters;
class MasterOperations;
class DisplayOperations;
class WindowAlignment;
class WindowListCommands;
class ListOperations;
class WindowScript;
class WindowProcess;
class ImageStacking;
class QRect;
class BitmapFrame;
class Velquo;
class VelquoData;

class BitmapView : public win::Window, public ImageListOwner, public ImageDocument {
public:
    // The window object of an image window for the client: the linked data set
    // (-1 none) and the image file to open (null none).
    BitmapView(win::Window* parent, Velquo* client, int32_t dataSet, const char* imagePath);
    // A document without a window (records are converted through it).
    BitmapView();
    ~BitmapView() override;
    VQ_DECLARE_RESPONSE_TABLE(BitmapView);

    // The window's features, each in a part of its own.
    WindowFiles& Files() const;
    // What the other rooms ask of the files (file_operations.h).
    FileOperations& FileOps() const;
    WindowDisplay& Display() const;
    WindowMouse& Mouse() const;
    WindowSections& Sections() const;
    // What the other rooms ask of the sections and regions (section_operations.h).
    SectionOperations& SectionOps() const;
    WindowMasters& Masters() const;
    // What the other rooms ask of the masters (master_operations.h).
    MasterOperations& MasterOps() const;
    // What the rooms other than the view ask of the display (display_operations.h).
    DisplayOperations& DisplayOps() const;
    WindowAlignment& Aligning() const;
    WindowListCommands& ListCommands() const;
    // What the rooms below the list ask of it (list_operations.h).
    ListOperations& ListOps() const;
    WindowScript& Script() const;
    WindowProcess& Process() const;

    // --- The window's own state.
    Velquo* Client() const;
    BitmapFrame* Frame() const;
    void SetFrame(BitmapFrame* frame);
    FileDialogData& DimFiles();
    FileDialogData& ImageFiles();
    FileDialogData& CorrFiles();
    FileDialogData& FlatFiles();

    int32_t RedrawLevel() const;
    void SetRedrawLevel(int32_t level);
    uint16_t ZoomWord() const;
    uint16_t ViewFlags() const;
    int32_t MouseTool() const;
    bool OwnFile() const;
    // Setting the own file makes the caption name it; clearing it forgets the
    // name's place in the caption too.
    void SetOwnFile(bool on);
    // A project holds the window's state now: the next save asks for a name,
    // while the caption goes on naming the *.dim file the document came from.
    void ReleaseOwnFile();
    bool NamesDimFile() const;
    win::HWND NotifyWindow() const;

    // --- Changing the document (each marks it content-modified unless said).
    // The linked data set (-1 asks which), the format code and the Bayer flags
    // (negative: unchanged).
    bool LinkDataSet(int32_t n, int32_t formatCode, int32_t bayerFlags);
    void Redraw(bool recompute);
    void SetAutoApplyList(uint16_t value);
    void UpdateTitle();

    // ImageDocument: the questions, messages, repainting and the frame's mark.
    void DeactivateList(bool silent) override;
    void ImageChanged() override;
    void MarkModified() override;
    bool IsModified() const override;
    void ShowImageError(const char* text) override;

    bool CanClose() override;

    // --- Stacking and converting the list's frames (stack_command.h).
    ImageStacking& Stacking();

    // ImageListOwner
    int32_t ChooseVideoFrames(int32_t keyFrames) override;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    win::LRESULT EvListChanged(win::WPARAM code, win::LPARAM record);
    win::LRESULT EvSetNotify(win::WPARAM, win::LPARAM window);
    bool NativeEvent(QWidget* target, QEvent* event) override;
    win::LRESULT EvSize(win::WPARAM type, win::LPARAM size);
    win::LRESULT EvChar(win::WPARAM ch, win::LPARAM);

private:
    friend class WindowFiles;
    friend class WindowDisplay;
    friend class WindowMouse;
    friend class WindowSections;
    friend class WindowMasters;
    friend class WindowAlignment;
    friend class WindowListCommands;
    friend class WindowScript;
    void InitState();
    // The parts of a *.dim record read into this (fresh) document; the active
    // section's index into `active`. AdoptDim takes such a document over.
    const char* ReadDimParts(xdfile& file, int32_t entry, int32_t mode, int32_t& active);
    void AdoptDim(BitmapView& staged, int32_t active);
    QWidget* MakeImageCanvas(QWidget* host);
    void Paint(QWidget* target, const QRect& update);
    // ImageDocument: the client's data set and the sections.
    const VelquoData* LinkedSet() const override;
    const ImageRect* ActiveSection() const override;

    // The window's state (bitmap_view_state.h).
    struct State;
    std::unique_ptr<State> w_;
};
