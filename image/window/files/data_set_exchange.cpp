// The masters exchanged with the client's data sets, the Bayer and master
// variants of the image export, and the alignment data corrected after a change
// of the frames' size; the image or a master exported into a data set.
#include "image/window/files/data_set_exchange.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/settings/image_settings.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/image_list_edit.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/files/window_files.h"
#include "image/window/view/image_commands.h"
#include "image/window/view/compute_image.h"
#include "image/window/master_operations.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/files/window_file_commands.h"
#include "platform/qt/response_table.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"
#include "image/window/window_part.h"
#include "image/window/image_window_codes.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// The two-dimension test matches the one ExportImageToDataSet makes before it copies a master, so
// a command enabled through this is not turned down there for the same reason. Change both
// together.
bool MasterPresent(ImageDocument& doc, int32_t kind) {
    const MasterFrame* master = doc.Master(kind);
    return master && !master->IsEmpty() && master->image.NumDims() == 2;
}

// The state of the option "Auch die Ausschnitt-Definitionen anpassen", kept for
// the next correction.
bool& AdjustSectionsToo() {
    // One flag for the whole program, shared by all image windows and lost when the program ends.
    // It is handed out by reference so that AdjustAlignToSize can both preset the dialog with it
    // and store the new choice.
    static bool on = true;
    return on;
}

} // namespace

// The set number offered first in the export dialog. A link of 0 or more is taken as it is, -1
// gives 0, and values below -1 are decoded as -linked - 2, so -2 gives set 0 and -5 gives set 3.
int32_t LinkPreset(const ImageDocument& doc) {
    const int32_t linked = doc.LinkedDataSet();
    return linked >= 0 ? linked : linked < -1 ? -linked - 2 : 0;
}

// 0 is a valid result (the raw image in 16 bits), so callers must test for a negative value to
// recognise an unknown id, not for zero.
int32_t ExportFlagsOf(int32_t id) {
    switch (id) {
    case CM_BV_EXPORT_FIRST: // the image as displayed, 16 bits
        return kExportRendered;
    case CM_BV_EXPORT_FIRST + 1:
        return kExportRendered | kExport8Bit;
    case CM_BV_EXPORTBAYER16:
        return kExportRendered | kExportMosaic;
    case CM_BV_EXPORTBAYER8:
        return kExportRendered | kExportMosaic | kExport8Bit;
    case CM_BV_EXPORT_LAST - 1: // the raw image, 16 bits
        return 0;
    case CM_BV_EXPORT_LAST:
        return kExport8Bit;
    case CM_BV_DARKTOSET16:
        return kExportDark;
    case CM_BV_DARKTOSET8:
        return kExportDark | kExport8Bit;
    case CM_BV_FLATTOSET16:
        return kExportFlat;
    case CM_BV_FLATTOSET8:
        return kExportFlat | kExport8Bit;
    default:
        return -1;
    }
}

// Flags without kExportFlat load the dark. If both bits were set the flat would win here, whereas
// ExportImageToDataSet looks at the dark bit first.
bool MasterFromDataSet(WindowServices& window, int32_t flags, int32_t index) {
    return window.MasterOps().LoadMasterFromDataSet(
        (flags & kExportFlat) ? kMasterFlat : kMasterDark, index);
}

// Cancelling returns before the document, the list or the stored option is touched. After OK the
// factor is kept in the document, so the next call starts from it.
bool AdjustAlignToSize(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    InputDlgSpec spec;
    spec.Init(
        "Ausrichtungen korrigieren nach Größenänderung",
        "&Korrigieren für Bildgrößen-Skalierungsfaktor:\n(Setzt auch die Bildgrößen-Infos der "
        "Bilderliste zurück.)",
        7667, "Auch die &Ausschnitt-Definitionen anpassen", AdjustSectionsToo());
    double factor = doc.ResizeFactor();
    const double least = 0.001, most = 1000;
    DblInputDialog ask(DialogOwner(view), &spec, &factor, &least, &most);
    ask.SetDigits(8);
    if (ask.RunModal() != win::IDOK) return false;
    doc.SetResizeFactor(factor);
    // The option is read back from the dialog's spec and must be stored before the sections are
    // scaled, because the test below uses the stored state.
    AdjustSectionsToo() = (spec.flags & kInputOptionChecked) != 0;
    ScaleShifts(doc.List(), factor);
    if (AdjustSectionsToo()) window.SectionOps().ScaleSections(factor);
    doc.MarkModified();
    window.Redraw(true);
    return true;
}

// True means that the id belongs here, not that the work succeeded: a cancelled dialog or a failed
// load also ends in true, as the results are dropped.
bool DataSetExchangeCommand(ImageWindow& view, int32_t id) {
    WindowServices& window = ServicesOf(view);
    switch (id) {
    case CM_BV_ADJUSTALIGNTOSIZE:
        AdjustAlignToSize(view);
        return true;
    case CM_BV_DARKFROMSET:
        MasterFromDataSet(window, kExportDark, -1);
        return true;
    case CM_BV_FLATFROMSET:
        MasterFromDataSet(window, kExportFlat, -1);
        return true;
    case CM_BV_DARKTOSET16:
    case CM_BV_DARKTOSET8:
    case CM_BV_FLATTOSET16:
    case CM_BV_FLATTOSET8:
        window.Files().CmExportImage(win::UINT(id));
        return true;
    default:
        return false;
    }
}

// This answers for more ids than DataSetExchangeCommand handles: the Bayer, rendered and raw image
// exports are enabled here, though that function returns false for them. As there, the result only
// says whether the id is known.
bool DataSetExchangeEnabler(ImageWindow& view, win::CommandEnabler& ce) {
    ImageDocument& doc = DocumentOf(view);
    const bool displayed = ServicesOf(view).DisplayOps().GetDib() != nullptr;
    switch (int(ce.id)) {
    case CM_BV_ADJUSTALIGNTOSIZE:
        ce.Enable(doc.List().Count() > 0);
        return true;
    case CM_BV_DARKFROMSET:
    case CM_BV_FLATFROMSET:
        ce.Enable(true);
        return true;
    case CM_BV_DARKTOSET16:
    case CM_BV_DARKTOSET8:
        ce.Enable(MasterPresent(doc, kMasterDark));
        return true;
    case CM_BV_FLATTOSET16:
    case CM_BV_FLATTOSET8:
        ce.Enable(MasterPresent(doc, kMasterFlat));
        return true;
    case CM_BV_EXPORTBAYER16:
    case CM_BV_EXPORTBAYER8:
        // The mosaic export needs the Bayer bit in the format word as well as a displayed image.
        ce.Enable(displayed && (doc.FormatWord() & kFormatBayer) != 0);
        return true;
    case CM_BV_EXPORT_FIRST:
    case CM_BV_EXPORT_FIRST + 1:
    case CM_BV_EXPORT_LAST - 1:
    case CM_BV_EXPORT_LAST:
        ce.Enable(displayed);
        return true;
    default:
        return false;
    }
}

// The image or a master into a data set the user picks (the export commands'
// flags in ExportFlagsOf).
void WindowFiles::CmExportImage(win::UINT id) {
    if (!window_.Client()) return;
    const int32_t flags = ExportFlagsOf(int32_t(id));
    if (flags < 0) return;
    // A negative number ends the command without an export.
    const int32_t n = ChooseDataSet(view_, LinkPreset(doc_),
                                    "In welchen Datensatz soll das Bild exportiert werden?");
    if (n < 0) return;
    window_.Files().ExportImageToDataSet(n, flags);
}

// The image is first built in a local array, and an existing set's contents are replaced only once
// that array is complete, so a refusal or lack of memory while building leaves them as they were.
// False comes without a message except when memory ran out.
bool WindowFiles::ExportImageToDataSet(int32_t n, int32_t flags) {
    if (!window_.Client() || n < 0) return false;
    try {
        Arry image;
        // This stays null for exports of the image itself, which later decides how the set is
        // named.
        const MasterFrame* master = (flags & kExportDark)   ? doc_.Master(kMasterDark)
                                    : (flags & kExportFlat) ? doc_.Master(kMasterFlat)
                                                            : nullptr;
        if (flags & (kExportDark | kExportFlat)) {
            if (!master || master->IsEmpty() || master->image.NumDims() != 2) return false;
            const Arry* source = doc_.GetSourceArray();
            // The active section is in the source image's coordinates, so it is applied only to a
            // master of the same shape. Any other master is copied whole.
            if (source && master->image.SameShape(*source))
                window_.SectionOps().CopyActiveSection(image, master->image, true);
            else
                master->image.CopyRecordsTo(image);
        } else if (flags & kExportRendered) {
            // The display is brought up to date before the bitmap is tested, so the test judges
            // the current state.
            window_.DisplayOps().UpdateDisplay();
            if (!window_.DisplayOps().GetDib()) return false;
            const uint32_t mode = (flags & kExportMosaic) ? kCiUndecoded : 0u;
            if (!ComputeImage(view_, &image, mode, nullptr)) return false;
        } else {
            if (!doc_.HasSourceArray()) return false;
            // Exporting the raw image into the very set it is linked to, with neither a local nor
            // a loaded image, counts as done and changes nothing.
            if (n == doc_.LinkedDataSet() && doc_.LocalImage().NumDims() == 0 &&
                !doc_.HasLoadedImage())
                return true;
            if (!doc_.GetImageCopy(image, true, true)) return false;
        }
        if (flags & 1) {
            // Three 8-bit channels: red + 256 green + 65536 blue of the high bytes.
            Arry packed;
            packed.CopyConstruct(image, kArryDouble, 0);
            const int32_t count = packed.Count();
            auto* p = reinterpret_cast<unsigned char*>(packed.Data());
            const auto* q = reinterpret_cast<const unsigned char*>(image.Data());
            // Each element is read as 8 bytes, that is four 16-bit words, of which the fourth is
            // ignored. Words 0xFF00, 0x8000 and 0x0100 give 255 + 256 * 128 + 65536 * 1 = 98559.
            // The largest result, 16777215, is held exactly by a double.
            for (int32_t i = 0; i < count; ++i) {
                uint16_t w[4];
                std::memcpy(w, q + 8 * size_t(i), 8);
                const double v = double((w[0] >> 8) + 256 * (w[1] >> 8) + 65536 * (w[2] >> 8));
                std::memcpy(p + 8 * size_t(i), &v, 8);
            }
            image.Swap(packed);
        }
        // A number at or past the current count names a set that does not exist yet and has to be
        // created before it can be fetched.
        if (n >= window_.Client()->Count() && !window_.Client()->EnsureDataSet(n)) return false;
        VelquoData* set = window_.Client()->At(n);
        if (!set) return false;
        window_.Client()->Windows().RefreshDataSetViews(n);
        // The swap hands over the pixels without a second copy. The set's former Z ends up in the
        // local array and is freed on return.
        set->Z.Swap(image);
        set->noZ = 0;
        // The linked set keeps its axes, flags and name. Any other set gets plain pixel indices as
        // axes: a 640 x 480 image has X from 0 to 639 and Y from 0 to 479.
        if (n != doc_.LinkedDataSet()) {
            const int32_t w = set->Z.DimSize(0), h = set->Z.DimSize(1);
            set->X.Construct1D(kArryDouble, w);
            for (int32_t i = 0; i < w; ++i)
                set->X.At1D<double>(i) = i;
            set->Y.Construct1D(kArryDouble, h);
            for (int32_t i = 0; i < h; ++i)
                set->Y.At1D<double>(i) = i;
            set->flags = 0;
            char name[64] = {};
            std::string text;
            if (master) {
                text = master->KeptByPath() && !master->path.IsEmpty() ? master->path.Text()
                                                                       : master->name.Text();
            } else {
                // A section starting at 100,50 with 640 x 480 pixels and no description gives
                // "Sub(100,50  640x480) Bild". With four 32-bit numbers the prefix has at most 50
                // characters, which fits the buffer.
                if (const ImageRect* r = window_.SectionOps().GetActiveSection())
                    std::snprintf(name, sizeof name, "Sub(%u,%u  %ux%u) ", r->x.start, r->y.start,
                                  r->x.count, r->y.count);
                text = name;
                text += doc_.Description().IsEmpty() ? "Bild" : doc_.Description().Text();
            }
            window_.Client()->RenameDataSet(n, text.c_str());
        }
        // The notifications come after Z, axes and name are in place, so that whoever reads the
        // set in response finds it complete.
        window_.Client()->Windows().PropagateDataSet(1, n);
        window_.Client()->DataSetChanged(n, true);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const ArryError& e) {
        // Only lack of memory is reported here; any other array error goes on to the caller.
        if (e.Code() != ArryError::kOutOfMemory) throw;
    }
    // Reached only from the two handlers, since every path through the try block returns.
    doc_.ShowImageError(nullptr);
    return false;
}
