// The region list's commands: extending it with the mouse, copying it to the
// clipboard as an edge-distance table and pasting such a table.
#include "core/arrays/arry.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_layout.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "core/strings/new_str.h"
#include "image/window/mouse/window_sections.h"
#include "image/geometry/region_list.h"
#include "image/window/mouse/mouse_tools.h"
#include "platform/qt/message_box.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/display_operations.h"
#include "image/window/image_window_codes.h"

#include <memory>
#include <new>
#include <string>

namespace {

constexpr const char* kPasteCaption = "Fehler beim Einfügen:";

} // namespace

// Leaves the list itself unchanged and only gets the window ready for drawing: a picture must
// exist, the outlines must be visible, and then the region tool is chosen for the drags that
// follow.
void WindowSections::CmExtendRegionList() {
    // A missing bitmap may only mean that the display has not been built yet, so it is built once
    // before the second test reports that there is no image.
    if (!window_.DisplayOps().GetDib()) window_.DisplayOps().UpdateDisplay();
    if (!window_.DisplayOps().GetDib()) {
        win::ShowMessageBox(window_.Frame(), "Kein Bild vorhanden",
                            "Fehler:", win::MB_OK | win::MB_ICONEXCLAMATION);
        return;
    }
    // With the outlines hidden, the person would not see the regions about to be drawn, so the
    // flag is cleared first.
    if (window_.DisplayOps().Flags() & kViewRegionOutlinesHidden) {
        window_.DisplayOps().ClearFlags(kViewRegionOutlinesHidden);
        if (window_.AsWindow().IsCreated()) window_.Invalidate();
    }
    window_.Mouse().SetMouseTool(kToolRegionList);
}

// Takes the rectangle in image coordinates and adds it to the list without looking for duplicates.
// The window is repainted only once it has been created.
void WindowSections::AddRegion(const ImageRect& rect) {
    RegionList::Append(regions_, rect);
    doc_.MarkModified();
    if (window_.AsWindow().IsCreated()) window_.Invalidate();
}

// An empty list returns before the clipboard is touched, so its previous contents stay there.
void WindowSections::CmCopyRegionList() {
    if (RegionList::Count(regions_) == 0) return;
    Arry table;
    window_.Sections().RegionEditTable(table);
    std::string title = std::string("Bereichsliste ") +
                        (doc_.Description().IsEmpty() ? "" : doc_.Description().Text());
    // The fixed words take 14 characters, so a description of up to 66 fits whole. One of 67 makes
    // 81 characters, which become 76 and three dots, 79 in all.
    if (title.size() > 80) title = title.substr(0, 76) + "...";
    XtdClipbdFile clip;
    const char* error = clip.WriteArray(table, 0, 0);
    // A null `error` means success. The copy is tried only if the array was written, so the
    // message shows the first failure.
    if (!error) error = clip.CopyToClipboard(window_.GetHandle(), title.c_str(), kClipArray);
    if (error)
        win::ShowMessageBox(window_.Frame(), error, "Fehler beim Kopieren",
                            win::MB_OK | win::MB_ICONEXCLAMATION);
}

// Nothing happens without a fitting clipboard format. The list is changed only after a table has
// been found and the person has answered, so each earlier return leaves the regions as they were.
void WindowSections::CmPasteRegionList() {
    const int32_t format = FindClipboardFormat();
    if (format < 0) return;
    const auto fail = [this](const char* text) {
        win::ShowMessageBox(window_.Frame(), text, kPasteCaption,
                            win::MB_OK | win::MB_ICONEXCLAMATION);
    };
    try {
        XtdClipbdFile clip(window_.GetHandle(), format);
        if (const char* e = clip.OpenError()) {
            fail(e);
            return;
        }
        // The first array of four rows.
        std::unique_ptr<Arry> table;
        // The loop stops at the first table that fits. Arrays of another shape are freed and
        // passed over, but a read error ends the whole paste, even if a later array would have
        // fitted.
        const int32_t arrays = clip.CountEntries(kXdfArray);
        for (int32_t i = 0; i < arrays && !table; ++i) {
            Arry* read = nullptr;
            if (const char* e = clip.ReadArray(i, &read, 0, kArryDouble)) {
                fail(e);
                return;
            }
            // Takes ownership at once, so the array is freed on each path that does not move it
            // into `table`.
            std::unique_ptr<Arry> owned(read);
            if (owned && owned->NumDims() == 2 && owned->DimSize(0) == 4) table = std::move(owned);
        }
        // Released before the message boxes below, which can stay open for any length of time;
        // from here on only `table` is used.
        clip.Release();
        if (!table) {
            fail("Die Zwischenablage enthält keine Bereichsliste!");
            return;
        }
        // With an empty list there is nothing to extend, so the question is left out and the table
        // simply becomes the list. Otherwise Yes appends, No replaces and Cancel changes nothing.
        bool append = false;
        if (RegionList::Count(regions_) > 0) {
            const int answer = win::ShowMessageBox(
                window_.Frame(), "Soll die Bereichsliste erweitert statt ersetzt werden?",
                "Bereichsliste einfügen:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
            if (answer == win::IDCANCEL) return;
            append = answer == win::IDYES;
        }
        // False means that the image size is unknown or the table was refused; the document is
        // then not marked as modified.
        if (!window_.Sections().SetRegionsFromTable(*table, append)) return;
        doc_.MarkModified();
        if (window_.AsWindow().IsCreated()) window_.Invalidate();
    } catch (const std::bad_alloc&) {
        doc_.ShowImageError(nullptr);
    } catch (const ArryError&) {
        doc_.ShowImageError(nullptr);
    }
}
