// The image window's further clipboard commands: the image as the display
// renders it or as it is (bitmap or 16-bit array), the format and preview
// settings and the gradation curve both ways, and the clipboard image pasted
// into the active section or combined with the window's image pixel by pixel.
#include "image/window/files/clipboard_commands.h"
#include "image/window/files/clipboard_combine.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/clip_formats.h"
#include "datafiles/dialogs/bitmap_clipboard.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_layout.h"
#include "image/calib/pixels/bitmap_import.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/image_list_export.h"
#include "image/stack/list/image_list_text.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/dim_record.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "image/window/master_operations.h"
#include "image/window/files/window_files.h"
#include "image/window/view/compute_image.h"
#include "image/geometry/image_rect.h"
#include "image/calib/masters/master_frame.h"
#include "platform/base/clipboard.h"
#include "platform/qt/message_box.h"
#include "platform/qt/system_clipboard.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Serves the copy, paste and combine commands of an image window. ClipboardCommand and
// CopyByRequestCode pick a helper by command id or request code, and ClipboardEnabler decides
// whether the commands are offered. The copies build an array, a bitmap or a record and hand it to
// the system clipboard, while pasted settings and lists are read into objects of their own before
// the document is touched. The arithmetic combinations run through CombineInWindow, which checks
// the size, lets a callback work on the pixels, records the step in the description and refreshes
// the display.
constexpr const char* kCopyCaption = "Fehler beim Kopieren";
constexpr const char* kPasteCaption = "Fehler beim Einfügen";

void Error(ImageWindow& view, const char* text, const char* caption) {
    win::ShowMessageBox(DialogOwner(view), text, caption, win::MB_OK | win::MB_ICONEXCLAMATION);
}

// The image's whole description with the date and time of now, for titles.
std::string FullDescription(WindowServices& window) {
    std::string text;
    // 0xF joins the four text flags 1, 2, 4 and 8, so the title names the description, the active
    // section, the corrections and the display settings.
    window.Files().BuildProcessingText(text, "", 0xF);
    return text;
}

// The operations of the combination commands, by the code's bits 5-8.
enum Operation { kAdd = 2, kSubtract = 3, kMinimum = 4, kMaximum = 5, kMean = 6, kProduct = 7 };

// Works on samples of 0 to 65535 in 32 bits, so no intermediate value wraps before it is brought
// back to 16 bits. For 40000 and 30000 the sum is capped at 65535, the difference is 10000 and the
// mean 35000; with the operands exchanged the difference is 0.
uint16_t Combine(int op, uint32_t x, uint32_t y) {
    switch (op) {
    case kAdd:
        return uint16_t(std::min<uint32_t>(65535, x + y));
    case kSubtract:
        return uint16_t(x > y ? x - y : 0);
    case kMinimum:
        return uint16_t(std::min(x, y));
    case kMaximum:
        return uint16_t(std::max(x, y));
    case kMean:
        return uint16_t((x + y) >> 1);
    default:
        // The product is scaled back by 65536, with 65535 standing for nearly 1. The largest case,
        // 65535 * 65535 = 4294836225, still fits into 32 bits and gives 65534, so multiplying by
        // white darkens a bright sample by at most one step.
        return uint16_t((x * y) >> 16);
    }
}

// Each text has exactly one %s, which CombineArithmetic fills with the clipboard image's name. The
// default is the product, as in Combine, so text and arithmetic agree for a value without a case
// of its own.
const char* StepFormat(int op) {
    switch (op) {
    case kAdd:
        return "%s addiert";
    case kSubtract:
        return "%s subtrahiert";
    case kMinimum:
        return "Minimum mit %s gebildet";
    case kMaximum:
        return "Maximum mit %s gebildet";
    case kMean:
        return "Mittelwert mit %s gebildet";
    default:
        return "Mit %s multipliziert";
    }
}

} // namespace

std::string ClipboardSourceName(const NewStr& title) {
    if (title.IsEmpty()) return "Zwischenablage";
    std::string name = "{\r\n";
    for (const char* p = title.Text(); *p; ++p) {
        name += *p;
        if (*p == '\n') name += '\t';
    }
    // A title that ends in a line break has left a tab at the end, and the closing brace takes its
    // place: "A\r\n" becomes "{\r\nA\r\n}". Any other ending gets a line break first, so that the
    // brace stands on its own line.
    if (!name.empty() && name.back() == '\t')
        name.back() = '}';
    else
        name += "\r\n}";
    return name;
}

void AppendClipboardStep(ImageDocument& doc, const std::string& step) {
    // A null text counts as an empty description, since a std::string must not be built from a
    // null pointer.
    std::string text = doc.Description().Text() ? doc.Description().Text() : "";
    if (!text.empty()) text += "\r\n";
    text += step;
    doc.Description().Assign(text.c_str());
}

namespace {

// An array that is not two-dimensional has width and height 0, so the size checks and pixel loops
// below see an image without pixels and need no test of their own.
int32_t Width(const Arry& a) {
    return a.NumDims() == 2 ? a.DimSize(0) : 0;
}
int32_t Height(const Arry& a) {
    return a.NumDims() == 2 ? a.DimSize(1) : 0;
}

} // namespace

// Clips each axis by itself: the start is limited to the image size, then the count to what is
// left after it. On an axis of 100 pixels a range from 80 with count 50 gives start 80 and count
// 20, and a range starting at 120 gives start 100 and count 0. Without a section the part is 0 to
// the full size.
void ClipboardSectionBounds(const Arry& image, const ImageRect* section, int32_t& x0, int32_t& y0,
                            int32_t& w, int32_t& h) {
    const int64_t iw = Width(image), ih = Height(image);
    const auto part = [](const AxisRange* r, int64_t size, int32_t& start, int32_t& count) {
        const int64_t s = r ? std::min<int64_t>(r->start, size) : 0;
        const int64_t c = r ? std::min<int64_t>(r->count, size - s) : size;
        start = int32_t(s);
        count = int32_t(c);
    };
    part(section ? &section->x : nullptr, iw, x0, w);
    part(section ? &section->y : nullptr, ih, y0, h);
}

bool ClipboardImageFits(ImageWindow& view, const Arry& pasted) {
    const Arry& local = DocumentOf(view).LocalImage();
    // With no local image any size fits, because CombineInWindow then makes a target of exactly
    // the clipboard image's size.
    if (local.NumDims() != 2) return true;
    int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    ClipboardSectionBounds(local, ServicesOf(view).SectionOps().GetActiveSection(), x0, y0, w, h);
    if (Width(pasted) == w && Height(pasted) == h) return true;
    Error(view, "Das Bild in der Zwischenablage hat nicht die passende Größe!", kPasteCaption);
    return false;
}

bool CombineInWindow(ImageWindow& view, const Arry& pasted, const dRGB16& fill,
                     const ClipboardCombination& combine) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    if (!ClipboardImageFits(view, pasted)) return false;
    Arry& local = doc.LocalImage();
    const bool had = local.NumDims() == 2;
    int32_t x0 = 0, y0 = 0, w = Width(pasted), h = Height(pasted);
    // The size check has passed, so w and h equal the clipboard image's size here too; what this
    // call adds is the section's start.
    if (had) ClipboardSectionBounds(local, window.SectionOps().GetActiveSection(), x0, y0, w, h);
    Arry fresh;
    if (!had) {
        // The new image is filled before `combine` runs because the combination reads the target
        // pixel as its first operand.
        MakePixelArray(fresh, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                *PixelAt(fresh, x, y) = fill;
    }
    Arry& target = had ? local : fresh;
    // The array may share its pixels with the copy the display reads. They must be its own before
    // they are written, or the change would show up in the other holders as well.
    target.MakeUnique();
    std::string step;
    // A refusal leaves before the step, the flag and the new image reach the document, so
    // `combine` must refuse before it writes any pixel of an existing local image.
    if (!combine(target, x0, y0, step)) return false;
    // The document gets the new image once the combination has succeeded. After the swap `target`
    // refers to the array that was replaced, so nothing below may use it as the result.
    if (!had) doc.LocalImage().Swap(fresh);
    AppendClipboardStep(doc, step);
    // Marks the image as a computed result; PasteSettings keeps this bit when it replaces the
    // other settings.
    doc.Settings().procFlags |= kProcComputedResult;
    if (had) {
        // The display reads a shared copy of the local image, which the change
        // above has left behind.
        doc.RestoreLoadedImage();
        doc.MarkModified();
        window.Redraw(true);
    } else {
        doc.UseLocalImage(false, false);
    }
    return true;
}

namespace {

// Pastes the clipboard image into the active section (code 52).
bool PasteIntoSection(ImageWindow& view, Arry& pasted, const NewStr& title) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    const std::string step = ClipboardSourceName(title) + " in Ausschnitt eingefügt";
    Arry& local = doc.LocalImage();
    const ImageRect* section = window.SectionOps().GetActiveSection();
    if (local.NumDims() != 2 || !section) {
        // Without a local image or a section the clipboard image becomes the image.
        const bool had = local.NumDims() == 2;
        // `had` is read before this call, because the call gives the document a local image and
        // the test would then no longer tell whether there was one.
        doc.TakeLocalImage(pasted);
        // The step is recorded when an image was already there; in a window without a local image
        // the description gets no entry about pasting into a section.
        if (had) AppendClipboardStep(doc, step);
        doc.MarkModified();
        return true;
    }
    int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    ClipboardSectionBounds(local, section, x0, y0, w, h);
    if (Width(pasted) != w || Height(pasted) != h) {
        // A wrong size is a question here and not an error as in CombineInWindow, since the copy
        // below can handle any size by taking the overlap.
        if (win::ShowMessageBox(
                window.Frame(),
                "Das Bild passt nicht in den aktuellen Ausschnitt! Soll es "
                "trotzdem eingefügt werden?",
                "Bild in Ausschnitt einfügen:", win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
            return false;
    }
    local.MakeUnique();
    // The overlapping part: from the left edges, the top rows aligned.
    const int32_t cw = std::min(w, Width(pasted)), ch = std::min(h, Height(pasted));
    // Both row indices count back from the last row, so the ends of the section and of the
    // clipboard image meet. With a section of 10 rows from y0 = 20 and an image of 6 rows, rows 0
    // to 5 go to rows 24 to 29. With an image of 14 rows, its rows 4 to 13 fill rows 20 to 29.
    for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0; x < cw; ++x)
            *PixelAt(local, x0 + x, y0 + h - ch + y) = *PixelAt(pasted, x, Height(pasted) - ch + y);
    AppendClipboardStep(doc, step);
    // As in CombineInWindow, this has to follow the pixel changes and come before the redraw, or
    // the display would read the copy with the old pixels.
    doc.RestoreLoadedImage();
    doc.MarkModified();
    window.Redraw(true);
    return true;
}

// Adds, subtracts … the clipboard image to the local image (inside the active
// section); a window without a local image starts from black.
bool CombineArithmetic(ImageWindow& view, int op, const Arry& pasted, const NewStr& title) {
    // Starting from black, adding and the maximum give the clipboard image itself, the mean gives
    // it at half brightness, and subtraction, minimum and product stay black.
    return CombineInWindow(view, pasted, MakeRGB16(0, 0, 0),
                           [&](Arry& target, int32_t x0, int32_t y0, std::string& step) {
                               // No clipping is needed: CombineInWindow has checked that the
                               // clipboard image has exactly the size of the section or image, or
                               // has made the target in its size.
                               for (int32_t y = 0; y < Height(pasted); ++y)
                                   for (int32_t x = 0; x < Width(pasted); ++x) {
                                       dRGB16& p = *PixelAt(target, x0 + x, y0 + y);
                                       const dRGB16 c = *PixelAt(pasted, x, y);
                                       p.r = Combine(op, p.r, c.r);
                                       p.g = Combine(op, p.g, c.g);
                                       p.b = Combine(op, p.b, c.b);
                                   }
                               char text[4096];
                               // The buffer limits the step to 4095 characters; snprintf cuts a
                               // longer one, which can happen because the clipboard title is part
                               // of it.
                               std::snprintf(text, sizeof text, StepFormat(op),
                                             ClipboardSourceName(title).c_str());
                               step = text;
                               return true;
                           });
}

// A window showing a loaded image combines in a copy of it as its local image
// (the masters stay in use); false when the window shows no image.
bool EnsureLocalImage(ImageDocument& doc) {
    if (doc.LocalImage().NumDims() == 2) return true;
    Arry copy;
    // The tests run from left to right, so a copy is asked for only when the document has a source
    // image. Any failure returns before the document's local image is touched.
    if (!doc.HasSourceArray() || !doc.GetImageCopy(copy, false, true) || copy.NumDims() != 2)
        return false;
    doc.LocalImage().Swap(copy);
    doc.UseLocalImage(true, true);
    return true;
}

void CombineClipboard(ImageWindow& view, int32_t code) {
    Arry pasted;
    NewStr title;
    // ReadClipboardImage has already shown its failure, so the command ends here without a second
    // message.
    if (!ReadClipboardToCombine(view, pasted, title)) return;
    // The pixel work may need memory for whole images, so running out of it is caught here and
    // shown as an image error.
    try {
        // The operation sits in the code from bit 5 on: 68 >> 5 is 2, adding, and 228 >> 5 is 7,
        // the product. The section code 52 would give 1, which is no operation, so it has to be
        // sorted out first.
        if (code == kPasteIntoSection)
            PasteIntoSection(view, pasted, title);
        else
            CombineArithmetic(view, (code >> 5) & 0xF, pasted, title);
    } catch (const std::bad_alloc&) {
        DocumentOf(view).ShowImageError(nullptr);
    }
}

// The image on display as it is (cut to the active section), 16 bits per colour.
bool RawImage(ImageDocument& doc, Arry& image) {
    return doc.GetImageCopy(image, true, true) && image.NumDims() == 2;
}

bool CopyRendered(ImageWindow& view) {
    Arry image;
    DocumentOf(view).UseSettings(nullptr);
    // Renders into an array of its own; when that fails, the function returns false without a
    // message of its own and the clipboard is left alone.
    if (!ComputeImage(view, &image, 0, nullptr)) return false;
    return CopyArrayToClipboard(view, image, FullDescription(ServicesOf(view)).c_str());
}

bool CopyRaw(ImageWindow& view, bool bitmap) {
    Arry image;
    if (!RawImage(DocumentOf(view), image)) return false;
    // The bitmap goes through a Dib, whereas the array keeps its 16 bits per colour and is copied
    // without a title.
    return bitmap ? CopyArrayAsBitmap(view, image) : CopyArrayToClipboard(view, image, nullptr);
}

// The image rendered with the mosaic left undecoded: as the display bitmap (the
// window's own bitmap comes back afterwards) or as a 16-bit array whose title
// says that the mosaic is undecoded.
bool CopyUndecoded(ImageWindow& view, bool bitmap) {
    DocumentOf(view).UseSettings(nullptr);
    if (bitmap) {
        ScopedViewImage undecoded(view);
        const Dib* dib = undecoded.Compute(kCiUndecoded);
        // The copy has to be made while `undecoded` lives, since the window's own bitmap comes
        // back when it is destroyed.
        return dib && CopyDibAsBitmap(view, *dib);
    }
    Arry image;
    if (!ComputeImage(view, &image, kCiUndecoded, nullptr)) return false;
    std::string title = FullDescription(ServicesOf(view));
    // Swaps just the opening words, so that "Dekodiert für Bayer RG/GB" would become "Undekodiert,
    // Bayer RG/GB". The length is the array size without its terminating null, counted in bytes as
    // find and replace count them. A title without these words stays as it is.
    static constexpr char kDecoded[] = "Dekodiert für Bayer";
    const size_t at = title.find(kDecoded);
    if (at != std::string::npos) title.replace(at, sizeof kDecoded - 1, "Undekodiert, Bayer");
    return CopyArrayToClipboard(view, image, title.c_str());
}

// The channel of ExportChannel behind an alignment-data command (0: none).
int32_t AlignChannel(int32_t id) {
    // Indexed by the distance from the first command id, so the entries must follow the order of
    // the ids and the range may hold at most 15 of them. The third id gives kExportRotation. The
    // seventh gives 0, so this id is treated as no channel command, just like an id outside the
    // range.
    static constexpr int32_t kChannels[] = {kExportShiftX,
                                            kExportShiftY,
                                            kExportRotation,
                                            kExportScaling,
                                            kExportDeviation,
                                            kExportTrans,
                                            0,
                                            kExportStarTable,
                                            kExportStars,
                                            kExportStars + 1,
                                            kExportStars + 2,
                                            kExportStars + 3,
                                            kExportStars + 4,
                                            kExportStars + 5,
                                            kExportDrift};
    return id >= CM_BV_COPYALIGN_FIRST && id <= CM_BV_COPYALIGN_LAST
               ? kChannels[id - CM_BV_COPYALIGN_FIRST]
               : 0;
}

bool CopySettings(ImageWindow& view) {
    XtdClipbdFile clip;
    // The record functions return null for success and an error text otherwise, so each later step
    // is skipped once `error` is set and the first error is the one shown.
    const char* error = WriteImageSettings(DocumentOf(view).OwnSettings(), clip);
    if (!error)
        error = clip.CopyToClipboard(ServicesOf(view).GetHandle(), nullptr, kClipColorSettings);
    if (error) Error(view, error, kCopyCaption);
    return !error;
}

} // namespace

bool ReadClipboardToCombine(ImageWindow& view, Arry& pasted, NewStr& title) {
    // The result is not needed: in a window without an image CombineInWindow makes the target
    // itself. A loaded image has to be copied before the combination, because that works on the
    // local image alone.
    EnsureLocalImage(DocumentOf(view));
    return ServicesOf(view).Files().ReadClipboardImage(pasted, title) != 0;
}

// Reads the settings into a local block, either from a settings object or out of a whole image
// record, and copies them over the document's own when no error came up. For raw data the file is
// then read again if a setting that affects the reading has changed.
bool PasteSettings(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    const int32_t format = FindClipboardFormat();
    // Accepts any clipboard format that can supply settings, not just a pure settings object; the
    // branches below differ in how they get them out.
    if (format < 0 || !ClipFormatProvides(format, kClipColorSettings)) {
        char text[160];
        std::snprintf(text, sizeof text, "Die Zwischenablage enthält kein Objekt vom Typ %s!",
                      ClipFormatPluralName(kClipColorSettings));
        Error(view, text, kPasteCaption);
        return false;
    }
    ImageSettings pasted;
    InitImageSettings(pasted);
    const char* error = nullptr;
    if (format == kClipBitmapView) {
        // The settings of a whole image-processing record.
        XtdClipbdFile clip(ServicesOf(view).GetHandle(), kClipBitmapView);
        // The whole record is read into a temporary document, from which the settings alone are
        // taken; its images and list go away with it.
        ImageDocument record;
        DimWindowParts parts;
        error = clip.OpenError();
        if (!error) error = record.ReadDim(clip, 0, 2, parts);
        if (!error) CopyImageSettings(pasted, record.OwnSettings());
    } else {
        XtdClipbdFile clip(ServicesOf(view).GetHandle(), format);
        error = clip.OpenError();
        if (!error) error = ReadImageSettings(pasted, clip, 0);
        // A text without characters counts as success, so that an error box without a message is
        // never shown.
        if (error && !*error) error = nullptr;
    }
    if (error) {
        Error(view, error, kPasteCaption);
        return false;
    }
    ImageSettings& own = doc.OwnSettings();
    // Both snapshots are taken before CopyImageSettings overwrites `own`; afterwards the old
    // reading settings would be gone and the comparison below would find no difference.
    RawReadSettings before, after;
    CopyRawReadSettings(before, &own);
    CopyRawReadSettings(after, &pasted);
    // Whether the image is a computed result stays the window's own.
    const uint16_t computed = own.procFlags & kProcComputedResult;
    CopyImageSettings(own, pasted);
    // Clears the pasted bit first and then puts the window's own one in. Joining the two without
    // clearing would turn an ordinary image into a computed one whenever the pasted settings carry
    // the bit.
    own.procFlags = uint16_t((own.procFlags & ~kProcComputedResult) | computed);
    doc.UseSettings(nullptr);
    doc.MarkModified();
    // Gain, offset, bias, raw flags and decoding take effect when a raw file is read, so a mere
    // redraw would not show a change in them. The reload comes after the new settings have been
    // stored, and images that are not raw data skip it.
    const bool reread =
        doc.IsRawData() &&
        (before.gain != after.gain || before.offset != after.offset || before.bias != after.bias ||
         before.rawFlags != after.rawFlags || before.decoding != after.decoding);
    if (reread) ServicesOf(view).Files().CmReloadImage();
    ServicesOf(view).Redraw(true);
    return true;
}

bool CopyImageList(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    XtdClipbdFile clip;
    // This record is what PasteImageList reads back; the text made below is for other programs.
    const char* error = doc.List().Write(clip);
    // The list's text form goes beside: it pastes into an editor or a
    // spreadsheet with every frame's alignment.
    const std::string text = ImageListToText(doc.List(), window.Files().ListTextWindow());
    if (!error) error = clip.CopyToClipboard(window.GetHandle(), text.c_str(), kClipImageList);
    if (error) Error(view, error, kCopyCaption);
    return !error;
}

namespace {

// A channel of the list as plain text beside the data set, for an editor or a
// spreadsheet: the title, then one line of X and Y per entry; a grid gives a
// head line of the X values and one line per Y value with its Z row.
std::string ListChannelText(const std::string& title, const Arry& x, const Arry& y, const Arry* z) {
    // X may be seconds with the frame number in millionths; the values come
    // from single-precision fields mostly, and eight digits show them as set.
    const auto number = [](const Arry& a, int64_t i, const char* format) {
        // The data is taken as doubles of 8 bytes each. An index past the end gives 0, so an X
        // array shorter than Y still yields a complete line per entry.
        double v = 0;
        if (i < a.Count()) std::memcpy(&v, static_cast<const char*>(a.Data()) + i * 8, 8);
        char text[32];
        std::snprintf(text, sizeof text, format, v == 0 ? 0.0 : v); // no "-0"
        return std::string(text);
    };
    const auto key = [&](const Arry& a, int64_t i) { return number(a, i, "%.10g"); };
    const auto value = [&](const Arry& a, int64_t i) { return number(a, i, "%.8g"); };
    std::string text = title + "\r\n";
    if (!z) {
        // The Y array sets the number of lines.
        for (int64_t i = 0; i < y.Count(); ++i)
            text += key(x, i) + "\t" + value(y, i) + "\r\n";
        return text;
    }
    const int64_t columns = x.Count();
    // The tab before each X value leaves the first cell of the head line empty, above the column
    // of Y values.
    for (int64_t i = 0; i < columns; ++i)
        text += "\t" + key(x, i);
    text += "\r\n";
    for (int64_t j = 0; j < y.Count(); ++j) {
        text += value(y, j);
        // Z is stored row by row with X running fastest: with 3 columns, the value in row 2 and
        // column 1 has index 2 * 3 + 1 = 7.
        for (int64_t i = 0; i < columns; ++i)
            text += "\t" + value(*z, j * columns + i);
        text += "\r\n";
    }
    return text;
}

} // namespace

bool CopyListChannel(ImageWindow& view, int32_t channel) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    Arry x, y, z;
    std::string title;
    try {
        // A result of 0 means that the list has nothing to export for this channel, and the
        // function gives up without a message of its own.
        if (ExportChannel(doc.List(), channel, x, y, z, title) == 0) return false;
    } catch (const std::bad_alloc&) {
        doc.ShowImageError(nullptr);
        return false;
    }
    title += ", ";
    if (window.Frame()) title += window.Frame()->GetWindowText();
    // The title is cut to 79 bytes before it is used, so the data set and the text beside it carry
    // the same one.
    if (title.size() > 79) title.resize(79);
    // The Z array has dimensions for a grid channel alone; this decides the kind of the data set
    // as well as the layout of the text.
    const bool grid = z.NumDims() > 0;
    const Arry* arrays[3] = {&x, &y, grid ? &z : nullptr};
    XtdClipbdFile clip;
    const char* error =
        clip.WriteDataSetArrays(arrays, grid ? int32_t(kXdfGridKind) : 2, 0, title.c_str(), 0);
    const std::string text = ListChannelText(title, x, y, grid ? &z : nullptr);
    if (!error) error = clip.CopyToClipboard(window.GetHandle(), text.c_str(), kClipDataSet);
    if (error) Error(view, error, kCopyCaption);
    return !error;
}

bool PasteImageList(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    const int32_t format = FindClipboardFormat();
    if (format < 0 || !ClipFormatProvides(format, kClipImageList)) {
        char text[160];
        std::snprintf(text, sizeof text, "Die Zwischenablage enthält kein Objekt vom Typ %s!",
                      ClipFormatPluralName(kClipImageList));
        Error(view, text, kPasteCaption);
        return false;
    }
    // Read into a list of its own, so that a damaged record leaves the window's.
    ImageList pasted(doc.List().Owner());
    const char* error = nullptr;
    {
        // The inner block destroys `clip` before an error box waits for the user and before the
        // document is changed.
        XtdClipbdFile clip(ServicesOf(view).GetHandle(), format);
        error = clip.OpenError();
        // A whole image record holds the list among other things, so it is read into a temporary
        // document and the list is copied from there. Any other accepted format is read as a list
        // record directly.
        if (!error && format == kClipBitmapView) {
            ImageDocument record;
            DimWindowParts parts;
            error = record.ReadDim(clip, 0, 2, parts);
            if (!error) pasted.Assign(record.List());
        } else if (!error) {
            error = pasted.ReadRecord(clip, 0);
        }
    }
    if (error) {
        Error(view, error, kPasteCaption);
        return false;
    }
    // Reached after a complete read; the old list is replaced as a whole, not extended.
    doc.List().Assign(pasted);
    doc.MarkModified();
    ServicesOf(view).UpdateTitle();
    return true;
}

bool CopyDibAsBitmap(ImageWindow& view, const Dib& dib) {
    // The bitmap's rows run from the bottom, the desktop's from the top.
    const QImage rows(reinterpret_cast<const uchar*>(dib.Bits()), dib.Width(), dib.Height(),
                      qsizetype(dib.Stride()), QImage::Format_BGR888);
    // The QImage only wraps the Dib's pixels, three bytes each with blue first, and does not copy
    // them. The vertical mirroring makes an image with memory of its own, so the Dib has to live
    // no longer than this call.
    const char* error =
        CopyBitmapToClipboard(ServicesOf(view).GetHandle(), rows.mirrored(false, true));
    if (error) Error(view, error, kCopyCaption);
    return !error;
}

bool CopyArrayToClipboard(ImageWindow& view, const Arry& image, const char* title) {
    XtdClipbdFile clip;
    const char* error = clip.WriteArray(image, 0, 0);
    // An empty title is turned into null, so callers may pass either when the array has no title.
    if (!error)
        error = clip.CopyToClipboard(ServicesOf(view).GetHandle(),
                                     title && *title ? title : nullptr, kClipArray);
    if (error) Error(view, error, kCopyCaption);
    return !error;
}

bool CopyArrayAsBitmap(ImageWindow& view, const Arry& image) {
    try {
        std::unique_ptr<Dib> dib;
        // The new Dib belongs to the unique_ptr and is freed on return, after CopyDibAsBitmap has
        // made its mirrored copy.
        if (!DibFromRgb16(dib, image)) return false;
        return CopyDibAsBitmap(view, *dib);
    } catch (const std::bad_alloc&) {
        DocumentOf(view).ShowImageError(nullptr);
        return false;
    }
}

bool CopyGradationCurve(win::Window* owner, WindowServices& window, const ImageSettings& settings) {
    if (!GradationHasCurve(settings)) return false;
    std::string name = "Gradation - " + (window.Frame() ? window.Frame()->GetWindowText() : "");
    if (name.size() > 79) name.resize(79);
    // The curve goes out as an ordinary data set of X and Y values, the form in which
    // PasteGradationCurve takes it back.
    const Arry* arrays[2] = {&settings.curve.X, &settings.curve.Y};
    XtdClipbdFile clip;
    const char* error = clip.WriteDataSetArrays(arrays, 2, 0, name.c_str(), 0);
    if (!error) error = clip.CopyToClipboard(window.GetHandle(), nullptr, kClipDataSet);
    if (error)
        win::ShowMessageBox(owner, error, kCopyCaption, win::MB_OK | win::MB_ICONEXCLAMATION);
    return !error;
}

bool PasteGradationCurve(win::Window* owner, WindowServices& window, ImageSettings& settings) {
    // Another program's clipboard content is not looked at.
    if (FindClipboardFormat() < 0) return false;
    // The arrays that come back belong to this function. The unique_ptrs take them over right
    // after the call, before any return, and a Z array that came along is freed without being
    // used.
    Arry* arrays[3] = {};
    const char* error = ReadClipboardArrays(window.GetHandle(), arrays, kArryDouble, nullptr);
    std::unique_ptr<Arry> x(arrays[0]), y(arrays[1]), z(arrays[2]);
    // The blocked clipboard gets a message of its own; any other error, and likewise a missing X
    // or Y array, is reported as a clipboard without a gradation curve.
    if (error == kClipNoDataText)
        error = "Die Zwischenablage wird momentan von einer anderen Applikation blockiert!";
    else if (error || !x || !y)
        error = "Die Zwischenablage enthält keine Gradationskurve!";
    // The interpolation kind is not pasted: the new curve becomes a spline only if the settings
    // already use one.
    if (!error) error = SetGradationCurve(settings, *x, *y, settings.gradType == kGradCurveSpline);
    if (error) {
        win::ShowMessageBox(owner, error,
                            "Fehler beim Einfügen:", win::MB_OK | win::MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// The result says whether the id belongs to this function, not whether the command succeeded. The
// helpers' results are therefore dropped, and false lets the caller offer the id elsewhere.
bool ClipboardCommand(ImageWindow& view, int32_t id) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    switch (id) {
    case CM_BV_COPYARRAY16:
        CopyRendered(view);
        return true;
    case CM_BV_COPYRAWBITMAP:
    case CM_BV_COPYRAWARRAY:
        CopyRaw(view, id == CM_BV_COPYRAWBITMAP);
        return true;
    case CM_BV_COPYBAYERBITMAP:
    case CM_BV_COPYBAYERARRAY:
        CopyUndecoded(view, id == CM_BV_COPYBAYERBITMAP);
        return true;
    case CM_BV_COPYSETTINGS:
        CopySettings(view);
        return true;
    case CM_BV_COPYLIST:
    case CM_BV_LISTCOPY:
        CopyImageList(view);
        return true;
    case CM_BV_LISTPASTE:
        PasteImageList(view);
        return true;
    case CM_BV_PASTESETTINGS:
        PasteSettings(view);
        return true;
    case CM_BV_COPYGRADATION:
        CopyGradationCurve(window.Frame(), window, doc.OwnSettings());
        return true;
    case CM_BV_PASTEGRADATION:
        // The document is marked as modified and redrawn only when a curve was taken over, so a
        // failed paste leaves it as it was.
        if (PasteGradationCurve(window.Frame(), window, doc.OwnSettings())) {
            doc.UseSettings(nullptr);
            doc.MarkModified();
            window.Redraw(false);
        }
        return true;
    case CM_BV_PASTEINSECTION:
        CombineClipboard(view, kPasteIntoSection);
        return true;
    default:
        // The distance from the first id becomes the operation directly, so the six command ids
        // must stay consecutive and in the order of the Operation values.
        if (id >= CM_BV_COMBINE_ADD && id <= CM_BV_COMBINE_PRODUCT) {
            // 68, 100, … 228: the operations 2 … 7 with the arithmetic kind 4.
            CombineClipboard(view, ((id - CM_BV_COMBINE_ADD + 2) << 5) | 4);
            return true;
        }
        if (const int32_t channel = AlignChannel(id)) {
            CopyListChannel(view, channel);
            return true;
        }
        return false;
    }
}

bool ClipboardHoldsRegionTable(WindowServices& window) {
    // The test is made step by step and silently, since this is a question and not a command: a
    // two-dimensional table with 4 values per row, each between 0 and 1000000.
    if (FindClipboardFormat() != kClipArray) return false;
    XtdClipbdFile clip(window.GetHandle(), kClipArray);
    if (clip.OpenError() || clip.CountEntries(kXdfArray) < 1) return false;
    Arry* read = nullptr;
    if (clip.ReadArray(0, &read, 0, kArryDouble)) return false;
    const std::unique_ptr<Arry> table(read);
    if (!table || table->NumDims() != 2 || table->DimSize(0) != 4) return false;
    const auto* v = reinterpret_cast<const double*>(table->Data());
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too.
    for (int32_t i = 0; i < table->Count(); ++i)
        if (!(v[i] >= 0 && v[i] <= 1e6)) return false;
    return true;
}

// Runs the same helpers as ClipboardCommand for callers that work with request codes. The result
// tells whether the copy succeeded, and a code without a case gives false as well.
bool CopyByRequestCode(ImageWindow& view, int32_t code) {
    WindowServices& window = ServicesOf(view);
    switch (code) {
    case 1:
        return CopyRendered(view);
    case 2:
    case 3:
        return CopyRaw(view, code == 2);
    case 4:
    case 5:
        return CopyUndecoded(view, code == 4);
    case 33:
        return CopySettings(view);
    case 34:
        return CopyImageList(view);
    // The five codes become the channel bits 1, 2, 4, 8 and 16: code 38, the rotations, gives 1 <<
    // 2 = 4.
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
        // The x and y shifts, rotations, scalings and deviations of the list.
        return CopyListChannel(view, 1 << (code - 36));
    case 35:
        return CopyGradationCurve(window.Frame(), window, DocumentOf(view).OwnSettings());
    default:
        if ((code >= 16 && code <= 19) || (code >= 24 && code <= 27)) {
            // 16 bitmap, 17 array, 18 and 19 the same of the whole frame.
            const int32_t k = code & 3;
            // The low two bits choose the form and the range around 16 or 24 the master. Code 26
            // has k = 2, which sets both the bitmap and the whole-frame bit, and picks the flat
            // master because it is at least 24.
            const int32_t mode =
                ((k == 0 || k == 2) ? kCopyMasterBitmap : 0) | (k >= 2 ? kCopyMasterWhole : 0);
            return window.MasterOps().CopyMasterToClipboard(code >= 24 ? kMasterFlat : kMasterDark,
                                                            mode);
        }
        return false;
    }
}

// As in ClipboardCommand, true means that the id is known here, whether or not the command ends up
// enabled.
bool ClipboardEnabler(ImageWindow& view, win::CommandEnabler& ce) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    switch (int(ce.id)) {
    case CM_BV_COPYARRAY16:
    case CM_BV_COPYRAWBITMAP:
    case CM_BV_COPYRAWARRAY:
        // Without a rendered bitmap the window has no image on display to copy.
        ce.Enable(window.DisplayOps().GetDib() != nullptr);
        return true;
    case CM_BV_COPYBAYERBITMAP:
    case CM_BV_COPYBAYERARRAY:
        ce.Enable(window.DisplayOps().GetDib() != nullptr &&
                  (doc.FormatWord() & kFormatBayer) != 0);
        return true;
    case CM_BV_COPYGRADATION:
        ce.Enable(GradationHasCurve(doc.OwnSettings()));
        return true;
    case CM_BV_COPYLIST:
        ce.Enable(doc.List().Count() > 0);
        return true;
    case CM_BV_LISTCOPY:
        ce.Enable(doc.IsImageListActive());
        return true;
    case CM_BV_LISTPASTE:
        ce.Enable(true);
        return true;
    case CM_BV_PASTEINSECTION: {
        // An active section, or exactly one user section to paste into.
        int32_t restricting = 0;
        // Counts how many of the three sections are set; with none or several it would be open
        // where to paste, unless one is active.
        for (int32_t k = 0; k < 3; ++k)
            restricting += window.SectionOps().SectionIsSet(k) ? 1 : 0;
        ce.Enable(window.SectionOps().HasActiveSection() || restricting == 1);
        return true;
    }
    // Offered without looking at the clipboard, which may change at any moment; PasteSettings
    // checks the content when it runs.
    case CM_BV_COPYSETTINGS:
    case CM_BV_PASTESETTINGS:
    case CM_BV_PASTEGRADATION:
    case CM_BV_COMBINE_CHANNELMIX:
    case CM_BV_COMBINE_HUE:
    case CM_BV_COMBINE_INTENSITY:
        ce.Enable(true);
        return true;
    default:
        if (int(ce.id) >= CM_BV_COMBINE_ADD && int(ce.id) <= CM_BV_COMBINE_PRODUCT) {
            ce.Enable(true);
            return true;
        }
        // Uses the same table as ClipboardCommand, so the commands enabled here are the ones
        // carried out there.
        if (AlignChannel(int32_t(ce.id))) {
            ce.Enable(doc.List().Count() > 0);
            return true;
        }
        return false;
    }
}

void WindowFiles::CmCopyBitmap() {
    CopyDisplayBitmap();
}

bool WindowFiles::CopyDisplayBitmap() {
    // Brings the display up to date first, so that the bitmap copied below shows the present
    // settings; without a bitmap nothing is copied and the result is false.
    window_.DisplayOps().UpdateDisplay();
    return window_.DisplayOps().GetDib() && CopyDibAsBitmap(view_, *window_.DisplayOps().GetDib());
}

ImageListTextWindow WindowFiles::ListTextWindow() {
    ImageListTextWindow w;
    w.description = doc_.Description().Text() ? doc_.Description().Text() : "";
    w.imageFormat = doc_.Settings().format;
    // A section that is not set gives a null pointer, and its place in the result keeps its
    // initial value.
    for (int32_t k = 0; k < 3; ++k)
        if (const ImageRect* r = window_.SectionOps().GetSection(k)) w.sections[k] = *r;
    return w;
}
