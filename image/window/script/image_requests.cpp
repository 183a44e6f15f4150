// The command language's requests to image windows (sub-kind 7 of the client's
// object requests): the router that makes windows and finds the addressed one,
// and the window's executor of each request code.
#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/files/save_choice.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/script/window_script.h"
#include "image/window/file_operations.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"
#include "image/window/bitmap_view_state.h"
#include "image/window/view/compute_image.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/file_errors.h"
#include "datafiles/path_names.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "image/window/files/image_file_open.h"
#include "image/window/files/clipboard_commands.h"
#include "image/window/files/image_texts.h"
#include "image/window/masters/master_exchange.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/masters/document_master.h"
#include "image/window/masters/master_load.h"
#include "image/geometry/region_list.h"
#include "image/window/script/image_requests.h"
#include "image/window/align/star_requests.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/mouse/window_mouse.h"
#include "platform/files/native_path.h"
#include "image/window/window_part.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

// The two arrays of SETGRADATION.
struct GradationArrays {
    // The request is dropped if either pointer is null.
    Arry* x;
    Arry* y;
};

// The block of SETDATA.
struct SetDataBlock {
    // Combines the target, the section, fill and redraw options and the Bayer setting;
    // SetDataRequest takes it apart.
    int32_t flags;
    // Null leaves the description as it is, while an empty string replaces it.
    const char* text;
};

// One colour word of every pixel as numbers (plane 0 red … 3 the fourth word),
// or the grey value for plane 4.
void TakePlane(Arry& image, int32_t plane) {
    // Replaces the image by an array of real numbers of the same size. The result is built
    // separately and swapped in at the end, because source and target use the same element size
    // but read it differently.
    Arry out;
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    const int32_t sizes[2] = {w, h};
    out.ConstructN(kArryDouble, 2, sizes);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // A pixel is four 16-bit words in one 8-byte element. They are copied out bytewise,
            // since reading the element as a number would make no sense here.
            uint16_t words[4];
            std::memcpy(words, image.Array2DElementPtr(x, y), 8);
            const double v = plane < 4 ? double(words[plane])
                                       : 0.299 * words[0] + 0.58699 * words[1] + 0.114 * words[2];
            *static_cast<double*>(out.Array2DElementPtr(x, y)) = v;
        }
    image.Swap(out);
}

// GETINFO quadruple of a section: {x, w, y from the top, h}.
void SectionQuad(const ImageRect* r, int32_t height, double* q) {
    // No section is written as start 0 and size -1, so a script can tell it from a section of size
    // 0.
    if (!r) {
        q[0] = 0;
        q[1] = -1;
        q[2] = 0;
        q[3] = -1;
        return;
    }
    q[0] = double(std::max<int64_t>(r->x.start, 0));
    q[1] = double(int32_t(r->x.count));
    // Rows are stored from the bottom while scripts count from the top. With height 1000, a
    // section starting at row 100 with 200 rows is answered as 700. An unknown height gives 0.
    q[2] = height > 0 ? double(std::max<int64_t>(
                            int64_t{height} - int32_t(r->y.count) - int64_t{r->y.start}, 0))
                      : 0;
    q[3] = double(int32_t(r->y.count));
}

} // namespace

// Fetches the array for GETDATA in two stages: first the source (image, master or list entry), as
// stored or processed, and then, if asked for, one plane of it as numbers. False means that the
// source does not exist or could not be read or computed.
bool WindowScript::GetDataRequest(Arry& target, int32_t flags, int32_t index) {
    const bool cut = !(flags & kGetWhole);
    const uint32_t mode = (cut ? 0u : uint32_t{kCiWholeImage}) |
                          ((flags & kGetUndecoded) ? uint32_t{kCiUndecoded} : 0u);
    // The source: 0 the image, 1 the master dark, 2 the master flat, 3 by the
    // index (-2 flat, -1 dark, 0 the image, n list entry n).
    int32_t source = flags & kGetSourceMask;
    int32_t slot = -1;
    if (source == kGetSourceByIndex) {
        // Positive indices also end up as source 0; slot then tells a list entry from the window's
        // own image.
        source = index == -2 ? 2 : index == -1 ? 1 : 0;
        if (index > 0) {
            slot = index - 1;
            // The unsigned comparison refuses entries behind the end of the list.
            if (uint32_t(slot) >= doc_.List().Count()) return false;
        }
    }
    if (source == 1 || source == 2) {
        const MasterFrame* m = doc_.Master(source == 1 ? kMasterDark : kMasterFlat);
        if (!m || m->IsEmpty()) return false;
        // A RAW dark is refused when the stored form is asked for; the flat has no such condition.
        if (source == 1 && (flags & kGetAsStored) && (m->flags & kMasterRaw)) return false;
        m->image.CopyRecordsTo(target);
        if (cut) window_.SectionOps().CutToActiveSection(target);
    } else if (slot >= 0) {
        if (!ReadListEntryImage(view_, uint32_t(slot), target, false)) return false;
        if (!(flags & kGetAsStored)) {
            window_.DisplayOps().UpdateDisplay();
            // Target is input and output here: the entry's image just read into it is processed in
            // place with the window's settings. Cutting is left to ComputeImage through mode,
            // whereas the branch below has to cut the unprocessed image itself.
            if (!ComputeImage(view_, &target, mode | kCiGivenSource, nullptr)) return false;
        } else if (cut) {
            window_.SectionOps().CutToActiveSection(target);
        }
    } else if (flags & kGetAsStored) {
        if (!doc_.GetImageCopy(target, cut, true)) return false;
    } else {
        window_.DisplayOps().UpdateDisplay();
        if (!ComputeImage(view_, &target, mode, nullptr)) return false;
    }
    // Plane 0 leaves the packed pixels as they are, 1 to 4 pick a word, and higher numbers give
    // the grey value.
    const int32_t plane = (flags >> kGetPlaneShift) & kGetPlaneMask;
    if (plane != 0) {
        TakePlane(target, plane <= 4 ? plane - 1 : 4);
        // Dividing is possible only after TakePlane, when the elements are real numbers: 65280
        // becomes 255.
        if (flags & kGetPlaneScaled) {
            const int32_t n = target.Count();
            auto* p = reinterpret_cast<double*>(target.Data());
            for (int32_t i = 0; i < n; ++i)
                p[i] /= 256.0;
        }
    }
    return true;
}

// Answers GETINFO. The caller's three numbers are selector, object and answer, and the second
// pointer is a text or an array depending on the selector. Selectors about the window are answered
// here; those about an object go to AnswerObjectInfo first and fall back to the image on display.
void WindowScript::GetInfoRequest(ClientRequest& r) {
    auto* triple = r.PtrC<double>();
    auto* text = r.PtrB<NewStr>();
    r.Value = 1;
    if (!triple) return;
    const int32_t s = int32_t(triple[0]);
    const int32_t i = int32_t(triple[1]);
    int32_t w = 0, h = 0;
    // Without a shown image w and h stay 0, and the size answers below rely on that.
    const bool image = window_.DisplayOps().ShownSize(w, h);
    if (s >= 16 && s <= 31) {
        // Where a colour sits in the Bayer cell, as the active section starts it
        // (unless bit 3 of the selector asks for the whole image).
        const int32_t k = s - 16;
        int32_t p = int32_t((doc_.Settings().format & kFormatMatrixMask) >> kFormatMatrixShift);
        if (const ImageRect* a = (k & 8) ? nullptr : window_.SectionOps().GetActiveSection())
            p = ShiftBayerPhase(p, int32_t(a->x.start), int32_t(a->y.start));
        // Bits 0 and 1 of k pick the cell position, bit 2 asks for the row instead of the column.
        // The phase's bit 0 swaps columns and its bit 1 swaps rows. Selector 17 at phase 1 gives
        // column (1 + 1) & 1 = 0, selector 21 gives row 1.
        static constexpr int32_t kX[4] = {0, 1, 1, 0}, kY[4] = {1, 1, 0, 0};
        triple[2] = (k & 4) ? (kY[k & 3] + ((p >> 1) & 1)) & 1 : (kX[k & 3] + (p & 1)) & 1;
        return;
    }
    switch (s) {
    case 1:
    case 2:
        // Selector 1 replaces an empty description by the default one; selector 2 hands out the
        // stored text as it is.
        if (text)
            text->Assign(doc_.Description().IsEmpty() && s == 1 ? doc_.DefaultDescription().c_str()
                                                                : doc_.Description().Text());
        return;
    case 10: {
        auto* out = r.PtrB<Arry>();
        if (!out) return;
        const int32_t regions = RegionList::Count(window_.SectionOps().Regions());
        // Layout: 0 the region count, 1 the active section, 2 and 3 the image size, 4 to 7 the
        // active section's limits, 8 to 19 the three sections, 20 to 23 the marked rectangle, and
        // from 24 on four numbers per region. Scripts read by position, so new values cannot be
        // put in between.
        out->Construct1D(kArryDouble, 24 + 4 * regions);
        double* v = reinterpret_cast<double*>(out->Data());
        // Cleared first because some places are written only when there is a section or an image.
        std::fill(v, v + 24 + 4 * regions, 0.0);
        v[0] = regions;
        if (regions > 0) {
            // The edit table's rows are x, top, width, height; the quadruples x, w, y, h.
            Arry table;
            window_.SectionOps().RegionEditTable(table);
            for (int32_t k = 0; k < regions; ++k) {
                const auto at = [&](int32_t row) {
                    return *static_cast<const double*>(table.Array2DElementPtr(row, k));
                };
                double* q = v + 24 + 4 * k;
                q[0] = at(0);
                q[1] = at(2);
                q[2] = at(1);
                q[3] = at(3);
            }
        }
        v[1] = window_.SectionOps().ActiveSectionIndex() + 1;
        v[2] = image ? w : 0;
        v[3] = image ? h : 0;
        if (const ImageRect* a = window_.SectionOps().GetActiveSection())
            SectionQuad(a, h, v + 4);
        else if (image) {
            // Without an active section the image's full size is given here, unlike the quadruples
            // below, which use -1.
            v[4] = 0;
            v[5] = w;
            v[6] = 0;
            v[7] = h;
        }
        for (int32_t k = 0; k < 3; ++k) {
            ImageRect* sec = window_.SectionOps().GetSection(k);
            // A section covering the whole image counts as not set and is written with size -1.
            SectionQuad(sec && !sec->IsWhole() ? sec : nullptr, h, v + 8 + 4 * k);
        }
        SectionQuad(window_.SectionOps().MarkedRect().IsWhole()
                        ? nullptr
                        : &window_.SectionOps().MarkedRect(),
                    h, v + 20);
        return;
    }
    case 13:
        // The matrix code seen from the other edge. Counting rows from the opposite side changes
        // their parity if the height is even, and adding 2 flips the code's row bit: code 1
        // becomes 3 at height 1000 and stays 1 at height 1001. Selector 15 gives the unconverted
        // code.
        triple[2] = ((((doc_.Settings().format & kFormatMatrixMask) >> kFormatMatrixShift) +
                      ((h & 1) ? 0 : 2)) %
                     4);
        return;
    case 14:
        if (text) {
            static const char* const kNames[4] = {"GB/RG", "BG/GR", "RG/GB", "GR/BG"};
            const uint32_t code =
                (doc_.Settings().format & kFormatMatrixMask) >> kFormatMatrixShift;
            text->Assign(kNames[(code + ((h & 1) ? 0 : 2)) % 4]);
        }
        return;
    case 15:
        triple[2] = (doc_.Settings().format & kFormatMatrixMask) >> kFormatMatrixShift;
        return;
    case 32:
        triple[2] = doc_.IsImageListActive() ? 1 : 0;
        return;
    case 33:
        // Counted from 1, with 0 for a list without a master.
        triple[2] = doc_.List().HasMaster() ? doc_.List().master + 1 : 0;
        return;
    case 34:
        triple[2] = doc_.List().Count();
        return;
    case 35:
        triple[2] = doc_.List().CountMarked(false);
        return;
    case 39: {
        const int32_t slot = doc_.List().FindByNumber(i);
        // A number not found is answered as 4294967295, the unsigned 32-bit form of -1.
        triple[2] = slot >= 0 ? double(slot) : 4294967295.0;
        return;
    }
    default:
        break;
    }
    // These selectors take an object number.
    if (s == 0 || (s >= 40 && s <= 60)) {
        // The data object is the array of selector 48, else the text.
        const ObjectInfoSource objects{doc_.List(),
                                       doc_.Settings(),
                                       doc_.FormatWord(),
                                       doc_.Master(kMasterDark),
                                       doc_.Master(kMasterFlat),
                                       [this] { return doc_.DefaultDescription(); }};
        // The same request pointer is handed on either as text or as array, with null for the
        // other, so that the callee cannot write a text into an array.
        if (AnswerObjectInfo(objects, s, i, triple[2], s == 48 ? nullptr : text,
                             s == 48 ? r.PtrB<Arry>() : nullptr))
            return;
        // Reached for object 0 when the list has no master. The image on display has no list
        // entry, so neutral values stand in: 0 for frame, deviation, shifts and angle, and 1 for
        // scaling.
        triple[2] = -1;
        switch (s) {
        case 0:
            if (text) {
                const VelquoData* set = doc_.LinkedSet();
                // A linked data set lends its name; otherwise the default description is used.
                text->Assign(set ? set->Name() : doc_.DefaultDescription().c_str());
            }
            return;
        case 40:
            if (text) {
                const VelquoData* set = doc_.LinkedSet();
                text->Assign(set ? set->Source().c_str() : "");
            }
            return;
        case 41:
        case 43:
        case 44:
        case 45:
        case 46:
            triple[2] = 0;
            return;
        case 42:
        case 47:
        case 48:
        case 49:
        case 53:
            triple[2] = 1;
            return;
        case 50:
            triple[2] = doc_.FormatWord();
            return;
        case 51:
            triple[2] = image ? w : 0;
            return;
        case 52:
            triple[2] = image ? h : 0;
            return;
        case 54:
            triple[2] = 0;
            return;
        default:
            return;
        }
    }
    // Selectors handled nowhere above are answered with 0, not with -1.
    triple[2] = 0;
}

namespace {

// F1 in the choice among a file's image processings.
constexpr int32_t kDimRecordChoiceHelp = 7645;

// OPEN: record `record` (1-based; another number lets the user choose) of a
// *.dim file, after the question whether the present work is saved first.
bool OpenDimOnRequest(ImageWindow& view, const char* name, int32_t record) {
    // An empty name is refused before the user is asked about saving.
    if (!name || !*name) return false;
    if (!view.FileOps().QuerySave(
            "Bildbearbeitungsdatei öffnen: Aktuelle Bildbearbeitung speichern?"))
        return false;
    FileDialogData& files = view.DimFiles();
    files.SetOverrideName(nullptr);
    files.SetName(name, 0);
    const std::string path = files.GetName();
    xdfile file;
    // From here error carries the outcome: the later steps run only while it is null, and the
    // closing DimFileDone gets it in either case.
    const char* error = file.OpenFile(path.c_str(), false);
    const int32_t count = error ? 0 : file.CountEntries(kXdfImageProcessing);
    if (!error && count == 0) error = "Die Datei enthält keine Bildbearbeitungsobjekte!";
    int32_t chosen = record;
    // Record 0, for instance, opens the only record of a file without a question; with several
    // records the dialog starts at the last one.
    if (!error && (record < 1 || record > count)) {
        // A record the file does not have: the user picks one (the last preset).
        chosen = count;
        if (count > 1) {
            IntInputDialog ask(&view.AsWindow(), "Bildbearbeitungs-Auswahl",
                               "Welche Bildbearbeitung soll geladen werden?", &chosen, 1, count,
                               kDimRecordChoiceHelp);
            if (ask.RunModal() != win::IDOK) {
                // This early way out skips the common end, so the file has to be closed here.
                file.Close(false);
                return false;
            }
        }
    }
    // Records count from 1 for the user and from 0 for ReadDim.
    if (!error) error = view.FileOps().ReadDim(file, chosen - 1, 0);
    file.Close(false);
    // As a *.dim opened by hand, but no person answers questions about the
    // master frame's reading.
    if (!error) FinishDocumentRead(view, path, false);
    return view.FileOps().DimFileDone(error);
}

// SAVE's and SAVEAS's value: the option in the low byte, the description flag
// in the next.
enum : int64_t {
    kSaveDimByte = 0xFF,  // the option and the description flag take a byte each
    kSaveDimOnlyMark = 3, // the option that only marks the work as saved
    kSaveDimDescriptionShift = 8,
};

bool SaveDimOnRequest(ImageWindow& view, const char* name, int64_t value, bool newName) {
    // The low byte is compared on its own, so the description flag next to it does not disturb:
    // 0x103 still only clears the modified mark and saves nothing.
    if ((value & kSaveDimByte) == kSaveDimOnlyMark) {
        if (view.Frame()) view.Frame()->ModifiedState(0);
        return true;
    }
    if (newName && name && *name) {
        // A name in a folder that does not exist is refused: the save dialog
        // would offer the working folder instead, and the work would be saved
        // elsewhere than asked while the answer said it was saved.
        NewStr folder;
        SplitDirectory(name, folder, true);
        // A bare file name yields no folder and passes this check.
        if (folder.Text() && *folder.Text() && !win::StatFile(folder.Text()).isDirectory) {
            // The refused name is set just for the message and taken back afterwards, so the
            // window keeps its present file name.
            view.DimFiles().SetOverrideName(name);
            view.DimFiles().ShowError(FileErrorText(kFileNotFound));
            view.DimFiles().SetOverrideName(nullptr);
            return false;
        }
        view.DimFiles().SetName(name, 0);
    }
    // The flag in the next byte asks for the description along with the name.
    return view.FileOps().SaveDim(newName,
                                  ((value >> kSaveDimDescriptionShift) & kSaveDimByte) != 0);
}

} // namespace

// Runs one request on this window. The request block is also the answer: Value brings the code and
// takes the result, so the code is read first and both result fields are zeroed. A case that
// returns early has thereby answered 0. Leaving the switch without a return means that memory ran
// out.
void WindowScript::ExecuteRequest(ClientRequest& r) {
    const int32_t code = r.Value;
    r.Value = 0;
    r.ArgA = 0;
    try {
        switch (code) {
        case kWinReqSetDirty:
            // The former state is read before it is changed, since the frame's new state would
            // otherwise be the answer.
            r.Value = doc_.IsModified() ? 1 : 0;
            if (window_.Frame()) window_.Frame()->ModifiedState(r.ArgB != 0 ? 1 : 0);
            return;
        case kWinReqGetComment:
            if (auto* text = r.PtrB<NewStr>()) text->Assign(doc_.Description().Text());
            return;
        case kWinReqSetComment:
            doc_.Description().Assign(r.PtrB<const char>());
            doc_.MarkModified();
            window_.UpdateTitle();
            return;
        case kWinReqInfo:
            window_.Script().GetInfoRequest(r);
            return;
        case kWinReqOpen:
            r.Value = OpenDimOnRequest(view_, r.PtrB<const char>(), r.IntC()) ? 1 : 0;
            return;
        case kWinReqSave:
        case kWinReqSaveAs:
            r.Value = SaveDimOnRequest(view_, r.PtrB<const char>(), r.ArgC, code == kWinReqSaveAs)
                          ? 1
                          : 0;
            return;
        case kWinReqOpenImage: {
            const auto* pair = r.PtrC<const int32_t>();
            // Frames count from 1 in the script and from 0 here. Without the number pair the first
            // frame is opened with mode 0.
            const int32_t frame = pair ? pair[0] - 1 : 0;
            r.Value = OpenImageFileRequest(r.PtrB<const char>(), frame, pair ? pair[1] : 0) ? 1 : 0;
            return;
        }
        case kWinReqSaveImage:
            r.Value = SaveImageOnRequest(view_, r.PtrB<const char>(), r.PtrC<const int32_t>());
            return;
        case kWinReqIsDirty:
            r.Value = doc_.IsModified() ? 1 : 0;
            return;
        case kWinReqCopy:
            r.Value = window_.Script().CopyRequest(r.ArgC);
            return;
        case kWinReqPaste:
            r.Value = window_.FileOps().PasteAll(false) ? 1 : 0;
            return;
        case kWinReqSetView: {
            const auto* v = r.PtrB<const int32_t>();
            if (!v) return;
            // The view settings below apply only if the data set could be linked; otherwise the
            // answer stays 0 and zoom and fit are left alone.
            if (!window_.LinkDataSet(v[0] - 1, v[1], v[2])) return;
            r.Value = 1;
            // Other values of v[3] leave the present fitting unchanged.
            if (v[3] >= 0 && v[3] <= 2) {
                // 0 the frame fitted to the image, 1 the picture zoomed to the
                // window, 2 neither.
                const uint16_t fit = v[3] == 0 ? kViewFitFrame : v[3] == 1 ? kViewZoomToWindow : 0;
                window_.DisplayOps().SetViewFlags(fit, false);
                window_.DisplayOps().FitWindow(1);
                doc_.MarkModified();
                window_.UpdateTitle();
            }
            // The zoom travels as an unsigned fixed-point factor (1/65536).
            const uint32_t z = uint32_t(v[4]);
            // Zoom 0 means no change. The shift turns 1/65536 steps into the window's 1/256 steps:
            // 65536 becomes 256, which is 1:1, and 98304 becomes 384, which is 1.5. The limits
            // correspond to 1/128 and 128.
            if (z != 0)
                window_.DisplayOps().SetZoom(uint16_t(std::clamp<uint32_t>(z >> 8, 2, 32768)));
            return;
        }
        case kWinReqGetFileName:
            r.Value = window_.OwnFile() ? 1 : 0;
            // Hands over the name pointer itself, not a copy of the text.
            r.ArgA = reinterpret_cast<intptr_t>(window_.DimFiles().GetName());
            return;
        case kWinReqSetFileName:
            window_.DimFiles().SetName(r.PtrB<const char>() ? r.PtrB<const char>() : "", 0);
            r.Value = 1;
            return;
        case kWinReqSetDataLink: {
            const int32_t value = r.IntC();
            // A negative value is the complement of a data set's index: -1 means 0 and -2 means 1.
            // Other values come with a data set object whose array is taken instead.
            if (value < 0) {
                r.Value = window_.LinkDataSet(~value, -1, -1) ? 1 : 0;
                return;
            }
            const auto* set = r.PtrB<const VelquoData>();
            if (!set || set->Z.NumDims() != 2) return;
            Arry copy;
            // The window gets its own copy, so the script's data set keeps its array.
            copy.Copy(set->Z, 0);
            doc_.TakeLocalImage(copy);
            return;
        }
        case kWinReqSetData:
            r.Value = window_.Script().SetDataRequest(r.PtrB<void>(), r.PtrC<const SetDataBlock>())
                          ? 1
                          : 0;
            return;
        case kWinReqGetData: {
            auto* target = r.PtrB<Arry>();
            const auto* pair = r.PtrC<const int32_t>();
            r.Value =
                target && GetDataRequest(*target, pair ? pair[0] : 0, pair ? pair[1] : 0) ? 1 : 0;
            return;
        }
        case kWinReqDim: {
            const auto* d = r.PtrB<const double>();
            if (!d) return;
            // The new image becomes the window's own: the list is switched off and the loaded
            // image dropped before the local one is made in the requested size.
            doc_.List().active = false;
            doc_.TakeLoadedImage(Arry());
            MakePixelArray(doc_.LocalImage(), int32_t(d[0]), int32_t(d[1]));
            // Bit 0 of the fourth number skips the filling, and bit 1 below suppresses the redraw.
            // The fill value is stored as the 8 bytes of the number, not split into colour words.
            if (!(int32_t(d[3]) & 1)) {
                const int32_t n = doc_.LocalImage().Count();
                auto* p = reinterpret_cast<double*>(doc_.LocalImage().Data());
                std::fill(p, p + n, d[2]);
            }
            doc_.UseLocalImage(false, true);
            if (int32_t(d[3]) & 2) window_.SetRedrawLevel(0);
            return;
        }
        case kWinReqGradation: {
            const auto* g = r.PtrB<const GradationArrays>();
            if (!g || !g->x || !g->y) return;
            // True ends the request with the answer 1 and without a redraw; the modified mark and
            // the redraw belong to the false result.
            if (SetGradationCurve(doc_.Settings(), *g->x, *g->y, r.IntC() != 0)) {
                r.Value = 1;
                return;
            }
            doc_.MarkModified();
            window_.Redraw(false);
            return;
        }
        case kWinReqAxis:
            window_.Script().SetRangeRequest(r.PtrB<const int32_t>(), r.PtrC<const double>());
            return;
        default:
            return;
        }
    } catch (const std::bad_alloc&) {
    } catch (const ArryError& e) {
        // Only lack of memory is reported here; other array errors go on to the caller.
        if (e.Code() != ArryError::kOutOfMemory) throw;
    }
    // Reached only through the two handlers above, because the switch's cases return by
    // themselves.
    doc_.ShowImageError(nullptr);
}

void WindowScript::CmRunScript(win::UINT id) {
    if (window_.Client()) RunScriptMenuEntry(*window_.Client(), id);
}

// Options up to 100 are copy codes and larger ones are window ids, so the codes must stay below
// the range of ids.
int32_t WindowScript::CopyRequest(intptr_t option) {
    if (option > 100) {
        // Another image window: the routing put its id here.
        if (!window_.Client()) return 0;
        // The cast gives null for an id that is unknown or belongs to another kind of window, and
        // the request then fails with 0.
        auto* frame =
            dynamic_cast<BitmapFrame*>(window_.Client()->Windows().FindChildById(int32_t(option)));
        if (!frame || !frame->View()) return 0;
        return window_.FileOps().CopyDocument(*frame->View()) ? 1 : 0;
    }
    switch (option) {
    case 0:
        return window_.FileOps().CopyDisplayBitmap() ? 1 : 0;
    case 32:
        return window_.FileOps().CopyAll() ? 1 : 0;
    default:
        return CopyByRequestCode(view_, int32_t(option)) ? 1 : 0;
    }
}

// Opens a file for a script. Bit 0 of mode adds it to the list, bit 1 keeps a single image as the
// window's own. Unless it is merely added, the list is replaced by this file, and the previous
// images are set aside until the new one has been read.
bool WindowScript::OpenImageFileRequest(const char* path, int32_t frame, int32_t mode) {
    if (!path || !*path) return false;
    // Wildcards cannot name one file, so they go to a search instead of being entered in the list.
    if (std::strpbrk(path, "*?")) {
        // A pattern: the selection of further images, or the loader's own search.
        if (!(mode & 1)) return window_.FileOps().OpenImage(path, frame);
        window_.ImageFiles().SetName(path, 0);
        window_.FileOps().CmAddImages();
        return true;
    }
    // With an empty list there is nothing to add to, and the file is opened as the list's first
    // image instead.
    if ((mode & 1) && doc_.List().Count() > 0) {
        // Only added to the list.
        doc_.List().AddFromBuffer(path, 1);
        doc_.MarkModified();
        window_.UpdateTitle();
        return true;
    }
    // The question is asked only if several entries would be lost; one entry is replaced without
    // it.
    if (doc_.List().Count() > 1 &&
        !window_.FileOps().QuerySave("Soll die aktuelle Bildbearbeitung vor dem Überschreiben "
                                     "der Bilderliste gespeichert werden?"))
        return false;
    // The list becomes this file; its image is shown as the master entry's.
    ImageSetAside aside(doc_);
    // The old list has to be set aside before this, since the failure branch gives it back.
    doc_.List().Clear();
    doc_.List().AddFromBuffer(path, 1);
    ImageListEntry* entry = doc_.List().Entry(0);
    // The entry is looked up before reading, as its frame and size are filled in afterwards.
    if (!entry || !OpenImageFileIntoView(view_, path, frame)) {
        aside.GiveBack();
        // After a failure the previous images are back, but the list is left inactive and the
        // display is told of the change.
        doc_.List().active = false;
        doc_.ImageChanged();
        return false;
    }
    // For frame 0 the entry keeps the frame it was added with.
    if (frame > 0) entry->frame = uint32_t(frame);
    doc_.List().master = 0;
    // With the size stored in the entry, later size requests need not read the file's header.
    StoreLoadedImageSize(*entry, view_);
    doc_.SetImageSource(kSourceList);
    doc_.List().active = true;
    if ((mode & 2) && doc_.List().Count() == 1) {
        // A single image kept as the window's own.
        doc_.List().active = false;
        // The pixels are copied, so the loaded image stays as it was read while the window works
        // on its own one.
        doc_.LocalImage().Copy(doc_.LoadedImage(), 0);
        doc_.UseLocalImage(true, true);
    }
    doc_.ImageChanged();
    doc_.MarkModified();
    return true;
}

// Puts a script's data into the window. The target bits choose the image (0), the master dark (1)
// or the master flat (2). For the image there are four ways: fill with one number, remove it,
// write into the active section, or replace it completely. The Bayer setting is applied after each
// of them.
bool WindowScript::SetDataRequest(void* source, const void* blockPtr) {
    const auto* block = static_cast<const SetDataBlock*>(blockPtr);
    const int32_t f = block ? block->flags : 0;
    // Does nothing but redraw, and answers false although nothing failed.
    if (f & kSetRedrawOnly) {
        window_.Redraw(false);
        return false;
    }
    if ((f & kSetTargetMask) == 1 || (f & kSetTargetMask) == 2)
        return SetMasterRequest(source, f, block ? block->text : nullptr);
    // Target values other than 0, 1 and 2 are refused.
    if ((f & kSetTargetMask) != 0) return false;
    if (block && block->text) {
        doc_.Description().Assign(block->text);
        window_.UpdateTitle();
    }
    // Stays null when no section is asked for, no image exists or no section is active; the data
    // then concern the whole image.
    const ImageRect* section = (f & kSetSection) && doc_.GetSourceArray()
                                   ? window_.SectionOps().GetActiveSection()
                                   : nullptr;
    // The local image, made from the loaded one when needed (keeping the section).
    const auto ensureLocal = [this] {
        if (doc_.LocalImage().NumDims() == 2) return true;
        if (doc_.LoadedImage().NumDims() != 2) return false;
        // The active section is remembered across UseLocalImage and set again, because the caller
        // is about to write into it.
        ImageRect* kept = window_.SectionOps().Active();
        doc_.LocalImage().Copy(doc_.LoadedImage(), 0);
        doc_.UseLocalImage(true, true);
        window_.SectionOps().SetActive(kept);
        return true;
    };
    if (f & kSetFill) {
        // One number fills the local image or its section.
        if (!ensureLocal()) return false;
        const double value = source ? *static_cast<const double*>(source) : 0.0;
        // The array may share its data with another one; without this the fill would change that
        // one too.
        doc_.LocalImage().MakeUnique();
        const int32_t w = doc_.LocalImage().DimSize(0), h = doc_.LocalImage().DimSize(1);
        const ImageRect whole{};
        const ImageRect& r = section ? *section : whole;
        // Runs in 64 bits, since start plus a very large count would overflow 32 bits. The end of
        // the image stops the loop even if the section reaches beyond it.
        for (int64_t y = r.y.start; y < h && y - r.y.start < int64_t(r.y.count); y += r.y.step)
            for (int64_t x = r.x.start; x < w && x - r.x.start < int64_t(r.x.count); x += r.x.step)
                std::memcpy(doc_.LocalImage().Array2DElementPtr(int32_t(x), int32_t(y)), &value,
                            sizeof value);
        window_.Redraw(true);
        doc_.MarkModified();
    } else if (!source) {
        // No data means removing the image, unless the flag asks to keep it. In that case the call
        // can still change the description and the Bayer setting.
        if (!(f & kSetKeepWithout)) {
            doc_.List().active = false;
            doc_.LocalImage().Reset();
            doc_.TakeLoadedImage(Arry());
            doc_.ImageChanged();
        }
    } else if (section && static_cast<const Arry*>(source)->NumDims() == 2 &&
               static_cast<const Arry*>(source)->ElemSize() == 8 && ensureLocal()) {
        // Into the section: the part of the array that overlaps it, no question.
        const Arry& from = *static_cast<const Arry*>(source);
        // The local image is written element by element below, so it must not share its data.
        doc_.LocalImage().MakeUnique();
        const int32_t w = doc_.LocalImage().DimSize(0), h = doc_.LocalImage().DimSize(1);
        for (int32_t j = 0; j < from.DimSize(1); ++j) {
            const int64_t y = section->y.start + int64_t(j) * section->y.step;
            // An array larger than the section is cut off here, and a smaller one leaves the rest
            // of the section unchanged.
            if (uint32_t(j) >= section->y.count || y >= h) break;
            for (int32_t i = 0; i < from.DimSize(0); ++i) {
                const int64_t x = section->x.start + int64_t(i) * section->x.step;
                if (uint32_t(i) >= section->x.count || x >= w) break;
                std::memcpy(doc_.LocalImage().Array2DElementPtr(int32_t(x), int32_t(y)),
                            const_cast<Arry&>(from).Array2DElementPtr(i, j), 8);
            }
        }
        window_.Redraw(true);
        doc_.MarkModified();
    } else {
        Arry copy;
        copy.Copy(*static_cast<const Arry*>(source), 0);
        // Checked on the copy, before the window's image is touched, so an array of another shape
        // leaves the image in place.
        if (copy.NumDims() != 2) return false;
        doc_.LocalImage().Swap(copy);
        doc_.UseLocalImage((f & kSetKeepMasters) != 0, false);
    }
    // Two separate values switch Bayer off and on; with neither the format stays. Switching on
    // also takes the matrix code from the same flag word, after the old code's bits were cleared
    // so that the two do not mix.
    if ((f & kSetBayerMask) == kSetNoBayer) doc_.Settings().format &= uint16_t(~kFormatBayer);
    if ((f & kSetBayerMask) == kSetBayer)
        doc_.Settings().format = uint16_t((doc_.Settings().format & ~kFormatMatrixMask) |
                                          kFormatBayer | (f & kFormatMatrixMask));
    if (f & kSetNoRedraw) window_.SetRedrawLevel(0);
    return true;
}

// Sets, pastes into or removes a master. The array is stored first, then the old path is dropped,
// and only then is the master adopted and verified, since both calls work on what the slot holds.
bool WindowScript::SetMasterRequest(void* source, int32_t f, const char* text) {
    const int32_t kind = (f & kSetTargetMask) == 1 ? kMasterDark : kMasterFlat;
    if (f & kSetFill) return false; // a master takes no single number
    const auto* array = static_cast<const Arry*>(source);
    if (!array) {
        // No array removes the master, unless the flag asks to keep it.
        if (!(f & kSetKeepWithout)) RemoveMaster(view_, kind);
    } else {
        const ImageRect* section = (f & kSetSection) && doc_.GetSourceArray()
                                       ? window_.SectionOps().GetActiveSection()
                                       : nullptr;
        if (section) {
            // Within a section the master's other pixels stay; without one the whole image is
            // exchanged below.
            if (!PasteMasterSection(view_, kind, *section, *array)) return false;
        } else {
            if (array->NumDims() != 2) return false;
            Arry copy;
            copy.Copy(*array, 0);
            // Swapping in a copy leaves the script its own array.
            doc_.Master(kind)->image.Swap(copy);
        }
        // The pixels now come from the script, so the path of the former file no longer describes
        // them.
        doc_.Master(kind)->path.Assign(nullptr);
        AdoptMaster(view_, kind, text, 2, 0);
        VerifyMaster(view_, kind);
    }
    if (text) {
        doc_.Description().Assign(text);
        window_.UpdateTitle();
    }
    if (f & kSetNoRedraw) window_.SetRedrawLevel(0);
    return true;
}

// Sets sections, the marked rectangle or the region list. The block holds the target k (-2 the
// region list, other negatives no section, 0 the marked rectangle, 1 to 3 a section), the bits of
// the values given, and the mode: 0 change, 1 change and activate, 2 choose a mouse tool, -1
// clear. For the region list, values is an array object instead of numbers.
void WindowScript::SetRangeRequest(const int32_t* block, const double* values) {
    if (!block) return;
    const int32_t k = block[1], given = block[2], mode = block[3];
    if (k == -2) {
        if (mode == 2) {
            window_.SectionOps().CmDeleteRegionList();
        } else if (!window_.SectionOps().SetRegionList(reinterpret_cast<const Arry*>(values),
                                                       mode == 1) &&
                   mode == 0) {
            // In mode 0 the old list was to be replaced, so an array that is not accepted leaves
            // an empty list. When appending, the old list stays.
            window_.SectionOps().CmDeleteRegionList();
        }
        doc_.MarkModified();
        return;
    }
    if (k < 0) {
        // Nothing is redrawn or marked if no section was active anyway.
        if (window_.SectionOps().Active()) {
            window_.SectionOps().SetActive(nullptr);
            window_.Redraw(true);
            doc_.MarkModified();
        }
        return;
    }
    if (mode == 2) {
        window_.Mouse().SetMouseTool(k == 0 ? 200 : k >= 1 && k <= 3 ? k - 1 : -1);
        return;
    }
    // Targets above 3 have no record; the pointer stays null and is checked before use.
    ImageRect* record = k == 0 ? &window_.SectionOps().MarkedRect()
                               : (k <= 3 ? window_.SectionOps().GetSection(k - 1) : nullptr);
    if (mode == -1) {
        if (k >= 1 && k <= 3) window_.SectionOps().ClearSection(k - 1);
        doc_.MarkModified();
        return;
    }
    bool changed = false;
    int32_t w = 0, h = 0;
    // The limits are checked against the image, so without a shown one no value is taken over.
    if (record && values && window_.DisplayOps().ShownSize(w, h)) {
        const auto axis = [&](AxisRange& range, double start, double count, bool startGiven,
                              bool countGiven, int32_t extent, bool fromTop) {
            // A script's value that is no plain number, or beyond any picture, is
            // left out rather than converted.
            startGiven = startGiven && std::isfinite(start) && std::fabs(start) < 1e9;
            if (!(std::isfinite(count) && std::fabs(count) < 1e9)) {
                count = 0;
                countGiven = false;
            }
            int64_t s = int64_t(range.start);
            if (startGiven) {
                // For rows the start counts from the top and is turned round: at height 1000,
                // start 700 with 200 rows becomes -700 + 1000 - 200 = 100, the reverse of
                // SectionQuad. For columns a negative start counts from the right edge: -10 with
                // 50 columns at width 1000 becomes 940.
                s = fromTop ? -int64_t(start) : int64_t(start);
                if (s < 0 || (fromTop && s == 0)) s += extent - int64_t(count);
                // A start outside the image is ignored and the old one stays.
                if (s >= 0 && s < extent) {
                    range.start = uint32_t(s);
                    changed = true;
                }
            }
            if (countGiven && count > 0) {
                // Uses the start just set, so the order matters: start 900 and count 300 in an
                // extent of 1000 leave 100.
                range.count = uint32_t(std::min<int64_t>(int64_t(count), extent - range.start));
                changed = true;
            }
        };
        // Bits 1 and 2 of given announce x start and width, bits 3 and 4 the top and height.
        // Missing values keep the record's old ones.
        axis(record->x, values[0], values[1], given & 2, given & 4, w, false);
        axis(record->y, values[2], values[3], given & 8, given & 16, h, true);
    }
    if (k >= 1 && mode == 0) {
        // An inactive section does not affect the picture, so only the active one needs a redraw
        // here.
        if (record == window_.SectionOps().Active()) window_.Redraw(true);
        doc_.MarkModified();
    } else if (k >= 1 && mode == 1 && record) {
        if (window_.SectionOps().Active() != record) {
            window_.SectionOps().SetActive(record);
            changed = true;
        }
    }
    if (changed) {
        window_.Redraw(true);
        doc_.MarkModified();
    }
}

namespace {

// The image window a request names, null for another id or window.
ImageWindow* NamedImageWindow(Velquo& client, int32_t id) {
    // Tests the number range first, then the window's type, so ids of other windows end as null.
    if (id < kImageWindowFirstId || id > kImageWindowLastId) return nullptr;
    auto* frame = dynamic_cast<BitmapFrame*>(client.Windows().FindChildById(id));
    return frame ? frame->View() : nullptr;
}

} // namespace

// Entry point for the client's requests to image windows. It tries the star requests, then the
// making of windows, and passes the rest to the addressed window. The return value says that the
// request was dealt with; success or failure stands in the request's Value.
intptr_t RouteImageRequest(Velquo& client, ClientRequest& r) {
    try {
        // Star requests come first: MATCHSTARS on two tables names no window.
        if (AnswerStarRequest(NamedImageWindow(client, r.IntA()), r)) return shell::kRequestDone;
        if (r.Value == kWinReqCreate) {
            const int32_t kind = r.IntC();
            // The kind was read before this; 0 now stands for failure until a window exists.
            r.Value = 0;
            if (kind == 1) {
                // Only computes the id that belongs to a window index and makes no window.
                r.Value = kImageWindowFirstId + r.IntB();
            } else if (kind == 2 || kind == 3 || kind == 4) {
                BitmapFrame* frame =
                    NewBitmapFrame(client, kind == 3 ? r.IntB() : -1, nullptr, false, nullptr);
                if (frame) {
                    // The new id is the answer in the three making kinds; kind 4 also hands the
                    // new window its first image.
                    r.Value = frame->WindowId();
                    if (kind == 4 && r.PtrB<const Arry>() && frame->View())
                        frame->View()->RequestSetImage(*r.PtrB<const Arry>());
                }
            }
            return shell::kRequestDone;
        }
        DMDIChild* child = client.Windows().FindChildById(r.IntA());
        auto* frame = dynamic_cast<BitmapFrame*>(child);
        if (!frame || !frame->View() || frame->WindowId() < kImageWindowFirstId ||
            frame->WindowId() > kImageWindowLastId) {
            // An unknown window is answered with zeros instead of leaving the request code in
            // Value.
            r.Value = 0;
            r.ArgA = 0;
            return shell::kRequestDone;
        }
        frame->View()->Script().ExecuteRequest(r);
    } catch (const std::bad_alloc&) {
        // Catches lack of memory while star requests are answered or windows are made;
        // ExecuteRequest reports its own.
        ErrorBoxTitled(&client, "Nicht ausreichend Speicher verfügbar!",
                       "Fehler bei der Erzeugung eines Datensatzes:");
        r.Value = 0;
        r.ArgA = 0;
    }
    return shell::kRequestDone;
}
