// Fitting a master dark or flat to the image on display (cropping it to the crop
// margins, scaling a flat, or switching it off on the user's word), copying and
// pasting masters through the clipboard, and the empty dark for the background
// corrections.
#include "image/window/window_part.h"
#include "image/window/masters/master_exchange.h"
#include "image/calib/masters/master_frame.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/bitmap_clipboard.h"
#include "datafiles/xdf_clipboard.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/pixels/bitmap_import.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/masters/master_kind_names.h"
#include "image/window/master_operations.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "image/window/file_operations.h"
#include "image/window/files/data_set_exchange.h"
#include "image/window/files/window_file_commands.h"
#include "image/window/masters/master_commands.h"
#include "image/window/masters/master_files.h"
#include "image/window/raw_dark.h"
#include "platform/base/clipboard.h"
#include "platform/qt/message_box.h"
#include "platform/qt/system_clipboard.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <strings.h>

namespace {

// `type` carries just the buttons; the question icon is added here. The result is the id of the
// button pressed, which callers compare with IDYES, IDNO or IDCANCEL.
int Ask(const MasterExchangeParts& parts, const std::string& text, const std::string& caption,
        uint32_t type) {
    return win::ShowMessageBox(&parts.owner, text, caption, type | win::MB_ICONQUESTION);
}

void Error(const MasterExchangeParts& parts, const std::string& text, const char* caption) {
    win::ShowMessageBox(&parts.owner, text, caption, win::MB_OK | win::MB_ICONEXCLAMATION);
}

bool TwoDimensional(const Arry& a) {
    return a.NumDims() == 2;
}

// The crop margins {left, right, top, bottom} of the bad-pixel data.
void CropOf(const MasterExchangeParts& parts, int32_t margins[4]) {
    ImageDocument& doc = parts.doc;
    // Starts as all zeros, so missing bad-pixel data reads as a crop with no margins and callers
    // need no special case.
    BadPixelCrop crop{};
    const MasterFrame* data = doc.Master(kMasterBadPixel);
    if (data && !data->IsEmpty()) BadPixelData::GetCrop(data->image, crop);
    margins[0] = crop.left;
    margins[1] = crop.right;
    margins[2] = crop.top;
    margins[3] = crop.bottom;
}

bool DarkIsRaw(const MasterExchangeParts& parts) {
    ImageDocument& doc = parts.doc;
    return (doc.Settings().rawFlags & kRawDarkIsRaw) != 0;
}

// The dark is cut to the crop like the flat: every dark but a RAW dark, which
// the reader subtracts from the whole frame before it cuts it. RAW data that the
// reader does not decode from a mosaic (grey frames) never take a dark in the
// reader, so their dark is cut with "Dark ist RAW" too.
bool DarkFollowsCrop(const MasterExchangeParts& parts) {
    ImageDocument& doc = parts.doc;
    return !DarkIsRaw(parts) || (doc.IsRawData() && !doc.MaskSelectable());
}

// A crop is set and the master without its margins has the image's size.
bool FitsWhenCut(const MasterExchangeParts& parts, const MasterImage& master, const Arry& image) {
    int32_t m[4];
    CropOf(parts, m);
    // With all margins zero the answer is false even for equal sizes, because there is nothing to
    // cut. Example: margins 10, 20, 5, 15 make a 3000 × 2000 master fit an image of 2970 × 1980.
    if (!(m[0] || m[1] || m[2] || m[3]) || master.NumDims() != 2) return false;
    return master.DimSize(0) - m[0] - m[1] == image.DimSize(0) &&
           master.DimSize(1) - m[2] - m[3] == image.DimSize(1);
}

// Every kind other than the dark yields the flat's bit, so the bias and the bad-pixel data must
// not be passed. Callers guard this with kind <= kMasterFlat or by handling the bias separately.
uint16_t OptionBit(int32_t kind) {
    return kind == kMasterDark ? kProcDarkSubtraction : kProcFlatField;
}

// A change of a master's frame: what was derived from it goes, the display is
// computed again.
void MasterChanged(const MasterExchangeParts& parts, int32_t kind) {
    ImageDocument& doc = parts.doc;
    // The scaled dark is computed from the master dark, so it has to go before the redraw, which
    // could otherwise still use the old one. A flat has nothing derived to drop here.
    if (kind == kMasterDark) doc.Corrections().darks.FreeDerived();
    RedrawImage(ServicesOf(parts.window));
}

// Out of memory: the master is switched off with the message.
int32_t MemoryFailure(const MasterExchangeParts& parts, int32_t kind) {
    ImageDocument& doc = parts.doc;
    doc.ShowImageError(
        MasterKindText(kind, MasterNaming::Every,
                       "Nicht ausreichend Speicher verfügbar!\nDas Master-%s wird abgeschaltet.")
            .c_str());
    // The result 1 is the code for "switched off" that FitMasterToImage hands on to its callers.
    doc.EnableMaster(kind, false);
    return 1;
}

// A copy of the source as the master's frame, in elements of its own.
void SetMasterArray(MasterFrame& master, const Arry& source) {
    Arry copy;
    // The copy is finished before the swap, so running out of memory here leaves the master's old
    // frame in place. It also detaches the master from a narrowed view, whose hidden margins would
    // otherwise remain attached.
    copy.Copy(source, 0);
    master.image.Swap(copy);
}

// Every pixel white (the flat) or black (the other kinds).
void FillBlank(Arry& image, int32_t kind) {
    ClearImagePixels(image);
    // ClearImagePixels has already made the frame black, which is all that the other kinds need.
    if (kind != kMasterFlat) return;
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(image, x, y) = MakeRGB16(65535, 65535, 65535);
}

// The file-name part of a path.
const char* FileNameOf(const char* path) {
    // Both separators count, so "a\b/dark.fit" gives "dark.fit". A path without a separator is
    // returned whole, and one ending in a separator gives an empty string. The result points into
    // `path`, which must not be null and must outlive it.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// The flat scaled to the image: -1 done, 1 failed (switched off).
int32_t ScaleFlat(const MasterExchangeParts& parts, MasterFrame& flat, const Arry& image, double Mw,
                  double Mh) {
    ImageDocument& doc = parts.doc;
    const int32_t W = image.DimSize(0), H = image.DimSize(1);
    // The larger ratio makes the scaled flat cover the image on both axes, and the surplus is cut
    // off below. Example: a 1500 × 1100 flat for a 3000 × 2000 image has the ratios 2 and 1.82, so
    // s = 2 gives 3000 × 2200 and 200 rows go.
    const double s = std::max(W / Mw, H / Mh);
    Arry scaled;
    if (s == 1) {
        scaled.Copy(flat.image, 4);
    } else {
        CropMaster(parts, kMasterFlat, 0, false);
        // A non-zero result means failure. Resetting the array then makes the two-dimensional test
        // below report it, so both kinds of failure end in the same message.
        if (ScaleImageArray(flat.image, scaled, s)) scaled.Reset();
    }
    int32_t marked = 0, largest = 0;
    bool failed = !TwoDimensional(scaled);
    const int32_t target[2] = {W, H};
    // Each axis is cut to the image's size around the centre, and `marked` collects bit 1 for
    // columns and bit 2 for rows. An axis that came out too small cannot be repaired by cutting
    // and counts as a failure.
    for (int32_t axis = 0; axis < 2 && !failed; ++axis) {
        const int32_t d = scaled.DimSize(axis) - target[axis];
        if (d > 0) {
            // The surplus is halved with integer division: for d = 200 the cut starts at 100,
            // while for d = 3 one line goes in front and two behind.
            scaled.SubRangeN(uint32_t(d / 2), uint32_t(target[axis]), 1, axis);
            marked |= axis + 1;
        } else if (d < 0) {
            failed = true;
        }
        largest = std::max(largest, std::abs(d));
    }
    if (failed) {
        Error(parts,
              MasterKindText(
                  kMasterFlat, MasterNaming::Every,
                  "Die Skalierung des Master-%ss ist fehlgeschlagen - es wird abgeschaltet!"),
              "Fehler bei der Bilderzeugung:");
        doc.EnableMaster(kMasterFlat, false);
        return 1;
    }
    // `scaled` may still be a view with hidden edges, so the flat receives a copy that holds just
    // the image's size.
    SetMasterArray(flat, scaled);
    // A surplus of a single pixel can come from rounding the scaled size and is cut without a
    // message.
    if (marked && largest > 1)
        win::ShowMessageBox(
            &parts.owner,
            "Das Seitenverhältnis wurde durch Abschneiden der überstehenden Ränder angepasst!",
            MasterKindText(kMasterFlat, MasterNaming::Every, "Skalierunng des Master-%ss"),
            win::MB_OK | win::MB_ICONINFORMATION);
    // The pixels no longer match those of the file the flat came from, so the mark that it is kept
    // there must go together with the RAW mark.
    flat.flags &= ~uint32_t(kMasterByPath | kMasterRaw);
    char head[64];
    // The step is put in front of the old name with three significant digits: s = 2 with rows cut
    // turns "Flat" into "Scl 2, Y-Sub, Flat". If both axes were cut, the name mentions just X.
    std::snprintf(head, sizeof head, "Scl %.3g, ", s);
    std::string name = head;
    if (marked & 1)
        name += "X-Sub, ";
    else if (marked & 2)
        name += "Y-Sub, ";
    name += flat.name.Text();
    flat.name.Assign(name.c_str());
    MasterChanged(parts, kMasterFlat);
    doc.MarkModified();
    return -1;
}

// A master read from the clipboard: 0 failure (shown), else the read code; the
// private array format carries its title as the block's text.
int32_t ReadClipboardMaster(const MasterExchangeParts& parts, Arry& target, NewStr& title) {
    const int32_t code = parts.files.ReadClipboardImage(target, title);
    // Tried when the read gave code 1 but no title. A clipboard that cannot be opened here is no
    // error, because PasteMaster has a default name for an empty title.
    if (code == 1 && title.IsEmpty() && FindClipboardFormat() == kClipArray) {
        XtdClipbdFile clip(parts.owner.GetHandle(), kClipArray);
        if (!clip.OpenError()) clip.GetText(title);
    }
    return code;
}

// A dark of the recorded RAW size on a decoded RAW image: marked RAW, and left
// to the reader while "Dark ist RAW" is set; otherwise decoded as the settings
// decode the image, after the question (and, for a dark not kept in a file of
// its own, the offer to save it first).
int32_t FitRawDark(const MasterExchangeParts& parts, MasterFrame& master,
                   const std::string& caption) {
    ImageDocument& doc = parts.doc;
    // Set before any question, so the mark remains when the dark is left undecoded, whether by the
    // setting or by the answer No.
    master.flags |= kMasterRaw;
    if (DarkIsRaw(parts)) return 0;
    const int32_t q = DecodingToRawQuality(doc.Settings().decoding);
    // A negative quality is the superpixel factor with its sign reversed: q = -3 gives f = 3 and
    // the text "3x3" in the question.
    const int32_t f = q >= 0 ? 1 : -q;
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", f, f);
    const std::string question =
        MasterKindText(kMasterDark, MasterNaming::Every,
                       "Das Master-%s scheint ein RAW-Bild zu einer ") +
        size +
        " Superpixel Dekodierung zu sein. Soll es jetzt (ggf. nach Sicherung) dekodiert "
        "werden?\n\n[Nein] um erst nach Weiterverarbeitung zu dekodieren\n            oder "
        "für Dunkelabzug direkt beim Raw-Import.\n[Abbrechen] um die Korrektur abzuschalten.";
    const int answer = Ask(parts, question, caption, win::MB_YESNOCANCEL);
    if (answer == win::IDCANCEL) {
        doc.EnableMaster(kMasterDark, false);
        return 1;
    }
    if (answer == win::IDNO) {
        // Accepting the size makes FitMasterToImage return at once from now on, so the same
        // question does not come up at each check. AdoptMaster clears the mark again for a new
        // master.
        master.flags |= kMasterSizeAccepted;
        return 0;
    }
    if (!master.KeptByPath()) {
        const std::string saveCaption =
            std::string(size) + MasterKindText(kMasterDark, MasterNaming::Every,
                                               " Superpixel Dekodierung des Master-%s");
        // Decoding overwrites the pixels in the master, so the loop goes on until the dark is
        // saved or the user declines. If SaveMaster reports no success the question is put again,
        // and Cancel switches the dark off.
        for (;;) {
            const int save = Ask(
                parts,
                MasterKindText(kMasterDark, MasterNaming::Every,
                               "Soll das Master-%s vor der Konvertierung noch gesichert werden?"),
                saveCaption, win::MB_YESNOCANCEL);
            if (save == win::IDCANCEL) {
                doc.EnableMaster(kMasterDark, false);
                return 1;
            }
            if (save == win::IDNO || SaveMaster(parts.window, kMasterDark)) break;
        }
    }
    // Factor 2 has the mode number 1 of its own, and larger factors are passed as 1000 + f, so q =
    // -3 becomes 1003.
    DecodeBayerMaster(parts.window, q == -2 ? 1 : f + 1000);
    // Whether the decoding took place is read from the size: a dark that still has the RAW size
    // was left as it was, and nothing needs to be redrawn.
    if (HasRawImageSize(doc, master.image)) return 0; // the decoding was cancelled
    master.flags &= ~uint32_t(kMasterByPath | kMasterRaw);
    MasterChanged(parts, kMasterDark);
    return -1;
}

} // namespace

// Returns 1 if the master can be used, 0 if it is empty or does not fit, and -1 if the user
// switched the dark off in the question below. Without an image there is nothing to compare with,
// so a non-empty master passes. With `acceptRaw` a dark marked RAW may have the RAW size instead
// of the image's.
int32_t IsMasterValid(const MasterExchangeParts& parts, int32_t kind, bool acceptRaw) {
    ImageDocument& doc = parts.doc;
    MasterFrame& master = *doc.Master(kind);
    if (master.IsEmpty()) return 0;
    const Arry* image = doc.GetSourceArray();
    if (!image) return 1;
    int32_t fits = master.image.SameShape(*image) ? 1 : 0;
    // Equal size is not enough for a master that shows a part of its frame: after the margins
    // change from 10, 20 to 20, 10 the size is the same, but the view still starts at 10 instead
    // of 20.
    if (fits && master.image.SubRangeCount() > 0) {
        int32_t margins[4];
        CropOf(parts, margins);
        // Rows are stored from the bottom up, so the vertical range starts at the bottom margin,
        // margins[3], and not at the top one. CropMaster and UncropMasters rely on the same order.
        const int32_t starts[2] = {margins[0], margins[3]};
        const bool marginsSet[2] = {margins[0] || margins[1], margins[2] || margins[3]};
        for (int32_t axis = 0; axis < 2; ++axis) {
            uint32_t start = 0, count = 0, step = 1;
            master.image.GetDimRange(axis, &start, &count, &step);
            // A view with a step is not one of CropMaster's cuts, so its start says nothing about
            // the margins and the result of the size comparison stands.
            if (step != 1) break;
            if (marginsSet[axis] && int32_t(start) != starts[axis]) {
                fits = 0;
                break;
            }
        }
    }
    if (kind != kMasterDark) return fits;
    const bool rawOk =
        acceptRaw && (master.flags & kMasterRaw) && HasRawImageSize(doc, master.image);
    if (!fits && !rawOk) return 0;
    if (doc.IsRawData()) {
        // A dark of the whole frame that no reader subtracts is to be cut to the
        // crop (FitMasterToImage), not taken as a RAW dark.
        if (acceptRaw && !fits && DarkFollowsCrop(parts) &&
            FitsWhenCut(parts, master.image, *image))
            return 0;
        // With `acceptRaw`, a dark that got this far is fine either for the reader or for the
        // display. Without it the caller wants a dark for the decoded image, so the size must fit
        // and "Dark ist RAW" must be off.
        return acceptRaw ? 1 : (!DarkIsRaw(parts) && fits ? 1 : 0);
    }
    if (!(master.flags & kMasterRaw) || (master.flags & kMasterRawSettled)) return fits;
    // A grey RAW dark for a colour image: asked once whether it is a grey frame.
    if (!master.image.IsGrey() || IsGreyFrame(*image)) {
        // Either the dark has colours or the image is grey, so the RAW mark does not help here and
        // is dropped without a question.
        master.flags &= ~uint32_t(kMasterRaw);
        return fits;
    }
    const int answer =
        win::ShowMessageBox(&parts.owner,
                            MasterKindText(kind, MasterNaming::Every,
                                           "Das Master-%s wurde als RAW-Bild eingestuft, während "
                                           "der Master ein Farbbild zu sein scheint!\n\nSoll das "
                                           "Korrekturbild als monochrom statt RAW behandelt "
                                           "werden?\n(Abschalten mit Nein, ignorieren mit "
                                           "Abbrechen)"),
                            "Achtung:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    if (answer == win::IDYES) {
        master.flags &= ~uint32_t(kMasterRaw);
        doc.Settings().rawFlags &= uint16_t(~kRawDarkIsRaw);
    } else if (answer == win::IDNO) {
        doc.EnableMaster(kMasterDark, false);
        return -1;
    }
    // Reached after Yes and after Cancel, and it keeps the question from returning at the next
    // check. AdoptMaster clears the mark, so a newly adopted dark is asked about again.
    master.flags |= kMasterRawSettled;
    return fits;
}

// Returns 0 when nothing had to be done, 1 when the master was switched off and -1 when it was
// changed to fit. IsMasterValid reports a dark switched off as -1, which is therefore turned into
// 1 here.
int32_t VerifyMaster(const MasterExchangeParts& parts, int32_t kind) {
    ImageDocument& doc = parts.doc;
    MasterFrame* master = doc.Master(kind);
    if (!master || master->IsEmpty()) return 0;
    // A dark or flat that is switched off is not checked, so the user gets no questions about it.
    // The other kinds have no such switch and are checked regardless.
    if (kind <= kMasterFlat && !(doc.Settings().procFlags & OptionBit(kind))) return 0;
    const int32_t valid = IsMasterValid(parts, kind, true);
    if (valid == 1) return 0;
    if (valid == -1) return 1;
    return FitMasterToImage(parts, kind);
}

void VerifyMasters(const MasterExchangeParts& parts) {
    // The dark must come first, because CutBiasWithDark acts when the dark already has the image's
    // shape.
    VerifyMaster(parts, kMasterDark);
    CutBiasWithDark(parts);
    VerifyMaster(parts, kMasterFlat);
}

bool CutBiasWithDark(const MasterExchangeParts& parts) {
    ImageDocument& doc = parts.doc;
    MasterFrame& bias = *doc.Master(kMasterBias);
    const MasterFrame& dark = *doc.Master(kMasterDark);
    const Arry* image = doc.GetSourceArray();
    // Only a dark cut to the crop takes the bias with it: a RAW dark that the
    // reader subtracts keeps the whole frame, and so does its bias.
    if (bias.IsEmpty() || dark.IsEmpty() || !image || !DarkFollowsCrop(parts) ||
        !dark.image.SameShape(*image) || !FitsWhenCut(parts, bias.image, *image))
        return false;
    // The bias is narrowed as a view, which UncropMasters can widen again. The redraw is left to
    // the caller, as only the derived darks are dropped here.
    if (!CropMaster(parts, kMasterBias, 0, false)) return false;
    doc.Corrections().darks.FreeDerived();
    return true;
}

// Cuts masters to a crop without asking anything: a master that would need a question is passed
// over and left to VerifyMaster. Affected are switched-on darks and flats kept in a file whose
// size the user has not already accepted. Returns whether any master was cut, the bias included.
bool PlaceMastersForCrop(const MasterExchangeParts& parts) {
    ImageDocument& doc = parts.doc;
    const Arry* image = doc.GetSourceArray();
    if (!image || !TwoDimensional(*image)) return false;
    bool cut = false;
    for (const int32_t kind : {kMasterDark, kMasterFlat}) {
        MasterFrame& master = *doc.Master(kind);
        if (master.IsEmpty() || !master.KeptByPath() || (master.flags & kMasterSizeAccepted) ||
            !(doc.Settings().procFlags & OptionBit(kind)))
            continue;
        if (kind == kMasterDark && !DarkFollowsCrop(parts)) continue;
        if (!FitsWhenCut(parts, master.image, *image) || !CropMaster(parts, kind, 0, false))
            continue;
        MasterChanged(parts, kind);
        cut = true;
    }
    // The call has to stand on the left of the ||, or the bias would stay uncut whenever a dark or
    // flat had been cut already.
    return CutBiasWithDark(parts) || cut;
}

// Cuts the master by the crop margins and by `extraRows` more at the top. Without `copy` the
// master becomes a view whose margins can be brought back; with `copy` it gets elements of its own
// and a new name, and the margins are lost. The margins come off the size the master has now, so a
// second call would cut it again.
bool CropMaster(const MasterExchangeParts& parts, int32_t kind, int32_t extraRows, bool copy) {
    ImageDocument& doc = parts.doc;
    MasterFrame& master = *doc.Master(kind);
    if (master.IsEmpty()) return false;
    int32_t m[4];
    CropOf(parts, m);
    const int32_t w = master.image.DimSize(0) - m[0] - m[1];
    // The range starts at the bottom margin, so the extra rows fall off at the other end, the top:
    // 2001 rows without margins and with extraRows = 1 keep rows 0 to 1999.
    const int32_t h = master.image.DimSize(1) - m[3] - extraRows - m[2];
    // Nothing has been touched yet, so a crop that leaves no pixels returns false with the master
    // unchanged.
    if (w <= 0 || h <= 0) return false;
    Arry cut;
    cut.Copy(master.image, 4);
    cut.SubRangeN(uint32_t(m[0]), uint32_t(w), 1, 0);
    cut.SubRangeN(uint32_t(m[3]), uint32_t(h), 1, 1);
    if (!copy) {
        // The name and the flags stay, because the frame behind the view is still the one that was
        // loaded.
        master.image.Swap(cut);
        return true;
    }
    try {
        SetMasterArray(master, cut);
    } catch (const std::bad_alloc&) {
        MemoryFailure(parts, kind);
        return false;
    }
    master.flags &= ~uint32_t(kMasterByPath | kMasterRaw);
    char text[80];
    // The order is left, right, top, bottom, with the extra rows counted at the top: margins 10,
    // 20, 5, 15 and one extra row are written as "Crop(10, 20, 6, 15)".
    std::snprintf(text, sizeof text, ", Crop(%d, %d, %d, %d)", m[0], m[1], m[2] + extraRows, m[3]);
    master.name.Assign((std::string(master.name.Text()) + text).c_str());
    return true;
}

// Reverses the view cuts that CropMaster made for `oldCrop`, where `width` and `height` are the
// size before the crop. Masters whose visible range is not exactly that cut are left alone, and so
// are copied ones, which no longer have the margins. A RAW dark and the bias that goes with it are
// included on request.
bool UncropMasters(const MasterExchangeParts& parts, bool includeRawDark, const int32_t oldCrop[4],
                   int32_t width, int32_t height) {
    ImageDocument& doc = parts.doc;
    bool changed = false;
    const bool darks = DarkFollowsCrop(parts) || includeRawDark;
    for (const int32_t kind : {kMasterDark, kMasterFlat, kMasterBias}) {
        // The bias was cut with the dark and goes back with it.
        if (kind != kMasterFlat && !darks) continue;
        MasterFrame& master = *doc.Master(kind);
        if (master.IsEmpty() || !TwoDimensional(master.image)) continue;
        uint32_t sx = 0, cx = 0, tx = 0, sy = 0, cy = 0, ty = 0;
        master.image.GetDimRange(0, &sx, &cx, &tx);
        master.image.GetDimRange(1, &sy, &cy, &ty);
        if (tx != 1 || ty != 1) continue;
        // For width 3000 and the old margins 10 and 20 the view must start at 10 and show 2970
        // columns. Rows are tested in the same way, starting from the bottom margin.
        if (int32_t(sx) != oldCrop[0] || int32_t(cx) != width - oldCrop[0] - oldCrop[1]) continue;
        if (int32_t(sy) != oldCrop[3] || int32_t(cy) != height - oldCrop[2] - oldCrop[3]) continue;
        master.image.FullView();
        if (kind == kMasterFlat) master.flags &= ~uint32_t(kMasterRaw);
        // The bias has no option bit and does not start a redraw itself; what was derived from the
        // darks still has to go.
        if (kind == kMasterBias)
            doc.Corrections().darks.FreeDerived();
        else if (doc.Settings().procFlags & OptionBit(kind))
            MasterChanged(parts, kind);
        changed = true;
    }
    return changed;
}

// Returns 0 if the master stays as it is, 1 if it was switched off and -1 if it was changed to
// fit. Cuts that need no decision are tried first, and the user is asked when none of them works.
// A master whose size was accepted earlier is left alone.
int32_t FitMasterToImage(const MasterExchangeParts& parts, int32_t kind) {
    ImageDocument& doc = parts.doc;
    MasterFrame& master = *doc.Master(kind);
    const Arry* image = doc.GetSourceArray();
    if ((master.flags & kMasterSizeAccepted) || master.IsEmpty() || !image) return 0;
    const std::string errorCaption =
        MasterKindText(kind, MasterNaming::Every, "Fehler mit dem Master-%s");
    try {
        int32_t m[4];
        CropOf(parts, m);
        const int32_t W = image->DimSize(0), H = image->DimSize(1);
        // The size the master would have without its margins, which is what all comparisons below
        // use.
        const int32_t Mw = master.image.DimSize(0) - m[0] - m[1];
        const int32_t Mh = master.image.DimSize(1) - m[2] - m[3];
        const bool cropOnly = kind == kMasterFlat || DarkFollowsCrop(parts);
        bool oneRow = false;
        if (W == Mw) {
            oneRow = Mh - H == 1;
            // The view hides exactly one row of the frame and the image has one row more, as after
            // an earlier cut by one row. Showing the full height again is enough: 1999 visible
            // rows of 2000 for an image of 2000.
            if (H == Mh + 1 && master.image.Extent(1) == master.image.DimSize(1) + 1) {
                master.image.FullRange(1);
                MasterChanged(parts, kind);
                return -1;
            }
            if (cropOnly && H == Mh && CropMaster(parts, kind, 0, false)) {
                MasterChanged(parts, kind);
                return -1;
            }
        }
        if (kind == kMasterFlat) {
            // A Bayer image one row lower than the flat, say 2000 rows against 2001, needs no
            // scaling, because dropping the surplus row is enough.
            if ((doc.Settings().format & kFormatBayer) && oneRow &&
                CropMaster(parts, kMasterFlat, 1, false)) {
                MasterChanged(parts, kMasterFlat);
                return -1;
            }
            const int answer =
                Ask(parts,
                    MasterKindText(kind, MasterNaming::Every,
                                   "Das Master-%s passt nicht zum angezeigten Bild! "
                                   "Soll seine Größe angepasst (skaliert) werden?\n"
                                   "(Abschalten mit Nein, ignorieren mit Abbrechen)"),
                    errorCaption, win::MB_YESNOCANCEL);
            if (answer == win::IDCANCEL) {
                // Cancel means ignore: the flat stays switched on with its wrong size, and the
                // mark prevents further questions.
                master.flags |= kMasterSizeAccepted;
                return 0;
            }
            if (answer == win::IDNO) {
                doc.EnableMaster(kind, false);
                return 1;
            }
            return ScaleFlat(parts, master, *image, Mw, Mh);
        }
        if (oneRow && DarkIsRaw(parts) && (doc.Settings().format & kFormatBayer) &&
            CropMaster(parts, kind, 1, false)) {
            // This branch requires "Dark ist RAW", so the shortened dark is marked to match the
            // setting.
            master.flags |= kMasterRaw;
            MasterChanged(parts, kind);
            return -1;
        }
        if (kind == kMasterDark && IsDarkApplicable(doc))
            return FitRawDark(parts, master, errorCaption);
        // The dark has the size of the decoded image, so it is no RAW dark although the setting
        // claims so. Yes turns the setting off and keeps the dark; No switches the dark off.
        if (DarkIsRaw(parts) && kind == kMasterDark && master.image.SameShape(*image)) {
            const int answer =
                Ask(parts,
                    MasterKindText(kind, MasterNaming::Every,
                                   "Das Master-%s kann nicht als Raw-Dark verwendet werden!\n\n"
                                   "Soll die Raw-Einstellung abgeschaltet werden?"),
                    errorCaption, win::MB_YESNO);
            if (answer == win::IDYES) {
                doc.Settings().rawFlags &= uint16_t(~kRawDarkIsRaw);
                MasterChanged(parts, kind);
                return -1;
            }
            doc.EnableMaster(kind, false);
            return 1;
        }
        const int answer = Ask(parts,
                               MasterKindText(kind, MasterNaming::Every,
                                              "Das Master-%s passt nicht zum angezeigten Bild! "
                                              "Soll es abgeschaltet werden?"),
                               errorCaption, win::MB_YESNO);
        if (answer == win::IDNO) {
            master.flags |= kMasterSizeAccepted;
            return 0;
        }
        // Remembered before the switch-off, so the document is marked modified only if a
        // correction was really on. The bias and bad-pixel data have no switch and therefore do
        // not mark it.
        const bool wasOn = kind <= kMasterFlat && (doc.Settings().procFlags & OptionBit(kind));
        if (kind <= kMasterFlat) doc.EnableMaster(kind, false);
        master.flags &= ~uint32_t(kMasterSizeAccepted);
        if (wasOn) doc.MarkModified();
        return 1;
    } catch (const std::bad_alloc&) {
        return MemoryFailure(parts, kind);
    }
}

bool CopyMasterToClipboard(const MasterExchangeParts& parts, int32_t kind, int32_t mode) {
    ImageDocument& doc = parts.doc;
    MasterFrame& master = *doc.Master(kind);
    Arry expanded;
    // `frame` points to what RecordsFor returns, which may be `expanded`, so that array has to
    // live until the copy is done.
    const Arry* frame = &master.image.RecordsFor(expanded);
    // The dark as the correction uses it: the one scaled for temperature or
    // weight when that was computed.
    if ((mode & kCopyMasterScaled) && kind == kMasterDark &&
        TwoDimensional(doc.Corrections().darks.derivedDark))
        frame = &doc.Corrections().darks.derivedDark;
    // An empty master ends here without a message; false then simply means that nothing was
    // copied.
    if (!TwoDimensional(*frame)) return false;
    try {
        Arry pixels;
        // The section is given in the image's coordinates, so it applies only to a frame of the
        // same shape. Another size, or the request for the whole, copies all pixels.
        if (!(mode & kCopyMasterWhole) && doc.GetSourceArray() &&
            frame->SameShape(*doc.GetSourceArray()))
            parts.sections.CopyActiveSection(pixels, *frame, true);
        else
            pixels.Copy(*frame, 0);
        const char* error = nullptr;
        if (mode & kCopyMasterBitmap) {
            std::unique_ptr<Dib> dib;
            if (!DibFromRgb16(dib, pixels)) return false;
            // The bitmap's rows run from the bottom, the desktop's from the top.
            const QImage rows(reinterpret_cast<const uchar*>(dib->Bits()), dib->Width(),
                              dib->Height(), qsizetype(dib->Stride()), QImage::Format_BGR888);
            // `rows` refers to the bits of `dib` without copying them, while the mirrored image
            // has its own, so `dib` must exist until this call has been made.
            error = CopyBitmapToClipboard(parts.owner.GetHandle(), rows.mirrored(false, true));
        } else {
            std::string title = master.name.Text();
            if (master.KeptByPath() && !master.path.IsEmpty()) {
                if (!title.empty()) title += ", ";
                // For a master kept in a file the path follows the name, as in "Dark 60s,
                // /data/dark.fit"; an empty name gives the path alone.
                title += master.path.Text();
            }
            XtdClipbdFile clip;
            // A null result means success, and each step runs only if the one before gave no
            // error, so the message shown is that of the first failure.
            error = clip.WriteArray(pixels, 0, 0);
            if (!error)
                error = clip.CopyToClipboard(parts.owner.GetHandle(), title.c_str(), kClipArray);
        }
        if (error) {
            Error(parts, error, "Fehler beim Kopieren");
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        doc.ShowImageError(nullptr);
        return false;
    }
}

// Finishes the exchange of a master's pixels, which the caller has already put in place: name,
// weight and flags are brought into line, then a dark or flat is switched on and redrawn. A
// negative `weight` keeps the old one, and without a `description` the old name stays unless it
// merely repeats the file name. VerifyMaster belongs after this call, since it skips masters that
// are switched off.
void AdoptMaster(const MasterExchangeParts& parts, int32_t kind, const char* description,
                 int32_t contentMode, int32_t weight) {
    ImageDocument& doc = parts.doc;
    MasterFrame& master = *doc.Master(kind);
    if (weight >= 0) master.weight = weight;
    if (description) {
        master.name.Assign(description);
    } else if (master.KeptByPath() && !master.path.IsEmpty() &&
               strcasecmp(master.name.Text(), FileNameOf(master.path.Text())) == 0) {
        master.name.Assign(nullptr);
    }
    // The two low bits say what the pixels are: 0 not RAW, 1 RAW, 2 RAW if the frame is grey, and
    // 3 leaves a dark's mark as it was. A flat loses the mark in every case.
    const int32_t raw = contentMode & 3;
    if (kind == kMasterFlat || raw == 0)
        master.flags &= ~uint32_t(kMasterRaw);
    else if (raw == 1)
        master.flags |= kMasterRaw;
    else if (raw == 2)
        master.flags = master.image.IsGrey() ? master.flags | kMasterRaw | kMasterGrey
                                             : master.flags & ~uint32_t(kMasterRaw);
    // The answers given for the previous frame do not apply to the new one, so its size and its
    // RAW mark are checked afresh.
    master.flags &= ~uint32_t(kMasterByPath | kMasterSizeAccepted | kMasterRawSettled);
    if (kind == kMasterDark) doc.Settings().darkScale = 1.0;
    if (kind <= kMasterFlat) doc.EnableMaster(kind, true);
    MasterChanged(parts, kind);
    doc.MarkModified();
}

// Writes `array` into the master at the place of `section`. If the master does not fit the image
// it is first replaced by a blank frame, so the rest is black in a dark and white in a flat.
// Flags, name and redraw are left to the caller, which uses AdoptMaster.
bool PasteMasterSection(const MasterExchangeParts& parts, int32_t kind, const ImageRect& section,
                        const Arry& array) {
    ImageDocument& doc = parts.doc;
    const Arry* image = doc.GetSourceArray();
    if (!image) return false;
    Arry target;
    // This view of the image serves just to obtain the section's size, steps included; no pixel is
    // written through it. A mismatch therefore returns before the master is touched.
    target.Copy(*image, 4);
    target.SubRangeN(section.x.start, section.x.count, uint32_t(section.x.step), 0);
    target.SubRangeN(section.y.start, section.y.count, uint32_t(section.y.step), 1);
    if (!TwoDimensional(array) || array.DimSize(0) != target.DimSize(0) ||
        array.DimSize(1) != target.DimSize(1)) {
        Error(parts, "Das einzufügende Bild passt nicht zum aktuellen Ausschnitt!",
              "Fehler beim Einfügen");
        return false;
    }
    MasterFrame& master = *doc.Master(kind);
    // The section's coordinates are those of the image, so a master of another size cannot take
    // the pixels. The blank frame has the image's full size.
    if (IsMasterValid(parts, kind, true) < 1) {
        Arry blank;
        MakePixelArray(blank, image->DimSize(0), image->DimSize(1));
        FillBlank(blank, kind);
        master.image.Swap(blank);
        if (kind == kMasterFlat) master.flags &= ~uint32_t(kMasterRaw);
    } else {
        // The frame may be shared with a copy on the clipboard or in a document.
        master.image.MakeUnique();
    }
    const int32_t w = array.DimSize(0), h = array.DimSize(1);
    // Steps are honoured, so the pixels between them keep their old values: with start 100 and
    // step 2, column 3 of the array goes to column 106 of the master.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(master.image, int32_t(section.x.start) + x * section.x.step,
                     int32_t(section.y.start) + y * section.y.step) = *PixelAt(array, x, y);
    return true;
}

bool PasteMaster(const MasterExchangeParts& parts, int32_t kind, bool intoSection) {
    ImageDocument& doc = parts.doc;
    MasterFrame& master = *doc.Master(kind);
    Arry pasted;
    NewStr title;
    try {
        // Without an image there are no section coordinates, and `section` stays null, as it does
        // without an active section; the pasted picture then becomes the whole master.
        const ImageRect* section =
            intoSection && doc.GetSourceArray() ? parts.sections.GetActiveSection() : nullptr;
        if (!ReadClipboardMaster(parts, pasted, title)) return false;
        if (section) {
            if (!PasteMasterSection(parts, kind, *section, pasted)) return false;
        } else {
            master.image.Swap(pasted);
        }
    } catch (const std::bad_alloc&) {
        doc.ShowImageError(nullptr);
        return false;
    }
    master.name.Assign(
        title.IsEmpty()
            ? MasterKindText(kind, MasterNaming::Every, "Master-%s aus Zwischenablage").c_str()
            : title.Text());
    // The pixels no longer come from the old file, so its path must not stay with them.
    master.path.Assign(nullptr);
    // Mode 2 treats a grey picture as a RAW dark and a colour one as decoded. The weight becomes
    // 0, because the clipboard read supplies none.
    AdoptMaster(parts, kind, master.name.Text(), 2, 0);
    VerifyMaster(parts, kind);
    return true;
}

// Returns the document's dark for the background corrections to write to, or null if the user
// declined, no shape is known or memory ran out. A fitting dark that is in use is kept, otherwise
// an empty one takes its place, sized like `array` or else like the image. The pointer refers to
// the document's own frame, so the caller must not free it or keep it across an exchange of the
// dark.
Arry* CreateDark(const MasterExchangeParts& parts, const Arry* array, bool ask) {
    ImageDocument& doc = parts.doc;
    MasterFrame& dark = *doc.Master(kMasterDark);
    ImageSettings& settings = doc.Settings();
    const bool subtracting = (settings.procFlags & kProcDarkSubtraction) != 0;
    const char* caption = "Dark für Bildkorrektur anlegen:";
    if (DarkIsRaw(parts) && subtracting && !dark.IsEmpty()) {
        if (Ask(parts,
                "Das vorhandene Raw-Dark des Bildes muss gelöscht werden.\n\nTrotzdem fortfahren?",
                caption, win::MB_YESNO) != win::IDYES)
            return nullptr;
    } else if (ask && !subtracting && IsMasterValid(parts, kMasterDark, false) > 0) {
        const int answer = Ask(parts,
                               "Soll das vorhandene, inaktive Dark des Bildes gelöscht und ein "
                               "neues angelegt werden?",
                               caption, win::MB_YESNOCANCEL);
        if (answer == win::IDCANCEL) return nullptr;
        if (answer == win::IDNO) {
            // The existing dark is taken as it is.
            if (dark.KeptByPath() && !dark.path.IsEmpty() &&
                strcasecmp(dark.name.Text(), FileNameOf(dark.path.Text())) == 0)
                dark.name.Assign(nullptr);
            dark.flags &= ~uint32_t(kMasterByPath | kMasterSizeAccepted | kMasterRawSettled);
            settings.darkScale = 1.0;
            // Turning the sign stops the scaling by temperature but keeps the number: 20 becomes
            // -20. A value already at or below zero is left as it is.
            if (settings.darkTemp > 0) settings.darkTemp = int16_t(-settings.darkTemp);
            doc.Corrections().darks.FreeDerived();
            doc.EnableMaster(kMasterDark, true);
            if (IsMasterValid(parts, kMasterDark, true) == 0) FitMasterToImage(parts, kMasterDark);
            MasterChanged(parts, kMasterDark);
            doc.MarkModified();
        }
    }
    // The option is read again instead of using `subtracting`, since the answer No above has just
    // switched the dark on. After Yes it is still off, so the old dark is replaced below.
    if (!(settings.procFlags & kProcDarkSubtraction) ||
        IsMasterValid(parts, kMasterDark, false) < 1 || dark.IsEmpty()) {
        const Arry* shape = array ? array : doc.GetSourceArray();
        if (!shape || !TwoDimensional(*shape)) return nullptr;
        try {
            // The blank frame is complete before it is swapped in, so a failed allocation leaves
            // the old pixels in the dark, which is then switched off.
            Arry blank;
            MakePixelArray(blank, shape->DimSize(0), shape->DimSize(1));
            ClearImagePixels(blank);
            dark.image.Swap(blank);
        } catch (const std::bad_alloc&) {
            MemoryFailure(parts, kMasterDark);
            return nullptr;
        }
        dark.name.Assign(nullptr);
        dark.flags &= ~uint32_t(kMasterRaw);
        dark.weight = 0;
    }
    // Done for a kept dark as well as a new one: the caller may change the pixels, so they no
    // longer stand for a file, and the dark applies to the decoded image and not to the reader.
    dark.flags &= ~uint32_t(kMasterByPath);
    settings.rawFlags &= uint16_t(~kRawDarkIsRaw);
    return &dark.image.Records();
}

// The result tells whether the id belongs to this group, not whether the command worked. A failed
// or cancelled copy or paste also returns true, so the caller does not look for another handler.
bool MasterExchangeCommand(const MasterExchangeParts& parts, int32_t id) {
    switch (id) {
    case CM_BV_COPYDARK:
    case CM_BV_COPYFLAT:
        CopyMasterToClipboard(parts, id == CM_BV_COPYFLAT ? kMasterFlat : kMasterDark, 0);
        return true;
    case CM_BV_COPYDARKFULL:
    case CM_BV_COPYFLATFULL:
        CopyMasterToClipboard(parts, id == CM_BV_COPYFLATFULL ? kMasterFlat : kMasterDark,
                              kCopyMasterWhole);
        return true;
    case CM_BV_COPYDARKBITMAP:
    case CM_BV_COPYFLATBITMAP:
        CopyMasterToClipboard(parts, id == CM_BV_COPYFLATBITMAP ? kMasterFlat : kMasterDark,
                              kCopyMasterBitmap);
        return true;
    case CM_BV_COPYSCALEDDARK:
        CopyMasterToClipboard(parts, kMasterDark, kCopyMasterScaled);
        return true;
    case CM_BV_PASTEDARK:
    case CM_BV_PASTEFLAT:
        PasteMaster(parts, id == CM_BV_PASTEFLAT ? kMasterFlat : kMasterDark, false);
        return true;
    case CM_BV_PASTEDARKSECTION:
    case CM_BV_PASTEFLATSECTION:
        PasteMaster(parts, id == CM_BV_PASTEFLATSECTION ? kMasterFlat : kMasterDark, true);
        return true;
    default:
        return false;
    }
}

bool LoadMasterFromDataSet(const MasterExchangeParts& parts, int32_t kind, int32_t index) {
    ImageDocument& doc = parts.doc;
    Velquo* client = parts.client;
    if (!client) return false;
    // A negative index makes the user choose, and a result that is still negative means no data
    // set was chosen, which ends the command without a message.
    const int32_t n =
        index >= 0 ? index
                   : ChooseDataSet(
                         parts.window, LinkPreset(parts.doc),
                         MasterKindText(kind, MasterNaming::FlatDark,
                                        "Welcher Datensatz soll als Master-%s importiert werden?")
                             .c_str());
    if (n < 0) return false;
    const Arry* image = ImageDocument::FindImageArray(client->At(n));
    if (!image) {
        ErrorBox(
            &parts.owner,
            MasterKindText(kind, MasterNaming::FlatDark,
                           "Der ausgewählte Datensatz kann nicht als Master-%s verwendet werden!")
                .c_str());
        return false;
    }
    try {
        Arry copy;
        // The data set keeps its own image: the master gets separate elements, so later changes to
        // one do not reach the other.
        copy.Copy(*image, 0);
        MasterFrame& master = *doc.Master(kind);
        master.image.Swap(copy);
        master.path.Assign(nullptr);
        const std::string name =
            MasterKindText(kind, MasterNaming::FlatDark, "Master-%s aus Datensatz") + " " +
            std::to_string(n);
        // The same sequence as in PasteMaster: pixels first, path cleared, then adoption, and the
        // check last because it may cut, scale or switch off the new master.
        AdoptMaster(parts, kind, name.c_str(), 2, 0);
        VerifyMaster(parts, kind);
        return true;
    } catch (const std::bad_alloc&) {
        doc.ShowImageError(nullptr);
        return false;
    }
}
