// The region list's commands: extending it with the mouse, copying it to the
// clipboard as an edge-distance table and pasting such a table.
#include "core/arrays/arry.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_layout.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/geometry/region_list.h"
#include "image/window/image_commands.h"
#include "platform/qt/message_box.h"

#include <memory>
#include <new>
#include <string>

namespace {

// Shared by the paste command's failure boxes.
constexpr const char* kPasteCaption = "Fehler beim Einfügen:";

} // namespace

// Switches the mouse to drawing regions. The display bitmap is built on demand, so the second
// check is the one that tells whether there is an image at all.
void BitmapView::CmExtendRegionList() {
    if (!GetDib()) UpdateDisplay();
    if (!GetDib()) {
        win::ShowMessageBox(frame_, "Kein Bild vorhanden",
                            "Fehler:", win::MB_OK | win::MB_ICONEXCLAMATION);
        return;
    }
    // Regions drawn while the outlines are hidden would not be seen, so they are shown again
    // first.
    if (viewFlags_ & kViewRegionOutlinesHidden) {
        viewFlags_ &= uint16_t(~kViewRegionOutlinesHidden);
        if (IsCreated()) Invalidate();
    }
    SetMouseTool(kToolRegionList);
}

void BitmapView::AddRegion(const ImageRect& rect) {
    RegionList::Append(regions_, rect);
    MarkModified();
    if (IsCreated()) Invalidate();
}

// Puts the list on the clipboard as the table built by RegionEditTable, the kind of table
// CmPasteRegionList looks for. An empty list leaves the clipboard untouched.
void BitmapView::CmCopyRegionList() {
    if (RegionList::Count(regions_) == 0) return;
    Arry table;
    RegionEditTable(table);
    std::string title =
        std::string("Bereichsliste ") + (description_.IsEmpty() ? "" : description_.Text());
    // Cuts long titles to 76 characters plus three dots, 79 in total.
    if (title.size() > 80) title = title.substr(0, 76) + "...";
    XtdClipbdFile clip;
    const char* error = clip.WriteArray(table, 0, 0);
    // Copying is tried only after the array was written without error; the message below shows
    // whichever step failed first.
    if (!error) error = clip.CopyToClipboard(GetHandle(), title.c_str(), kClipArray);
    if (error)
        win::ShowMessageBox(frame_, error, "Fehler beim Kopieren",
                            win::MB_OK | win::MB_ICONEXCLAMATION);
}

// Searches the clipboard's arrays for a region table and replaces or extends the list with it. The
// regions change after the last question, so cancelling leaves them as they were.
void BitmapView::CmPasteRegionList() {
    const int32_t format = FindClipboardFormat();
    if (format < 0) return;
    const auto fail = [this](const char* text) {
        win::ShowMessageBox(frame_, text, kPasteCaption, win::MB_OK | win::MB_ICONEXCLAMATION);
    };
    try {
        XtdClipbdFile clip(GetHandle(), format);
        if (const char* e = clip.OpenError()) {
            fail(e);
            return;
        }
        // The first array of four rows.
        std::unique_ptr<Arry> table;
        const int32_t arrays = clip.CountEntries(kXdfArray);
        for (int32_t i = 0; i < arrays && !table; ++i) {
            Arry* read = nullptr;
            if (const char* e = clip.ReadArray(i, &read, 0, kArryDouble)) {
                fail(e);
                return;
            }
            // Takes ownership at once, so an array that does not fit is freed at the end of its
            // turn and the search goes on.
            std::unique_ptr<Arry> owned(read);
            if (owned && owned->NumDims() == 2 && owned->DimSize(0) == 4) table = std::move(owned);
        }
        // The table is held separately by now, so the clipboard object is released before a
        // message box can wait for the user.
        clip.Release();
        if (!table) {
            fail("Die Zwischenablage enthält keine Bereichsliste!");
            return;
        }
        bool append = false;
        if (RegionList::Count(regions_) > 0) {
            const int answer = win::ShowMessageBox(
                frame_, "Soll die Bereichsliste erweitert statt ersetzt werden?",
                "Bereichsliste einfügen:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
            // Three outcomes: Cancel stops, Yes appends, No replaces. With an empty list the
            // question is skipped and append stays false.
            if (answer == win::IDCANCEL) return;
            append = answer == win::IDYES;
        }
        // A refused table ends the command without marking the work as modified.
        if (!SetRegionsFromTable(*table, append)) return;
        MarkModified();
        if (IsCreated()) Invalidate();
    } catch (const std::bad_alloc&) {
        ShowImageError(nullptr);
    } catch (const ArryError&) {
        ShowImageError(nullptr);
    }
}
