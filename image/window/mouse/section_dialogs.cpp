// Sections and regions given by numbers: the region list edited as a table of
// edge distances, and one section's distances from the left and top edges and
// its size entered in a dialog.
#include "core/arrays/arry.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/window/mouse/window_sections.h"
#include "image/geometry/region_list.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/grid/grid_input_dialog.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

constexpr int32_t kSectionDialogHelp = 7674;
// F1 in the table of the region list.
constexpr int32_t kRegionListHelp = 7648;

// The section last asked for and the limiting box, kept while the program runs.
int32_t g_sectionNumber = 1;
int32_t g_limitSize = 1;

} // namespace

// The dialog works on a local table, so cancelling leaves the regions alone. After OK the whole
// list is replaced from that table, using the same conversion as the paste command.
void WindowSections::CmEditRegionList() {
    if (RegionList::Count(regions_) == 0) return;
    try {
        Arry table;
        window_.Sections().RegionEditTable(table);
        GridInputDialog dialog(window_.Frame(), "Bereichsliste bearbeiten",
                               "\r\n           Abstand zu:\r\n         linkem Rand  Oberkante      "
                               "  Breite     Höhe",
                               &table, kRegionListHelp);
        if (dialog.RunModal() != win::IDOK) return;
        if (!window_.Sections().SetRegionsFromTable(table, false)) return;
        doc_.MarkModified();
        if (window_.AsWindow().IsCreated()) window_.Invalidate();
    } catch (const std::bad_alloc&) {
        doc_.ShowImageError(nullptr);
    } catch (const ArryError&) {
        doc_.ShowImageError(nullptr);
    }
}

// Asks for a section in the terms of the dialog, with the distance from the top edge, and stores
// it with y counted from the bottom. The section is written only after the values were confirmed
// and fit into the image, so cancelling at either dialog leaves it unchanged.
void WindowSections::CmDefineSectionByNumbers() {
    uint32_t width = 0, height = 0;
    if (!doc_.SourceSize(width, height) || width == 0 || height == 0) return;
    // The dialog's fields are signed 32-bit numbers, so larger image sizes are capped to stay
    // positive.
    const auto W = int32_t(std::min<uint32_t>(width, INT32_MAX));
    const auto H = int32_t(std::min<uint32_t>(height, INT32_MAX));
    // Sections 1 and 2 belong to the image list. Without entries only section 3 is left, and the
    // question is skipped.
    int32_t number = 3;
    if (doc_.List().Count() > 0) {
        IntInputDialog ask(window_.Frame(), "Bildausschnitt definieren",
                           "Welcher Bildausschnitt soll bearbeitet werden?", &g_sectionNumber, 1, 3,
                           kSectionDialogHelp);
        if (ask.RunModal() != win::IDOK) return;
        number = g_sectionNumber;
    }
    ImageRect* section = UserSection(number - 1);
    if (!section) return;

    // The section's values clamped into the image; rows are shown from the top.
    int32_t left = int32_t(std::min<uint32_t>(section->x.start, uint32_t(W - 1)));
    // `left` is at most W - 1, so the upper bound is at least 1 and the clamp is valid. In an
    // image 1000 wide, a start of 1200 gives left 999 and width 1; a cleared section with count 0
    // also starts from width 1.
    int32_t w = int32_t(std::clamp<uint32_t>(section->x.count, 1, uint32_t(W - left)));
    const int32_t bottom = int32_t(std::min<uint32_t>(section->y.start, uint32_t(H - 1)));
    int32_t h = int32_t(std::clamp<uint32_t>(section->y.count, 1, uint32_t(H - bottom)));
    // In an image 800 high, bottom 100 and height 200 give a top distance of 500. Storing turns
    // this back: 800 - 500 - 200 = 100.
    int32_t top = H - (bottom + h);
    char caption[64];
    std::snprintf(caption, sizeof caption, "Bildausschnitt %d definieren", number);
    // Runs until the values fit or the person cancels. The variables live outside the loop, so
    // after a message the dialog shows the last numbers again for correction.
    for (;;) {
        AutoItem rows[5];
        AutoItem::InitInt(rows[0], &left, 0, W - 1, 1);
        AutoItem::InitInt(rows[1], &w, 1, W, 1);
        AutoItem::InitInt(rows[2], &top, 0, H - 1, 1);
        AutoItem::InitInt(rows[3], &h, 1, H, 1);
        AutoItem::InitInt(rows[4], &g_limitSize, 0, 1, 1);
        AutoItem* items[] = {&rows[0], &rows[1], &rows[2], &rows[3], &rows[4], nullptr};
        const AutoText texts[] = {{"Abstand des Ausschnitts vom &linken Bildrand:", 0},
                                  {"B&reite:", 0},
                                  {"&Abstand des Ausschnitts vom oberen Bildrand:", 0},
                                  {"&Höhe:", 0},
                                  {"Höhe und Breite automatisch begren&zen", 1}};
        AutoNEditDialog dialog(window_.Frame(), HDialogDef{kSectionDialogHelp, 0, nullptr, nullptr},
                               items, texts);
        dialog.SetCaption(caption);
        dialog.RunModal();
        // The outcome is read from the dialog class, not from RunModal's return value.
        if (!AutoNEditDialog::Confirmed()) return;
        // With the box ticked, sizes are cut at the image border without a message: in an image
        // 1000 wide, left 900 and width 300 become width 100.
        if (g_limitSize != 0) {
            w = std::min(w, W - left);
            h = std::min(h, H - top);
            break;
        }
        // Only one message is shown per pass. If both sizes are too large, the width is named
        // first and the height after the width has been corrected.
        const char* tooBig = w > W - left  ? "Die Breite ist zu groß gewählt!"
                             : h > H - top ? "Die Höhe ist zu groß gewählt!"
                                           : nullptr;
        if (!tooBig) break;
        win::ShowMessageBox(window_.Frame(), tooBig,
                            "Bildausschnitt definieren:", win::MB_OK | win::MB_ICONEXCLAMATION);
    }
    // The section is overwritten in place with step 1, whatever step it had before.
    section->x = AxisRange{uint32_t(left), uint32_t(w), 1};
    section->y = AxisRange{uint32_t(H - top - h), uint32_t(h), 1};
    doc_.MarkModified();
    // Section 3 becomes the active one as soon as it is defined, and an active section must be
    // redrawn with its new limits. For the others a repaint is enough, as the picture on display
    // stays the same and only outlines can change.
    if (number == 3 || section == activeSection_) {
        window_.Sections().SetActive(section);
        window_.Redraw(true);
    } else if (window_.AsWindow().IsCreated()) {
        window_.Invalidate();
    }
}
