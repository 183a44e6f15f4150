// Cropping to the active section and the bad-pixel map.
#include "image/window/process/processing_commands.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/process/bayer_encode.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/raw_dark.h"
#include "image/window/process/result_placement.h"
#include "image/geometry/image_rect.h"
#include "image/window/files/image_texts.h"
#include "image/calib/masters/master_frame.h"
#include "shell/client/velquo.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/file_operations.h"
#include "image/window/section_operations.h"
#include "image/window/window_part.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// F1 in the bad-pixel map's question: the part on master frames and hot pixels.
constexpr int32_t kBadPixelMapHelp = 7655;

// The file-name part of a path.
std::string FileName(const char* path) {
    // A null path becomes an empty text, since a std::string must not be built from a null
    // pointer.
    const std::string p = path ? path : "";
    // Either kind of separator ends the directory part, so "masters/old\dark.fit" gives
    // "dark.fit". A path without a separator is returned whole, and one that ends in a separator
    // gives an empty name.
    const size_t slash = p.find_last_of("/\\");
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The answers to the bad-pixel map's question, kept for the next call and shared by all image
// windows. The factor may thus stem from a larger section and is clamped again before each
// question.
int32_t g_mapFactor = 4;
int32_t g_mapMean = 0;

} // namespace

// The order matters: the image, the masters and the processing text are all taken while the
// section still has its old coordinates. Only then are the sections shifted, the active one reset
// and the new image handed to the document.
void CmCropToSection(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    try {
        ImageRect* section = ServicesOf(view).SectionOps().GetActiveSection();
        if (!section) return;
        // The image on display, a file's as well as the window's own.
        const Arry* shown = doc.GetSourceArray();
        if (!shown || shown->NumDims() != 2) return;
        const int32_t W = shown->DimSize(0), H = shown->DimSize(1);
        int32_t area[4];
        // The section's corner is kept in x0 and y0 because the section is reset further down,
        // while the mosaic phase still needs the old start.
        ServicesOf(view).SectionOps().ActiveArea(W, H, area);
        const int32_t x0 = area[0], y0 = area[1];
        Arry image;
        if (!doc.GetImageCopy(image, true, true)) return;
        image.MakeUnique();
        // The masters of the image's size are cut along; one read from a file is
        // now a cut-out of it. A dark the reader subtracts from the raw data
        // stays whole, for the frames it is read with.
        const bool rawDark = RawDarkInUse(doc);
        for (const int32_t kind : {int32_t(kMasterDark), int32_t(kMasterFlat)}) {
            if (kind == kMasterDark && rawDark) continue;
            MasterFrame& m = *doc.Master(kind);
            // A master of another size cannot be cut along with the same coordinates, so it stays
            // as it is, as does an empty one.
            if (m.IsEmpty() || m.image.NumDims() != 2 || m.image.DimSize(0) != W ||
                m.image.DimSize(1) != H)
                continue;
            Arry cut;
            ServicesOf(view).SectionOps().CopyActiveSection(cut, m.image, false);
            m.image.Swap(cut);
            // The file at the path still holds the whole master, so the name must no longer claim
            // to be that file: a path ending in dark.fit gives "Ausschnitt aus dark.fit".
            if (m.KeptByPath()) {
                m.name.Assign(("Ausschnitt aus " + FileName(m.path.Text())).c_str());
                m.flags &= ~uint32_t(3);
            }
        }
        std::string described;
        ServicesOf(view).FileOps().BuildProcessingText(described, nullptr,
                                                       kTextDescription | kTextSection);
        NewStr text;
        text.Assign(described.c_str());
        ServicesOf(view).SectionOps().ShiftSections(x0, y0);
        *section = ImageRect{};
        doc.DeactivateList(false);
        // The cut masters go on correcting the cut pixels.
        TakeKeepingMasters(doc, image, text);
        // A mosaic's phase follows the section's start.
        ImageSettings& s = doc.OwnSettings();
        // Done after the new image has been taken, so that the phase goes into the settings that
        // now belong to it. A cut starting at an odd column or row begins on another filter
        // colour, and the old phase would then give wrong colours.
        if (s.format & kFormatBayer) {
            const int32_t phase = (s.format & kFormatMatrixMask) >> kFormatMatrixShift;
            s.format = uint16_t((s.format & ~kFormatMatrixMask) |
                                (ShiftBayerPhase(phase, x0, y0) << kFormatMatrixShift));
        }
        // The pointer fetched at the start is used again here, so nothing in between may remove or
        // move the section object.
        ServicesOf(view).SectionOps().SetActive(section);
        doc.MarkModified();
        ServicesOf(view).Redraw(true);
    } catch (...) {
        doc.ShowImageError(nullptr);
    }
}

// The bad-pixel data is an array of 8-byte cells: cell 0 holds the number of entries, cell 2 an
// image height, and the entries start at cell 4. Each entry is drawn into a black map whose pixels
// stand for blocks of f by f image pixels.
void CmShowBadPixelMap(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    try {
        const MasterFrame& bad = *doc.Master(kMasterBadPixel);
        int32_t W = 0, H = 0;
        if (bad.IsEmpty() || bad.image.Length() < 4 || !doc.ImageSize(W, H)) return;
        const char* cells = bad.image.FirstPtr();
        // Copying the bytes reads a double from the char buffer without depending on its
        // alignment.
        const auto cell = [cells](int32_t i) {
            double v;
            std::memcpy(&v, cells + 8 * size_t(i), sizeof v);
            return v;
        };
        const auto n = int32_t(cell(0));
        if (n < 1) return;
        int32_t area[4];
        window.SectionOps().ActiveArea(W, H, area);
        const int32_t x0 = area[0], y0 = area[1], aw = area[2], ah = area[3];
        // A remembered factor of 50 becomes 30 for a section of 30 by 200 pixels. std::clamp needs
        // an upper bound of at least 1, so the area must not be empty.
        g_mapFactor = std::clamp(g_mapFactor, 1, std::min(aw, ah));
        AutoItem rows[2];
        AutoItem::InitInt(rows[0], &g_mapFactor, 1, std::min(aw, ah), 1);
        AutoItem::InitInt(rows[1], &g_mapMean, 0, 1, 1);
        AutoItem* items[] = {&rows[0], &rows[1], nullptr};
        const AutoText texts[] = {
            {"&Verkleinerungsfaktor:", 0},
            {"&Mittelwert statt Maximum zusammengefasster Pixel anzeigen", 1}};
        AutoNEditDialog ask(&window.AsWindow(), HDialogDef{kBadPixelMapHelp, 0, nullptr, nullptr},
                            items, texts);
        ask.SetCaption("Badpixeldaten (des aktuellen Ausschnitts) visualisieren");
        ask.RunModal();
        if (!AutoNEditDialog::Confirmed()) return;
        const int32_t f = g_mapFactor;
        // Rounded up so that the last columns and rows are not lost: a width of 101 with factor 4
        // gives 26 blocks, the last with one column of the section.
        const int32_t mw = (aw + f - 1) / f, mh = (ah + f - 1) / f;
        Arry map;
        MakePixelArray(map, mw, mh);
        ClearImagePixels(map);
        // The share of one bad pixel in its block's brightness. With factor 4 it is 65535 / 16 =
        // 4095, so a block of 16 bad pixels reaches 65520, almost full white.
        const int32_t k = 65535 / (f * f);
        const int32_t Hr = int32_t(cell(2));
        // The bounds are tested before dividing, because integer division rounds towards zero and
        // would put a pixel just left of the section into block 0. Bit c of the mask selects
        // colour word c.
        const auto mark = [&](int32_t x, int32_t row, uint8_t mask) {
            if (x < x0 || row < y0 || x >= x0 + mw * f || row >= y0 + mh * f) return;
            dRGB16& px = *PixelAt(map, (x - x0) / f, (row - y0) / f);
            for (int c = 0; c < 3; ++c) {
                if (!(mask & (1 << c))) continue;
                // The sum is capped because a pixel can be marked more than once, for instance by
                // its own entry and by a row entry; without the cap the 16-bit word would wrap
                // round to dark.
                px.Word(c) =
                    g_mapMean ? uint16_t(std::min(65535, px.Word(c) + k)) : uint16_t(65535);
            }
        };
        // The stored count is not enough as a limit: the array's length also ends the loop, so a
        // count that is too large reads nothing beyond the data.
        for (int32_t i = 0; i < n && 4 + i < bad.image.Length(); ++i) {
            BadPixelEntry e;
            std::memcpy(&e, cells + 8 * size_t(4 + i), sizeof e);
            const auto rowOf = [&](int32_t y) {
                // Entries count rows from the opposite edge. With both heights 1000, y = 0 becomes
                // row 999. If the stored height is 1001, y is first lowered by one, so y = 1
                // becomes row 999. Only a difference of exactly one row is evened out.
                const int32_t y1 = std::abs(H - Hr) == 1 ? y + (H - Hr) : y;
                return H - 1 - y1;
            };
            // An x of -1 marks a whole row and a y of -1 a whole column; both are drawn only
            // across the section. A column needs no rowOf, as it covers all rows anyway.
            if (e.x == -1) {
                const int32_t row = rowOf(e.y);
                for (int32_t x = x0; x < x0 + aw; ++x)
                    mark(x, row, e.mask);
            } else if (e.y == -1) {
                for (int32_t row = y0; row < y0 + ah; ++row)
                    mark(e.x, row, e.mask);
            } else {
                mark(e.x, rowOf(e.y), e.mask);
            }
        }
        if (!window.Client()) return;
        BitmapFrame* frame = NewBitmapFrame(*window.Client(), -1, nullptr, false, nullptr);
        if (!frame || !frame->View()) {
            ErrorBox(&window.AsWindow(), "Kann keine neue Bildbearbeitung erzeugen!");
            return;
        }
        std::string text = "Badpixel-Map ";
        text += doc.Description().Text() ? doc.Description().Text() : "";
        if (g_mapMean) text += "\n(Mittelwerte)";
        NewStr description;
        description.Assign(text.c_str());
        ImageWindow& target = *frame->View();
        const ImageSettings& s = doc.Settings();
        // Only an unreduced map still has one pixel per mosaic cell; from factor 2 on, a block
        // mixes filter colours and a phase would mean nothing.
        if ((s.format & kFormatBayer) && f == 1) {
            const int32_t phase = (s.format & kFormatMatrixMask) >> kFormatMatrixShift;
            ImageSettings& t = DocumentOf(target).OwnSettings();
            t.format = uint16_t((t.format & ~kFormatMatrixMask) | kFormatBayer |
                                (ShiftBayerPhase(phase, x0, y0) << kFormatMatrixShift));
        }
        DocumentOf(target).TakeLocalImageNamed(map, description);
    } catch (...) {
        doc.ShowImageError(nullptr);
    }
}

namespace {

// "&Bayer-Bild erzeugen...": the mosaic shown here or in a new window, its
// format word naming the matrix.
void CmBayerEncode(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    BayerEncoding encoded;
    if (!EncodeBayer(doc, window.Display(), window.SectionOps(), DialogOwner(view), encoded))
        return;
    try {
        ImageWindow* target = ShowResult(view, encoded.image, encoded.newWindow, encoded.step,
                                         !encoded.rendered, true);
        if (!target) return;
        ImageSettings& s = DocumentOf(*target).Settings();
        // The old matrix bits are cleared first, since or-ing phase 2 onto an old phase 1 would
        // give 3.
        s.format = uint16_t((s.format & ~(kFormatBayer | kFormatMatrixMask)) | kFormatBayer |
                            ((encoded.phase & 3) << kFormatMatrixShift));
        // The format word changes only after ShowResult has placed the image, so the target is
        // notified and redrawn once more.
        DocumentOf(*target).ImageChanged();
        ServicesOf(*target).Redraw(true);
    } catch (...) {
        doc.ShowImageError(nullptr);
    }
}

} // namespace

// True means that the id belongs here, not that an image was made: a cancelled question or a
// missing section also gives true.
bool ProcessingCommand(ImageWindow& view, int32_t id) {
    switch (id) {
    case CM_BV_CROPTOSECTION:
        CmCropToSection(view);
        return true;
    case CM_BV_SHOWBADPIXELMAP:
        CmShowBadPixelMap(view);
        return true;
    case CM_BV_BAYERENCODE:
        CmBayerEncode(view);
        return true;
    default:
        return false;
    }
}
