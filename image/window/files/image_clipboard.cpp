// The image window's exchange with the clipboard: the whole document in the
// private format of image-processing records, and the paste of an image from
// that format, from the program's array and data-set formats or from a bitmap.
#include "core/arrays/arry.h"
#include "image/calib/settings/image_settings.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/bitmap_arrays.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_layout.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/dim_record.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "image/window/section_operations.h"
#include "image/window/files/window_files.h"
#include "image/window/files/clipboard_commands.h"
#include "image/window/view/image_commands.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/image_window_codes.h"

#include <QImage>

#include <memory>
#include <string>

namespace {

constexpr const char* kClipboardPasteCaption = "Fehler beim Einfügen";

void PasteError(win::Window* owner, const char* text) {
    win::ShowMessageBox(owner, text, kClipboardPasteCaption, win::MB_OK | win::MB_ICONEXCLAMATION);
}

} // namespace

void WindowFiles::CmCopyAll() {
    CopyAll();
}

bool WindowFiles::CopyAll() {
    XtdClipbdFile clip;
    const char* error = WriteDim(clip, false);
    if (!error)
        error =
            clip.CopyToClipboard(window_.GetHandle(), doc_.Description().Text(), kClipBitmapView);
    if (error)
        win::ShowMessageBox(window_.Frame(), error, "Fehler beim Kopieren",
                            win::MB_OK | win::MB_ICONEXCLAMATION);
    return !error;
}

int32_t WindowFiles::ReadClipboardImage(Arry& target, NewStr& title) {
    const int32_t format = FindClipboardFormat();
    if (format < 0) {
        QImage bitmap;
        bool blocked = false;
        if (!ReadClipboardBitmap(window_.GetHandle(), bitmap, blocked)) {
            PasteError(window_.Frame(),
                       blocked ? kClipBlockedText : "Kein geeignetes Datenformat!");
            return 0;
        }
        if (const char* error =
                ImportBitmapToArray(&window_.AsWindow(), bitmap, target, kBitmapToPixels)) {
            PasteError(window_.Frame(), error);
            return 0;
        }
        return 3;
    }
    if (format == kClipBitmapView) {
        // The record is read into a document of its own; only its image is taken.
        XtdClipbdFile clip(window_.GetHandle(), kClipBitmapView);
        const char* error = clip.OpenError();
        ImageDocument record;
        DimWindowParts parts;
        if (!error) error = record.ReadDim(clip, 0, 2, parts);
        if (!error && !record.GetImageCopy(target, false, true)) error = "Kein 2D-Feld gefunden!";
        if (error) {
            PasteError(window_.Frame(), error);
            return 0;
        }
        title.Assign(record.Description().Text());
        return 1;
    }
    const char* error = format == kClipDataSetObject ? ReadDataSetObjectImage(target, title)
                                                     : ReadContainerImage(format, target, title);
    if (error) {
        PasteError(window_.Frame(), error);
        return 0;
    }
    // An array without a data set is named by the container's text.
    if (title.IsEmpty()) XtdClipbdFile(window_.GetHandle(), format).GetText(title);
    return 1;
}

const char* WindowFiles::ReadDataSetObjectImage(Arry& target, NewStr& title) {
    Arry* arrays[3] = {};
    char name[81] = {};
    const char* error = ReadClipboardArrays(window_.GetHandle(), arrays, -1, name);
    std::unique_ptr<Arry> owned[3] = {std::unique_ptr<Arry>(arrays[0]),
                                      std::unique_ptr<Arry>(arrays[1]),
                                      std::unique_ptr<Arry>(arrays[2])};
    if (error) return error == kClipNoArraysText ? "Kein geeignetes Datenformat!" : error;
    for (auto& a : owned)
        if (a && a->NumDims() == 2) {
            target.Swap(*a);
            title.Assign(name);
            return nullptr;
        }
    return "Kein 2D-Feld gefunden!";
}

const char* WindowFiles::ReadContainerImage(int32_t format, Arry& target, NewStr& title) {
    XtdClipbdFile clip(window_.GetHandle(), format);
    if (const char* error = clip.OpenError()) return error;
    // The data sets in order, each one's arrays in order: the first picture
    // is taken, named by its data set.
    const int32_t sets = clip.CountEntries(kXdfDataSet);
    for (int32_t n = 0; n < sets; ++n) {
        Arry* arrays[3] = {};
        char name[81] = {};
        if (clip.ReadDataSetArrays(n, arrays, -3, -1, name, nullptr)) continue;
        std::unique_ptr<Arry> owned[3] = {std::unique_ptr<Arry>(arrays[0]),
                                          std::unique_ptr<Arry>(arrays[1]),
                                          std::unique_ptr<Arry>(arrays[2])};
        for (auto& a : owned)
            if (a && a->NumDims() == 2) {
                target.Swap(*a);
                title.Assign(name);
                return nullptr;
            }
    }
    // Else the arrays of the container from the last one back.
    const int32_t count = clip.CountEntries(kXdfArray);
    if (count == 0) return "Kein geeignetes Datenformat!";
    for (int32_t n = count - 1; n >= 0; --n) {
        Arry* read = nullptr;
        if (clip.ReadArray(n, &read, 0, -1)) continue;
        const std::unique_ptr<Arry> a(read);
        if (a && a->NumDims() == 2) {
            target.Swap(*a);
            return nullptr;
        }
    }
    return "Kein 2D-Feld gefunden!";
}

bool WindowFiles::PasteImage() {
    const bool record = FindClipboardFormat() == kClipBitmapView;
    Arry image;
    NewStr title;
    const int32_t code = ReadClipboardImage(image, title);
    if (code == 0) return false;
    if (record) {
        // The image of a whole image-processing record: its description first,
        // the window's own behind it.
        std::string text = title.IsEmpty() ? "Bild aus Zwischenablage" : title.Text();
        if (!doc_.Description().IsEmpty())
            text += std::string("\r\n eingefügt in: \r\n") + doc_.Description().Text();
        doc_.Description().Assign(text.c_str());
    } else if (!title.IsEmpty()) {
        doc_.Description().Assign(title.Text());
    } else if (doc_.Description().IsEmpty()) {
        doc_.Description().Assign("(Zwischenablage)");
    }
    doc_.LocalImage().Swap(image);
    doc_.UseLocalImage(false, false);
    doc_.DetectImageFormat();
    // A bitmap has 8 bits per colour: the image counts as a computed one.
    if (code == 3)
        doc_.Settings().procFlags |= kProcComputedResult;
    else
        doc_.Settings().procFlags &= uint16_t(~kProcComputedResult);
    doc_.MarkModified();
    window_.Redraw(true);
    return true;
}

void WindowFiles::CmPaste(win::UINT id) {
    window_.Files().PasteAll(id == CM_BV_PASTEIMAGE);
}

bool WindowFiles::PasteAll(bool imageOnly) {
    if (imageOnly) return PasteImage();
    // An array of four edge distances per row is a region list.
    if (ClipboardHoldsRegionTable(window_)) {
        window_.SectionOps().CmPasteRegionList();
        return true;
    }
    const int32_t format = FindClipboardFormat();
    if (format == kClipImageList) return PasteImageList(view_);
    if (format == kClipColorSettings) return PasteSettings(view_);
    if (format != kClipBitmapView) return PasteImage();
    // The whole document of another window (or of &view_ one) replaces &view_ one's.
    XtdClipbdFile clip(window_.GetHandle(), kClipBitmapView);
    const char* error = clip.OpenError();
    if (!error) error = window_.Files().ReadDim(clip, 0, 2);
    clip.Release();
    if (error) {
        PasteError(window_.Frame(), error);
        return false;
    }
    window_.SetOwnFile(false);
    doc_.MarkModified();
    window_.Redraw(true);
    return true;
}
