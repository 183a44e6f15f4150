// The image window's save dialogs and the choice of the file type.
#include "image/window/files/image_save_dialogs.h"
#include "core/strings/new_str.h"

#include "core/arrays/arry.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/path_names.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_iter.h"
#include "image/io/fits_file.h"
#include "image/io/image_export.h"
#include "image/io/image_formats.h"
#include "image/io/jpeg_file.h"
#include "image/io/png_file.h"
#include "image/io/tiff_file.h"
#include "image/stack/frames/image_accumulator.h"
#include "image/stack/combine/stack_combine.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/display_operations.h"
#include "image/window/view/compute_image.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/window/window_settings.h"
#include "shell/client/dset_commands.h"
#include "uikit/dialogs/message_boxes.h"
#include "platform/qt/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <strings.h>
#include <unistd.h>

namespace {

constexpr uint32_t kSaveModes[4] = {6, 1, 7, 5};
const char* const kNoType = "Bitte einen Dateityp (PNG, TIF, JPG, ...) angeben oder auswählen!";
const char* const kNoMatch = "Der angegebene Dateityp passt zu keinem der unterstützten Formate "
                             "(PNG, XDF, ...)!\nBitte neu auswählen.";
const char* const kNoImageData = "Keine geeigneten Bilddaten vorhanden!";
const char* const kComputeFailed = "Fehler beim Berechnen des Bildes!";
const char* const kCannotReplace = "Die Datei konnte nicht gelöscht werden!";
// Below this byte an 8-bit picture looks black where nearly all its pixels lie.
constexpr int32_t kDarkShownPicture = 48;
// The share of the pixels (per thousand) that may be brighter than the level a
// picture is judged by: a few bright stars do not make a dark picture bright.
constexpr int64_t kBrightPixelsPerThousand = 5;

bool SameType(const char* entry, const char* ext) {
    return SameImageFormat(entry, ext);
}

// How bright the picture as shown is: the brightest byte of any pixel, and the
// byte that all but a few pixels (kBrightPixelsPerThousand) stay at or below.
struct ShownBrightness {
    int32_t brightest = 0;
    int32_t level = 0;
};

// The picture as the window shows it (its stretch, gradation and colours), in
// words whose high bytes are the bytes shown: what an 8-bit file keeps of it.
bool ShownPicture(ImageWindow& view, Arry& out, ShownBrightness& brightness) {
    DisplayIterHolder holder(view);
    ImageIter* it = ServicesOf(view).DisplayOps().MakeDisplayIter(holder, nullptr, 0);
    if (!it) return false;
    const int32_t w = it->axis[0].count, h = it->axis[1].count;
    if (w < 1 || h < 1) return false;
    MakePixelArray(out, w, h);
    std::vector<uint8_t> rgb(size_t(w) * 3);
    // How many pixels have each byte as their brightest channel.
    std::vector<int64_t> counts(256, 0);
    for (int32_t y = 0; y < h; ++y) {
        it->Seek(0, y);
        it->ReadRow8(rgb.data());
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = rgb.data() + size_t(x) * 3;
            ++counts[std::max({p[0], p[1], p[2]})];
            *PixelAt(out, x, y) =
                MakeRGB16(uint16_t(p[0] << 8), uint16_t(p[1] << 8), uint16_t(p[2] << 8));
        }
    }
    const int64_t allowed = int64_t{w} * h * kBrightPixelsPerThousand / 1000;
    int64_t above = 0;
    brightness = ShownBrightness{};
    for (int32_t v = 255; v >= 0; --v) {
        if (counts[size_t(v)] == 0) continue;
        if (brightness.brightest == 0) brightness.brightest = v;
        above += counts[size_t(v)];
        brightness.level = v;
        if (above > allowed) break;
    }
    return true;
}

// An 8-bit PNG or TIFF of the processed picture keeps what the window shows; a
// picture shown nearly black (apart from a few bright pixels, such as the stars
// of a dark stack) is written only after the person has been told so. False
// when nothing is to be written.
bool ShownPictureFor8Bits(ImageWindow& view, Arry& out) {
    ShownBrightness brightness;
    if (!ShownPicture(view, out, brightness)) {
        ErrorBox(DialogOwner(view), kComputeFailed);
        return false;
    }
    if (brightness.level >= kDarkShownPicture) return true;
    char text[500];
    std::snprintf(text, sizeof text,
                  "Das Bild wird mit 8 Bit pro Farbe so gespeichert, wie es angezeigt wird: sein "
                  "hellster Wert ist %d von 255.\nFast alle Pixel sind nicht heller als %d.\nDie "
                  "Anzeige lässt sich unter \"Einstellungen: Format + Vorschau\" (Strg+E) "
                  "strecken.\n\nTrotzdem speichern?",
                  int(brightness.brightest), int(brightness.level));
    return win::ShowMessageBox(DialogOwner(view), text, "Bild speichern als ...",
                               win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
}

// The image to write: the given one, else a copy of the view's as the window
// shows it, corrected by the master dark and flat the display applies.
const Arry* ImageToWrite(ImageDocument& doc, const Arry* given, Arry& own) {
    if (given) return given;
    const Arry* source = doc.GetSourceArray();
    Arry corrected;
    if (source && DisplayCorrection(doc, *source, corrected)) source = &corrected;
    return doc.GetImageCopy(own, false, true, source) ? &own : nullptr;
}

// The next numbered name, the replace check and the writer: 0 on failure
// (shown), else `success`.
template <class Write>
int32_t WriteNumbered(FileDialogData& data, bool replaceCheck, int32_t success, Write write) {
    FileNumbering numbering(data, 3);
    if (const char* message = numbering.Next()) {
        data.ShowError(message);
        return 0;
    }
    const std::string path = data.GetName();
    // The new file replaces the old one only when complete; a file that may not
    // be replaced is refused before anything is written.
    if (replaceCheck && ::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
        data.ShowError(kCannotReplace);
        return 0;
    }
    // Large images take a moment: the hourglass shows that the program works.
    const char* error = nullptr;
    {
        dsets::BusyCursor busy;
        error = write(path);
    }
    if (error) {
        data.ShowError(error);
        return 0;
    }
    return success;
}

// The per-format step shared by PNG, TIFF, FITS and XDF: the image, the next
// numbered name, the writer. 0 on failure (shown), else `success`.
template <class Write>
int32_t Export(ImageWindow& view, FileDialogData& data, const Arry* given, bool replaceCheck,
               int32_t success, Write write) {
    Arry own;
    const Arry* image = ImageToWrite(DocumentOf(view), given, own);
    if (!image) {
        data.ShowError(kComputeFailed);
        return 0;
    }
    return WriteNumbered(data, replaceCheck, success,
                         [&](const std::string& path) { return write(path, *image); });
}

// Multiplies the colour sums by f, saturating.
void ScaleSums(ImageAccumulator& acc, double f) {
    HiRes* cell = acc.Sums();
    const int64_t n = int64_t{acc.Width()} * acc.Height();
    const auto scaled = [f](uint32_t v) {
        const double x = std::trunc(v * f);
        return x >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(std::max(0.0, x));
    };
    for (int64_t i = 0; i < n; ++i, ++cell) {
        cell->r = scaled(cell->r);
        cell->g = scaled(cell->g);
        cell->b = scaled(cell->b);
    }
}

} // namespace

int32_t ChooseImageFileType(win::Window* owner, FileDialogData& data, int32_t mode,
                            const char* caption, const char* const* extensions, int32_t count) {
    // A kind it does not write gets the message below, not the chosen kind's
    // extension added by the dialog.
    struct OwnKindCheck {
        FileDialogData& data;
        explicit OwnKindCheck(FileDialogData& d) : data(d) { data.SetOwnKindCheck(true); }
        ~OwnKindCheck() { data.SetOwnKindCheck(false); }
        OwnKindCheck(const OwnKindCheck&) = delete;
        OwnKindCheck& operator=(const OwnKindCheck&) = delete;
    } ownCheck(data);
    for (;;) {
        if (!data.Select(kSaveModes[std::clamp(mode, 0, 3)], caption)) return 0;
        const char* ext = data.GetExtension();
        const char* message = nullptr;
        if (!ext || !*ext) {
            const int32_t n = data.FilterIndex();
            const int32_t i = n >= 1 ? std::min(n - 1, count) : count;
            if (i < count) {
                data.SetExtension(extensions[i]);
                return i + 1;
            }
            message = kNoType;
        } else {
            for (int32_t i = 0; i < count; ++i)
                if (SameType(extensions[i], ext)) return i + 1;
            message = kNoMatch;
        }
        TitledMessageBox(owner, message, caption, win::MB_OK | win::MB_ICONEXCLAMATION);
    }
}

namespace {

// The dialog starts with the name of the image on display (in its folder) and
// shows the type of that name: a name of a type it writes selects that type's
// filter, unless the filter chosen last writes it already (the 8-bit PNG); a
// name of a type it does not write (a camera RAW, a video) takes the extension
// of the filter chosen last.
void MatchFilterToName(FileDialogData& data) {
    const char* ext = data.GetExtension();
    if (!ext || !*ext) return;
    constexpr int32_t count = 8;
    const int32_t n = data.FilterIndex();
    const bool chosenWrites = n >= 1 && n <= count;
    if (chosenWrites && SameType(kImageSaveExtensions[n - 1], ext)) return;
    for (int32_t i = 0; i < count; ++i)
        if (SameType(kImageSaveExtensions[i], ext)) {
            data.SetFilterIndex(i + 1);
            return;
        }
    if (chosenWrites) data.SetExtension(kImageSaveExtensions[n - 1]);
}

} // namespace

int32_t ChooseConvertFileType(win::Window* owner, FileDialogData& data, int32_t mode,
                              const char* caption) {
    data.SetFilter(kImageSaveFilter);
    MatchFilterToName(data);
    int32_t type = ChooseImageFileType(owner, data, mode, caption, kImageSaveExtensions, 8);
    // The extension alone cannot tell 8 from 16 bits: the filter can.
    if (type == kExportPng16 && data.FilterIndex() == kExportPng8) type = kExportPng8;
    if (type == kExportTiff16 && data.FilterIndex() == kExportTiff8) type = kExportTiff8;
    return type;
}

int32_t SaveImageAs(ImageWindow& view, FileDialogData& data, const ImageExportRequest* request,
                    const Arry* image, const char* text) {
    ImageDocument& doc = DocumentOf(view);
    const ImageExportRequest none;
    const ImageExportRequest& r = request ? *request : none;
    try {
        if (!image && !doc.HasSourceArray()) {
            ErrorBox(DialogOwner(view), kNoImageData);
            return 0;
        }
        int32_t type =
            ChooseConvertFileType(DialogOwner(view), data, r.mode, "Bild speichern als ...");
        if (type == 0) return 0;
        const bool raw = r.flags & kExportRawMosaic;
        const bool alpha = r.flags & kExportAlpha;
        const bool grey = (r.flags & kExportGrey) || raw;
        if ((r.format & 7) == 1) {
            if (type == kExportPng16) type = kExportPng8;
            if (type == kExportTiff16) type = kExportTiff8;
        }
        const char* description = text ? text : "";
        // The processed picture in 8 bits is the picture as shown, like JPEG.
        Arry shown;
        if ((type == kExportPng8 || type == kExportTiff8) && !image) {
            if (!ShownPictureFor8Bits(view, shown)) return 0;
            image = &shown;
        }
        switch (type) {
        case kExportPng16:
        case kExportPng8:
            return Export(view, data, image, false, type == kExportPng16 ? 2 : 1,
                          [&](const std::string& path, const Arry& a) {
                              return WritePngFile(path, a, type == kExportPng16, alpha, grey);
                          });
        case kExportTiff16:
        case kExportTiff8:
            return Export(view, data, image, true, type == kExportTiff16 ? 2 : 1,
                          [&](const std::string& path, const Arry& a) {
                              return WriteTiffImage(path, a, type == kExportTiff16, alpha, grey,
                                                    description);
                          });
        case kExportFits: {
            // The request's Bayer code bits are those of the colour word.
            static_assert(int32_t(kExportBayerCodeMask) == int32_t(kFitsBayerCodeMask));
            const uint16_t greyPlane = grey ? kFitsGreyPlane : 0;
            const uint16_t colour =
                raw ? uint16_t((r.flags & kExportBayerCodeMask) | kFitsBayerPlane | greyPlane)
                    : greyPlane;
            return Export(view, data, image, true, 2, [&](const std::string& path, const Arry& a) {
                // A grey picture (a grey stack, a grey frame) is one plane,
                // not three equal ones.
                const bool greyPicture = !raw && !alpha && !grey && IsGreyFrame(a);
                return WriteFitsImage(path, a, alpha,
                                      uint16_t(colour | (greyPicture ? kFitsGreyPlane : 0)),
                                      description, ProgramFitsWriteOptions());
            });
        }
        case kExportXdf:
            return Export(view, data, image, true, 2, [&](const std::string& path, const Arry& a) {
                return WriteXdfImage(path, a, alpha, doc.Description().Text(), true);
            });
        default: // JPEG and Windows bitmap: the picture as the window shows it
            return WriteNumbered(data, false, 1, [&](const std::string& path) -> const char* {
                DisplayIterHolder holder(view);
                ImageIter* it = ServicesOf(view).DisplayOps().MakeDisplayIter(
                    holder, image, raw ? uint32_t{kCiUndecoded} : 0u);
                if (!it) return kComputeFailed;
                return type == kExportJpeg ? WriteJpegFile(path, *it, doc.JpegQuality())
                                           : WriteBmpFile(path, *it);
            });
        }
    } catch (const std::bad_alloc&) {
        doc.ShowImageError(nullptr);
    }
    return 0;
}

int32_t ExportWithWeights(ImageWindow& view, FileDialogData& data, int32_t mode, const Arry* image,
                          const char* text) {
    ImageDocument& doc = DocumentOf(view);
    try {
        data.SetFilter(kWeightsExportFilter);
        const int32_t type = ChooseImageFileType(
            DialogOwner(view), data, mode,
            "Bild mit Pixel-Gewichten als Alpha-Layer exportieren:", kWeightsExportExtensions, 4);
        const char* description = text ? text : "";
        switch (type) {
        case 1:
            return Export(view, data, image, false, 2, [&](const std::string& path, const Arry& a) {
                return WritePngFile(path, a, true, true, false);
            });
        case 2:
            return Export(view, data, image, true, 2, [&](const std::string& path, const Arry& a) {
                return WriteTiffImage(path, a, true, true, false, description);
            });
        case 3:
            return Export(view, data, image, true, 2, [&](const std::string& path, const Arry& a) {
                return WriteFitsImage(path, a, true, 0, description, ProgramFitsWriteOptions());
            });
        case 4:
            return Export(view, data, image, true, 2, [&](const std::string& path, const Arry& a) {
                return WriteXdfImage(path, a, true, doc.Description().Text(), true);
            });
        default:
            return 0;
        }
    } catch (const std::bad_alloc&) {
        doc.ShowImageError(nullptr);
    }
    return 0;
}

int32_t ExportStack(ImageWindow& view, FileDialogData& data, int32_t mode, int32_t flags,
                    ImageAccumulator& acc, uint16_t word, double factor, const char* text) {
    ImageDocument& doc = DocumentOf(view);
    try {
        data.SetFilter(kStackExportFilter);
        const int32_t type = ChooseImageFileType(
            DialogOwner(view), data, mode, "Bilder-Stack exportieren:", kStackExportExtensions, 4);
        const bool alpha = flags & 0x0001;
        const bool grey = acc.lastChannel == 0;
        const char* description = text ? text : "";
        switch (type) {
        case 1:
        case 2: {
            // The means at 2^15 times their level keep fifteen bits below the
            // 16-bit unit.
            acc.Normalise(word, 32768.0);
            const int32_t result = WriteNumbered(data, true, 4, [&](const std::string& path) {
                return type == 1 ? WriteTiffHiRes(path, acc.Sums(), acc.Width(), acc.Height(), grey,
                                                  alpha, description)
                                 : WriteFitsStack(path, acc.Sums(), acc.Width(), acc.Height(), grey,
                                                  alpha, description);
            });
            ScaleSums(acc, factor / 32768.0);
            return result;
        }
        case 3:
        case 4: {
            Arry image;
            acc.GetResult(word, factor, image);
            if (type == 3)
                return Export(view, data, &image, false, 2,
                              [&](const std::string& path, const Arry& a) {
                                  return WritePngFile(path, a, true, alpha, false);
                              });
            return Export(view, data, &image, true, 2, [&](const std::string& path, const Arry& a) {
                return WriteXdfImage(path, a, alpha, doc.Description().Text(), true);
            });
        }
        default:
            return 0;
        }
    } catch (const std::bad_alloc&) {
        doc.ShowImageError(nullptr);
    }
    return 0;
}

int32_t ExportStackResult(ImageWindow& view, const StackCombineResult& result, uint32_t frames,
                          const char* text) {
    const int32_t w = result.width, h = result.height;
    const int32_t channels = std::max(1, result.channels);
    const int64_t n = int64_t{w} * h;
    if (w <= 0 || h <= 0 || int64_t(result.values.size()) < n * channels ||
        int64_t(result.used.size()) < n * channels)
        return 0;
    ImageAccumulator acc;
    acc.InitFromSettings(nullptr);
    if (!acc.SetSizeUnscaled(w, h)) {
        DocumentOf(view).ShowImageError(nullptr);
        return 0;
    }
    acc.lastChannel = channels == 1 ? 0 : 2;
    acc.frames = frames;
    // Each pixel's sums are its means times the largest count of its channels,
    // so that normalising gives the combined values back.
    HiRes* cell = acc.Sums();
    for (int64_t i = 0; i < n; ++i, ++cell) {
        // Grey results hold one value per pixel, colour results three.
        const size_t r = size_t(i) * size_t(channels);
        const size_t g = channels > 1 ? r + 1 : r, b = channels > 2 ? r + 2 : r;
        const uint32_t count = std::max({result.used[r], result.used[g], result.used[b]});
        const auto sum = [&](float v) {
            return v > 0 ? uint32_t(std::min(4294967295.0, std::round(double(v) * count))) : 0u;
        };
        *cell = HiRes{sum(result.values[r]), sum(result.values[g]), sum(result.values[b]), count};
    }
    return ExportStack(view, ServicesOf(view).ImageFiles(), 0, 0x0001, acc, 0, 1.0, text);
}
