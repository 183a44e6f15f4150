// The image window's list commands: those on the whole list and the list as a
// text file.
#pragma once

#include "core/arrays/arry.h"
#include "image/geometry/image_rect.h"
#include "image/window/list_operations.h"
#include "image/window/window_part.h"

#include <cstdint>

namespace win {
class Window;
}
class WindowListCommands;
// The list part of the image window `window` is (bitmap_view_access.cpp): the way
// the room's response table reaches it without the window's class.
WindowListCommands& ListPartOf(win::Window& window);

class WindowListCommands : public WindowPart, public ListOperations {
public:
    explicit WindowListCommands(ImageWindow& view) : WindowPart(view) {}

    // The "Bilderliste" commands on the whole list (image_list_commands.cpp).
    void CmListCommand(win::UINT id);
    void CeListCommand(win::CommandEnabler& ce);
    // The list as a text file, and a text file read into the list: -1 cancelled,
    // else the rows read. Null asks for the file.
    void CmExportImageList();
    void CmImportImageList();
    int32_t ImportImageList(const char* name) override;
    const char* ReadListRecord(xdfile& file, int32_t ordinal) override;
    // Whether the entries (or the local image) stay when a list is read in: 1
    // keep, 0 replace, -1 cancelled; 0 without a question when there is nothing
    // to keep.
    int32_t AskKeepSelection();
    // --- Showing list entries in place of the main image (list_preview.cpp).
    // ShowListEntry's flags.
    enum : uint32_t {
        kShowFollowAlignment = 0x04, // the preview follows the entry's alignment
        kShowWholeImage = 0x08,      // the alignment dialog's whole-image preview
        kShowAgain = 0x10,           // show the entry even when it is on display
        kShowBySlot = 0x20,          // the position is a slot
        kShowAgainEdited = 0x40,     // the same, after the entry was edited
    };
    bool ShowListEntry(int32_t position, uint32_t flags);
    bool EndPreview();
    void RestoreFollowedView(bool end);
    bool PreviewEntry(int32_t slot, bool followAlignment);

private:
    // The sections and regions of the main image while a previewed entry shows
    // them moved through its alignment.
    struct FollowedView {
        bool kept = false;
        ImageRect sections[3]; // on the main image
        Arry regions;
        ImageRect moved[3]; // as the preview shows them
        Arry movedRegions;
    } followed_;
    // The main image and what its reader told (format word, channels, bits per
    // sample, format override), kept while an entry is previewed.
    Arry previewKept_;
    uint32_t keptFormat_[4] = {};
    // The settings' format word and the weight flag from before the preview.
    uint16_t savedFormatWord_ = 0;
    bool savedWeightFlag_ = false;
};
