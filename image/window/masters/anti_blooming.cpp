// The anti-blooming command of the image window and its pass over one channel.
#include "image/window/masters/anti_blooming.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/io/image_file_iter.h"
#include "image/calib/dib.h"
#include "image/calib/image_array_ops.h"
#include "image/calib/image_settings.h"
#include "image/calib/pixel_formats.h"
#include "image/window/bitmap_view.h"
#include "image/window/view/compute_image.h"
#include "image/geometry/image_rect.h"
#include "image/calib/master_frame.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/mouse/window_sections.h"
#include "image/window/masters/window_masters.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* kCaption = "AntiBlooming-Korrektur:";

// Kept for the program's run.
struct Settings {
    int32_t strength = 5;
    int32_t decay = 1500;
    int32_t tolerance = 15;
    double useFlat = 1;
};
Settings g_settings;

// The columns [x0, x1) and rows [y0, y1) of a rectangle clamped to the image.
struct Span {
    int32_t x0, x1, y0, y1;
};

Span Clamp(const ImageRect* rect, int32_t w, int32_t h) {
    if (!rect || rect->IsWhole()) return {0, w, 0, h};
    const auto end = [](const AxisRange& a, int32_t size) {
        const int64_t e = a.count == 0xFFFFFFFF ? size : int64_t(a.start) + a.count;
        return int32_t(std::clamp<int64_t>(e, 0, size));
    };
    return {std::min<int32_t>(int32_t(rect->x.start), w), end(rect->x, w),
            std::min<int32_t>(int32_t(rect->y.start), h), end(rect->y, h)};
}

bool Fits(const Arry& flat, const Arry& image) {
    return flat.NumDims() == 2 && flat.DimSize(0) == image.DimSize(0) &&
           flat.DimSize(1) == image.DimSize(1);
}

} // namespace

int32_t AntiBloomingPass(Arry& image, int32_t strength, int32_t decay, int32_t tolerance,
                         const AntiBloomingChannel& ch, const ImageRect* rect, bool extend,
                         const Arry* flat) {
    if (image.NumDims() != 2) return 0;
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    const Span stats = Clamp(rect, w, h);
    Span region = stats;
    if (rect && extend) region.y0 = 0;
    const int32_t step = ch.bayer ? 2 : 1;
    const auto first = [&](int32_t from, int32_t phase) {
        return ch.bayer ? from + (((phase - from) % 2) + 2) % 2 : from;
    };
    const int32_t fx = first(region.x0, ch.phaseX), fy = first(region.y0, ch.phaseY);
    const int32_t sx = first(stats.x0, ch.phaseX), sy = first(stats.y0, ch.phaseY);
    // The flat is applied inverted: its mean over its value, in 1/65536.
    int64_t flatMean = 0;
    if (flat) {
        int64_t sum = 0, n = 0;
        for (int32_t y = fy; y < h; y += step)
            for (int32_t x = ch.bayer ? ch.phaseX : 0; x < w; x += step, ++n)
                sum += PixelAt(*flat, x, y)->Word(ch.word);
        flatMean = n > 0 ? sum / n : 0;
    }
    int32_t maximum = 0;
    for (int32_t y = sy; y < stats.y1; y += step)
        for (int32_t x = sx; x < stats.x1; x += step)
            maximum = std::max<int32_t>(maximum, PixelAt(image, x, y)->Word(ch.word));
    const auto level = int32_t(uint16_t((1.0 - tolerance / 1000.0) * maximum));
    int32_t runs = 0;
    for (int32_t x = fx; x < region.x1; x += step) {
        bool armed = false, saturatedBefore = false;
        int32_t counter = 0;
        for (int32_t y = fy; y < region.y1; y += step) {
            dRGB16* px = PixelAt(image, x, y);
            const int32_t v = px->Word(ch.word);
            int64_t test = v;
            if (flat && flatMean > 0) {
                const int32_t f = std::max<int32_t>(1, PixelAt(*flat, x, y)->Word(ch.word));
                test = int64_t(v) * (flatMean * 65536 / f) / 65536;
            }
            if (test > level) {
                if (!saturatedBefore) ++runs;
                saturatedBefore = true;
                armed = true;
                counter = 0;
                continue;
            }
            saturatedBefore = false;
            if (!armed) continue;
            int32_t correction = strength;
            if (decay > 0) {
                ++counter;
                correction = int32_t(double(decay - counter) / decay * strength);
                if (correction == 0) {
                    armed = false;
                    continue;
                }
            }
            const auto corrected = [&](int32_t word) {
                return uint16_t(std::clamp(word + correction, 0, 65535));
            };
            if (ch.bayer)
                for (int32_t k = 0; k < 3; ++k)
                    px->Word(k) = corrected(px->Word(k));
            else
                px->Word(ch.word) = corrected(v);
        }
    }
    return runs;
}

namespace {

// The flat of the passes: the window's master flat when it fits the image;
// otherwise the user picks a master-flat file, which becomes the window's master
// flat when it fits (its use in the calibration switched off, `loaded` set).
// False when the command ends: the choice cancelled, the file unreadable, or a
// flat that does not fit while the flat correction is on. A flat that does not
// fit leaves the window's master as it was.
bool ChooseFlat(BitmapView& view, const Arry& image, const Arry*& flat, bool& loaded) {
    MasterFrame* master = view.Masters().GetMaster(kMasterFlat);
    if (!master) return true;
    if (!master->IsEmpty() && Fits(master->image, image)) {
        flat = &master->image;
        return true;
    }
    FileDialogData& files = view.FlatFiles();
    files.SetParent(&view);
    files.SetDialogFlags(kOfnHideReadOnly | kOfnFileMustExist);
    if (!files.RunOpenDialog("Master-Flat auswählen")) return false;
    const std::string path = files.NameBuffer();
    ImageFileIter reader(&view.Settings(), nullptr);
    if (!reader.Load(path.c_str(), 0, true, 1) || !reader.GetArray()) {
        const char* text = reader.ErrorText();
        FileErrorBox(&view, path.c_str(), text && *text ? text : "Lesefehler!", nullptr, 0);
        return false;
    }
    if (!Fits(*reader.GetArray(), image)) return (view.Settings().procFlags & kProcFlatField) == 0;
    master->Clear();
    master->image.Copy(*reader.GetArray(), 0);
    master->path.Assign(path.c_str());
    master->name.Assign(files.GetFileNamePart());
    master->flags = kMasterByPath;
    view.EnableMaster(kMasterFlat, false);
    view.MarkModified();
    loaded = true;
    flat = &master->image;
    return true;
}

} // namespace

void CmAntiBlooming(BitmapView& view, const ImageRect* rect, int32_t mode) {
    const bool repeat = mode == 101;
    // The whole image on display, the rectangle given or the active section.
    ImageRect* section = view.Sections().GetActiveSection();
    Arry image;
    view.SetActiveSection(nullptr);
    const bool rendered = ComputeImage(view, &image, 0, nullptr);
    view.SetActiveSection(section);
    if (!rendered || image.NumDims() != 2) return;
    const ImageRect* given = rect;
    if (!rect && section && !section->IsWhole()) rect = section;

    if (!repeat) {
        AutoItem rows[4];
        AutoItem::InitInt(rows[0], &g_settings.strength, -65535, 65535, 1);
        AutoItem::InitInt(rows[1], &g_settings.decay, 0, 0x7FFFFFFF, 1);
        AutoItem::InitInt(rows[2], &g_settings.tolerance, 0, 0x7FFFFFFF, 1);
        AutoItem::InitDouble(rows[3], &g_settings.useFlat, 0, 1, 1);
        // The flat is applied only to the whole image.
        if (given) rows[3].editId = -rows[3].editId;
        AutoItem* items[] = {&rows[0], &rows[1], &rows[2], &rows[3], nullptr};
        const AutoText texts[] = {
            {"&Korrekturstärke für die Anti-AntiBlooming-Korrektur:\n (+/- 16-Bit "
             "Intensitätswert)",
             0},
            {"&Abklingstrecke (Pixel):\n (Nicht abklingend mit 0)", 0},
            {"&Intensitäts-Toleranz (Promille unter Maximum):", 0},
            {"&Master-Flat invertiert anwenden (ggf. auswählen lassen)", 1}};
        AutoNEditDialog dialog(&view, HDialogDef{0, 0, nullptr, nullptr}, items, texts);
        dialog.SetCaption(kCaption);
        dialog.RunModal();
        if (!AutoNEditDialog::Confirmed()) return;
    }

    // The window's master flat when it fits the image; else one chosen from a file.
    const Arry* flat = nullptr;
    bool loadedFlat = false;
    if (!given && g_settings.useFlat != 0 && !ChooseFlat(view, image, flat, loadedFlat)) return;

    int32_t runs = 0;
    const int32_t strength = g_settings.strength, decay = g_settings.decay,
                  tolerance = g_settings.tolerance;
    if (view.Settings().format & kFormatBayer) {
        for (int32_t site = 3; site >= 0; --site) {
            AntiBloomingChannel ch{1, true, site & 1, site >> 1};
            runs += AntiBloomingPass(image, strength, decay, tolerance, ch, rect, true, flat);
        }
    } else {
        for (int32_t word = 2; word >= 0; --word)
            runs += AntiBloomingPass(image, strength, decay, tolerance, AntiBloomingChannel{word},
                                     rect, true, flat);
    }
    if (runs == 0) {
        win::ShowMessageBox(&view, "Keine ausreichend hellen Pixel gefunden!", kCaption,
                            win::MB_OK | win::MB_ICONEXCLAMATION);
        return;
    }
    // The corrected copy replaces the image; the description stays as it is.
    view.TakeLocalImage(image);
    view.SetActiveSection(section);
    if (repeat) {
        view.Mouse().SetMouseTool(kToolBloomingRepeat);
        return;
    }
    const char* question =
        given ? "Weitere AntiBlooming-Korrekturen mit den gewählten Parametern durchführen?\n\n"
                "(Danach beenden mit <Esc>)"
              : "Noch lokale AntiBlooming-Korrekturen mit den gewählten Parametern "
                "durchführen?\n\n(Danach beenden mit <Esc>)";
    const int answer = win::ShowMessageBox(&view, question, kCaption,
                                           win::MB_YESNOCANCEL | win::MB_ICONINFORMATION);
    if (answer == win::IDYES) {
        view.Mouse().SetMouseTool(kToolBloomingRepeat);
    } else if (answer == win::IDNO && loadedFlat &&
               win::ShowMessageBox(&view, "Geladenes Master-Flat wieder löschen?", kCaption,
                                   win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES) {
        view.Masters().GetMaster(kMasterFlat)->Clear();
        view.MarkModified();
    }
}
