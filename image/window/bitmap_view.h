// BitmapView, the view of an image window: the widget, the painting, the response
// table and the window's parts (one per room), over its document
// (document/image_document.h), which holds the image on display and everything
// needed to compute it again. What the rooms ask of the window beside the
// document (window_services.h) it answers from its state: the client and its
// data sets, the frame, the file dialogs' names, the sections, questions and
// messages. Only the sources that need the concrete window (its creation, its
// response table, its state) include this.
#pragma once

#include "image/stack/list/image_list.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"

#include <cstdint>
#include <memory>

struct ImageRect;
class QRect;
class VelquoData;

class BitmapView : public win::Window, public ImageListOwner, public ImageWindow {
public:
    // The window object of an image window for the client: the linked data set
    // (-1 none) and the image file to open (null none).
    BitmapView(win::Window* parent, Velquo* client, int32_t dataSet, const char* imagePath);
    ~BitmapView() override;
    VQ_DECLARE_RESPONSE_TABLE(BitmapView);

    // ImageWindow: the parts, the window's own state and its services.
    WindowFiles& Files() const override;
    FileOperations& FileOps() const override;
    WindowDisplay& Display() const override;
    DisplayOperations& DisplayOps() const override;
    WindowMouse& Mouse() const override;
    WindowSections& Sections() const override;
    SectionOperations& SectionOps() const override;
    WindowMasters& Masters() const override;
    MasterOperations& MasterOps() const override;
    WindowAlignment& Aligning() const override;
    WindowListCommands& ListCommands() const override;
    ListOperations& ListOps() const override;
    WindowScript& Script() const override;
    WindowProcess& Process() const override;
    ImageStacking& Stacking() override;
    Velquo* Client() const override;
    BitmapFrame* Frame() const override;
    void SetFrame(BitmapFrame* frame) override;
    FileDialogData& DimFiles() override;
    FileDialogData& ImageFiles() override;
    FileDialogData& CorrFiles() override;
    FileDialogData& FlatFiles() override;
    int32_t RedrawLevel() const override;
    void SetRedrawLevel(int32_t level) override;
    int32_t MouseTool() const override;
    bool OwnFile() const override;
    void SetOwnFile(bool on) override;
    void ReleaseOwnFile() override;
    bool NamesDimFile() const override;
    win::HWND NotifyWindow() const override;
    bool LinkDataSet(int32_t n, int32_t formatCode, int32_t bayerFlags) override;
    void Redraw(bool recompute) override;
    void SetAutoApplyList(uint16_t value) override;
    void UpdateTitle() override;
    bool AskFormatSettings() override;
    bool AskMatchWeighting(bool withBlock) override;
    win::Window& AsWindow() override { return *this; }
    win::HWND GetHandle() const override { return win::Window::GetHandle(); }
    win::LRESULT Send(win::UINT msg, win::WPARAM wParam = 0, win::LPARAM lParam = 0) override {
        return win::Window::Send(msg, wParam, lParam);
    }
    void Invalidate(bool erase = true) override { win::Window::Invalidate(erase); }
    win::Window* Parent() const override { return win::Window::Parent(); }

    // ImageDocument: the questions, messages, repainting and the frame's mark.
    void DeactivateList(bool silent) override;
    void ImageChanged() override;
    void MarkModified() override;
    bool IsModified() const override;
    void ShowImageError(const char* text) override;

    bool CanClose() override;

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
    QWidget* MakeImageCanvas(QWidget* host);
    void Paint(QWidget* target, const QRect& update);
    // ImageDocument: the client's data set and the sections.
    const VelquoData* LinkedSet() const override;
    const ImageRect* ActiveSection() const override;

    // The window's state (bitmap_view_state.h).
    struct State;
    std::unique_ptr<State> w_;
};
