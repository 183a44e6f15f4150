// The crop of the frames read from files, edited in a dialog or taken from the
// active section. The crop lives in the window's bad-pixel data; changing it
// changes the size of every frame read afterwards, so the image list's sizes,
// the alignments of the frames, the sections and the Bayer phase bits of the
// image settings follow it in the same command.
#include "image/window/process/crop_command.h"

#include "core/arrays/arry.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/settings/image_settings.h"
#include "image/stack/list/image_list.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "image/window/section_operations.h"
#include "image/window/master_operations.h"
#include "image/calib/masters/master_frame.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "image/window/file_operations.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <string>

namespace {

// F1 in the dialogs of these commands: the part on cropping the input frames.
constexpr int32_t kCropHelp = 7766;

// The boxes of the crop change question and of the crop dialog, kept while the
// program runs.
double g_adjustAlignment = 1, g_moveSections = 1, g_clipSections = 1;
double g_keepMinimum = 1;

struct Crop {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

Crop CurrentCrop(const CropParts& p) {
    BadPixelCrop c{};
    BadPixelData::GetCrop(p.doc.Master(kMasterBadPixel)->image, c);
    return Crop{c.left, c.right, c.top, c.bottom};
}

// The size of the image on display (0 × 0 without one).
int32_t SourceWidth(const CropParts& p) {
    const Arry* image = p.doc.GetSourceArray();
    return image && image->NumDims() >= 2 ? image->DimSize(0) : 0;
}

bool HasAlignment(const ImageListEntry& e) {
    return !e.IsUntransformed();
}

} // namespace

bool ChangeCrop(const CropParts& p, const int32_t crop[4]) {
    const Crop old = CurrentCrop(p);
    const Crop now{crop[0], crop[1], crop[2], crop[3]};
    const int32_t dx = old.left - now.left, dy = old.bottom - now.bottom;
    const int32_t dW = (old.left + old.right) - (now.left + now.right);
    const int32_t dH = (old.top + old.bottom) - (now.top + now.bottom);
    if (dx == 0 && dy == 0 && dW == 0 && dH == 0) return true;
    // Masters cut to the old crop get their full frames back.
    if (int32_t w = 0, h = 0; p.doc.ImageSize(w, h)) {
        const int32_t margins[4] = {old.left, old.right, old.top, old.bottom};
        p.masters.UncropMasters(false, margins, w + old.left + old.right, h + old.top + old.bottom);
    }
    bool anySection = false;
    for (int32_t i = 0; i < 3; ++i) {
        const ImageRect* s = p.sections.GetSection(i);
        if (s && !s->IsWhole() && s->x.count > 0 && s->y.count > 0) anySection = true;
    }
    const bool sections = (dx != 0 || dy != 0) && anySection;
    ImageList& list = p.doc.List();
    bool aligned = false;
    if ((old.right - now.right) != dx || (old.top - now.top) != dy)
        for (uint32_t i = 0; i < list.Count(); ++i)
            if (const ImageListEntry* e = list.Entry(i); e && HasAlignment(*e)) aligned = true;
    const bool clipping = dW < 0 || dH < 0;
    if (!sections && !aligned && !clipping) return true;

    AutoItem rows[3];
    AutoItem::InitDouble(rows[0], &g_adjustAlignment, 0, 1, 1);
    AutoItem::InitDouble(rows[1], &g_moveSections, 0, 1, 1);
    AutoItem::InitDouble(rows[2], &g_clipSections, 0, 1, 1);
    AutoItem* items[] = {&rows[0], &rows[1], &rows[2], nullptr};
    const AutoText texts[] = {
        {"&Ausrichtung der Bilder an die neue Crop-Einstellung anpassen?", 1},
        {"Ausschnitte so &verschieben, dass sie nach der Crop-Änderung noch den gleichen "
         "Bildbereich zeigen?",
         1},
        {"Ausschnitte an der &Crop-Kante abschneiden?\n   (Verhindert ungültige Einträge.)", 1}};
    AutoNEditDialog ask(&p.owner, HDialogDef{kCropHelp, 0, nullptr, nullptr}, items, texts);
    ask.SetCaption("Ausrichtung und Ausschnitte korrigieren nach Crop-Änderung:");
    ask.RunModal();
    if (!AutoNEditDialog::Confirmed()) return false;

    const ImageListEntry* master = list.MasterEntry();
    // The alignments are measured about the centres of the frames as read: the
    // crop moves each centre by its origin's move (the left and bottom margins;
    // rows count from the bottom) and by the change of the half size.
    const auto centreMove = [&](int32_t oldW, int32_t oldH, double& x, double& y) {
        x = (now.left - old.left) + (std::max(1, oldW + dW) / 2 - oldW / 2);
        y = (now.bottom - old.bottom) + (std::max(1, oldH + dH) / 2 - oldH / 2);
    };
    int32_t masterW = 0, masterH = 0;
    p.doc.ImageSize(masterW, masterH);
    double mx = 0, my = 0;
    centreMove(masterW, masterH, mx, my);
    for (uint32_t i = 0; i < list.Count(); ++i) {
        ImageListEntry* e = list.Entry(i);
        if (!e) continue;
        const int32_t oldW = e->width, oldH = e->height;
        e->width = uint16_t(std::max(1, oldW + dW));
        e->height = uint16_t(std::max(1, oldH + dH));
        if (!aligned || g_adjustAlignment == 0 || e == master || !HasAlignment(*e)) continue;
        // A frame of unknown size is taken as large as the master.
        double fx = mx, fy = my;
        if (oldW > 0 && oldH > 0) centreMove(oldW, oldH, fx, fy);
        e->MoveCentres(mx, my, fx, fy);
    }
    if (g_moveSections != 0) {
        const int64_t width = int64_t(SourceWidth(p)) + dW;
        const int64_t height = int64_t(p.doc.ImageHeight()) + dH;
        for (int32_t i = 0; i < 3; ++i) {
            ImageRect* s = p.sections.GetSection(i);
            if (!s || s->IsWhole() || s->x.count == 0 || s->y.count == 0) continue;
            int64_t x = int64_t(s->x.start) + dx, y = int64_t(s->y.start) + dy;
            int64_t w = s->x.count, h = s->y.count;
            if (g_clipSections != 0) {
                if (x < 0) w += x, x = 0;
                if (y < 0) h += y, y = 0;
                w = std::max<int64_t>(1, std::min(w, width - x));
                h = std::max<int64_t>(1, std::min(h, height - y));
            }
            s->x.start = uint32_t(std::max<int64_t>(x, 0));
            s->y.start = uint32_t(std::max<int64_t>(y, 0));
            s->x.count = uint32_t(w);
            s->y.count = uint32_t(h);
        }
    }
    return true;
}

bool ConfirmCropOfImage(const CropParts& p) {
    if (!p.doc.HasSourceArray() || p.doc.HasLoadedImage()) return true;
    return win::ShowMessageBox(
               &p.owner,
               "Crop und Badpixel-Korrekturen können nur an Bildern aus Dateien durchgeführt "
               "werden!\n\nTrotzdem fortfahren?",
               "Crop & Badpixel-Korrektur konfigurieren",
               win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
}

void CmCropDialog(const CropParts& p, bool useSection) {
    if (!ConfirmCropOfImage(p)) return;
    const Crop old = CurrentCrop(p);
    Crop c = old;
    const int32_t imageW = SourceWidth(p), imageH = p.doc.ImageHeight();
    if (useSection && p.doc.GetSourceArray())
        if (const ImageRect* s = p.sections.Active(); s && !s->IsWhole()) {
            const int32_t sx = int32_t(s->x.start), sy = int32_t(s->y.start);
            const int32_t sw = int32_t(std::min<uint32_t>(s->x.count, uint32_t(imageW)));
            const int32_t sh = int32_t(std::min<uint32_t>(s->y.count, uint32_t(imageH)));
            c.left += sx;
            c.right += std::max(0, imageW - sw - sx);
            c.top += std::max(0, imageH - sh - sy);
            c.bottom += sy; // sections count rows from the bottom
        }
    int32_t W = 0, Hf = 0;
    if (p.doc.IsImageListActive() && p.doc.List().MasterEntry()) {
        W = imageW;
        Hf = imageH;
    }
    // Without limits the fields take any 16-bit margin; only the box lets the
    // dialog close then.
    const int32_t maxX = W > 0 ? W - 1 : 65535, maxY = Hf > 0 ? Hf - 1 : 65535;
    for (;;) {
        AutoItem rows[5];
        AutoItem::InitInt(rows[0], &c.left, 0, maxX, 1);
        AutoItem::InitInt(rows[1], &c.right, 0, maxX, 1);
        AutoItem::InitInt(rows[2], &c.top, 0, maxY, 1);
        AutoItem::InitInt(rows[3], &c.bottom, 0, maxY, 1);
        AutoItem::InitDouble(rows[4], &g_keepMinimum, 0, 1, 1);
        AutoItem* items[] = {&rows[0], &rows[1], &rows[2], &rows[3], &rows[4], nullptr};
        const AutoText texts[] = {{"&Links", 0},
                                  {"&Rechts", 0},
                                  {"Obe&n", 0},
                                  {"&Unten", 0},
                                  {"&Mindestgröße des Bildes automatisch einhalten", 1}};
        AutoNEditDialog dialog(&p.owner, HDialogDef{kCropHelp, 0, nullptr, nullptr}, items, texts);
        dialog.SetCaption("Eingangsbilder zuschneiden (Crop):");
        dialog.RunModal();
        if (!AutoNEditDialog::Confirmed()) return;
        if (g_keepMinimum != 0) break;
        const char* error = nullptr;
        if (c.left + c.right >= W)
            error = "Die resultierende Bildbreite ist kleiner als ein Pixel!";
        else if (c.top + c.bottom >= Hf)
            error = "Die resultierende Bildhöhe ist kleiner als ein Pixel!";
        if (!error) break;
        win::ShowMessageBox(&p.owner, error, "Eingangsbilder zuschneiden (Crop):",
                            win::MB_OK | win::MB_ICONEXCLAMATION);
    }
    const int32_t crop[4] = {c.left, c.right, c.top, c.bottom};
    if (!ChangeCrop(p, crop)) return;
    MasterFrame& data = *p.doc.Master(kMasterBadPixel);
    if (!BadPixelData::SetCrop(crop, data.image)) return;
    // The Bayer phase of the cropped frames.
    ImageSettings& settings = p.doc.Settings();
    if ((((old.top + old.bottom) - (c.top + c.bottom)) & 1) != 0) settings.format ^= 0x100;
    if (((old.bottom - c.bottom) & 1) != 0) settings.format ^= 0x40;
    if (((old.left - c.left) & 1) != 0) settings.format ^= 0x20;
    p.doc.MarkModified();
    data.flags &= ~uint32_t(kMasterByPath | kMasterBiasPresent);
    data.flags |= kMasterRaw;
    data.weight = 0;
    const std::string path = data.path.Text() ? data.path.Text() : "";
    const size_t slash = path.find_last_of("/\\");
    data.name.Assign((slash == std::string::npos ? path : path.substr(slash + 1)).c_str());
    if (p.doc.HasLoadedImage()) p.files.CmReloadImage();
}

bool CropCommand(const CropParts& p, int32_t id) {
    if (id == CM_BV_CROPDIALOG) {
        CmCropDialog(p, false);
        return true;
    }
    if (id == CM_BV_CROPFROMSECTION) {
        CmCropDialog(p, true);
        return true;
    }
    return false;
}
