// The print preview: a frame over its parent's client area that shows one to ten
// pages of a printout side by side, as the printer's paper would take them, with
// a tool bar and keys to page through the document and to print it.
#pragma once

#include "platform/qt/window.h"

#include <cstdint>
#include <string>
#include <vector>

class Printout;
class QAbstractButton;
class QLabel;
namespace win {
class Printer;
}

// Commands of the preview and its keys.
inline constexpr uint32_t CM_PREVIEW_PREV = 15300;
inline constexpr uint32_t CM_PREVIEW_NEXT = 15301;
inline constexpr uint32_t CM_PREVIEW_PAGETEXT = 15302;
inline constexpr uint32_t CM_PREVIEW_FIRST = 15303;
inline constexpr uint32_t CM_PREVIEW_LAST = 15304;
inline constexpr uint32_t CM_PREVIEW_CLOSE = 15305;
inline constexpr uint32_t CM_PREVIEW_PRINT = 15306;
inline constexpr uint32_t CM_PREVIEW_TEN = 15310;
inline constexpr uint32_t CM_PREVIEW_ONE = 15311; // .. 15319: one to nine pages
inline constexpr int kPreviewAccelerators = 15312;
inline constexpr int32_t kPreviewMaxPages = 10;

// One page of the preview: draws its page of the printout scaled to its size.
class PreviewPage : public win::Window {
public:
    PreviewPage(win::Window* parent, Printout& printout, double paperWidthMm, double paperHeightMm,
                int32_t page);
    int32_t Page() const { return page_; }
    // 0 shows an empty sheet.
    void SetPage(int32_t page);

protected:
    bool NativeEvent(QWidget* target, QEvent* event) override;

private:
    Printout& printout_;
    double paperWidth_;
    double paperHeight_;
    int32_t page_;
};

class PreviewFrame : public win::Window {
public:
    // The parent's client area is covered; without a parent the frame is a window
    // of its own.
    PreviewFrame(win::Window* parent, win::Printer& printer, Printout& printout,
                 win::Window* dataWindow, const char* title, bool printButton);
    ~PreviewFrame() override;
    VQ_DECLARE_RESPONSE_TABLE(PreviewFrame);

    void LayoutPages();
    // Moves the shown pages by delta (clamped to the document); the pages moved.
    int32_t MovePages(int32_t delta);
    // Shows n pages (at most ten); false when the count stays.
    bool SetPageCount(int32_t n);
    void ShowPageNumbers();

    int32_t PageCount() const { return int32_t(pages_.size()); }
    const PreviewPage* PageWindow(int32_t i) const { return pages_[size_t(i)]; }
    // The pages shown, 0 for an empty page window.
    std::vector<int32_t> ShownPagesForTesting() const;
    const std::string& PageText() const { return pageText_; }
    int32_t ToPage() const { return toPage_; }
    // The page-count button shown pressed (15311, 15312 or 15314), 0 for none.
    uint32_t PressedCountButtonForTesting() const;
    win::Window* ClientArea() const { return client_; }

    bool PreProcessMsg(win::MSG& msg) override;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    bool NativeEvent(QWidget* target, QEvent* event) override;
    virtual PreviewPage* NewPageWindow(win::Window* parent, int32_t page);

private:
    void BuildControlBar(QWidget* bar);
    bool Enabled(uint32_t id) const;
    void UpdateControls();
    void CmFirst();
    void CmPrev();
    void CmNext();
    void CmLast();
    void CmCount(win::UINT id);
    void CmPrint();
    void CmClose();

    uint8_t firstLayout_ = 1;
    int32_t lastWidth_ = 0, lastHeight_ = 0;
    win::Window* dataWindow_;
    win::Printer& printer_;
    Printout& printout_;
    bool printButton_;
    win::SIZE pageExtent_{0, 0};
    double paperWidth_ = 0, paperHeight_ = 0;
    int32_t minPage_ = 0, maxPage_ = 0, fromPage_ = 0, toPage_ = 0;
    win::Window* client_ = nullptr;
    std::vector<PreviewPage*> pages_;
    std::vector<std::pair<uint32_t, QAbstractButton*>> buttons_;
    QLabel* pageLabel_ = nullptr;
    std::string pageText_;
};
