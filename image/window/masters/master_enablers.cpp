// Which master and bad-pixel commands of the image window's menu are possible:
// computing from the current images needs an image on display, adding to a
// master and its file commands need that master, adding the current images also
// needs the image list, and the bad-pixel interpolation needs bad-pixel data and
// its target master.
#include "image/window/masters/master_enablers.h"

#include "image/window/masters/anti_blooming.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "image/window/display_operations.h"
#include "image/calib/correction/dark_frame_set.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/view/image_commands.h"
#include "image/window/masters/image_corrections.h"
#include "image/window/masters/reflex_correction.h"
#include "image/window/masters/master_commands.h"
#include "image/window/masters/master_decode.h"
#include "image/window/masters/master_exchange.h"
#include "image/window/masters/master_files.h"
#include "image/window/masters/master_load.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

namespace {

// A null master and an empty frame both count as missing, so the command cases below can use the
// result without checking the pointer again.
bool Present(ImageDocument& doc, int32_t kind) {
    const MasterFrame* master = doc.Master(kind);
    return master && !master->IsEmpty();
}

} // namespace

// Works out the presence of dark, flat and bad-pixel data once, then picks the condition by
// command id. It is a pure query of the document and window: apart from `ce`, nothing is set here.
void EnableMasterCommand(ImageDocument& doc, const DisplayOperations& display,
                         const SectionOperations& sections, win::CommandEnabler& ce) {
    const bool displayed = display.GetDib() != nullptr;
    const bool dark = Present(doc, kMasterDark);
    const bool flat = Present(doc, kMasterFlat);
    const bool badPixels = Present(doc, kMasterBadPixel);
    switch (int(ce.id)) {
    case CM_BV_DARKFROMLIST:
    case CM_BV_HOTFROMLIST:
    case CM_BV_FLATFROMLIST:
    case CM_BV_RESULTIMAGE:
    case CM_BV_ANTIBLOOMING:
    case CM_BV_ANTIBLOOMINGSINGLE:
    case CM_BV_FLATTEN:
    case CM_BV_POLYBACKGROUND:
    case CM_BV_BRUSH:
    case CM_BV_REFLEX:
    case CM_BV_SCATTER:
    case CM_BV_PEAKANALYSIS:
    case CM_BV_PEAKREFLEX:
    case CM_BV_PEAKSCATTER:
        // This group depends on the displayed bitmap, not on the source array; the section
        // commands further down test the source array instead.
        ce.Enable(displayed);
        break;
    case CM_BV_DARKSELECTADD:
    case CM_BV_DECODEDARK_REDUCED:
    case CM_BV_DECODEDARK_BILINEAR:
    case CM_BV_DECODEDARK_VNG:
    case CM_BV_DECODEDARK_PPG:
    case CM_BV_DECODEDARK_AHD:
    case CM_BV_SAVEDARK:
    case CM_BV_DARKWEIGHT:
    case CM_BV_DARKTEXT:
    case CM_BV_COPYDARK:
    case CM_BV_COPYDARKFULL:
    case CM_BV_COPYDARKBITMAP:
        ce.Enable(dark);
        break;
    case CM_BV_COPYSCALEDDARK: // only while the settings scale the dark
        // A temperature of zero or below counts as no temperature scaling: darkTemp = -20 with
        // darkScale = 1.0 leaves the command grey. The derived dark must also exist already,
        // because CopyMasterToClipboard would otherwise copy the plain dark.
        ce.Enable(dark && (doc.Settings().darkTemp > 0 || doc.Settings().darkScale != 1.0) &&
                  doc.Corrections().darks.HasDerived());
        break;
    case CM_BV_PASTEDARKSECTION:
    case CM_BV_PASTEFLATSECTION:
        // No existing master is required, since PasteMasterSection creates a blank frame when
        // there is none that fits.
        ce.Enable(doc.HasSourceArray() && sections.HasActiveSection());
        break;
    case CM_BV_FLATSELECTADD:
    case CM_BV_SAVEFLAT:
    case CM_BV_FLATWEIGHT:
    case CM_BV_FLATTEXT:
    case CM_BV_COPYFLAT:
    case CM_BV_COPYFLATFULL:
    case CM_BV_COPYFLATBITMAP:
        ce.Enable(flat);
        break;
    case CM_BV_DARKFROMLISTADD:
        ce.Enable(dark && doc.IsImageListActive());
        break;
    case CM_BV_FLATFROMLISTADD:
        ce.Enable(flat && doc.IsImageListActive());
        break;
    case CM_BV_DARKSTOREALSO:
    case CM_BV_FLATSTOREALSO: {
        const bool isDark = int(ce.id) == CM_BV_DARKSTOREALSO;
        const MasterFrame* master = doc.Master(isDark ? kMasterDark : kMasterFlat);
        // Without a master the flags read as 0, which greys the command and removes its check mark
        // as well.
        const uint32_t flags = master ? master->flags : 0;
        // Bit 1 decides whether the command is possible and bit 2 whether it is checked.
        // DecodeBayerDark clears bit 1, so the command goes grey for a dark decoded there.
        ce.Enable((isDark ? dark : flat) && (flags & 1) != 0);
        ce.SetCheck((flags & 2) != 0 ? 1 : 0);
        break;
    }
    case CM_BV_BADPIXELDARK:
        ce.Enable(badPixels && dark);
        break;
    case CM_BV_BADPIXELBIAS:
        ce.Enable(badPixels && Present(doc, kMasterBias));
        break;
    case CM_BV_BADPIXELFLAT:
        ce.Enable(badPixels && flat);
        break;
    default: // selecting files and loading bad pixels are always possible
        // Pasting a whole dark or flat also lands here, because it replaces the master and so
        // needs none beforehand. A new command that has a condition must get its own case, or it
        // will be enabled unconditionally.
        ce.Enable(true);
        break;
    }
}
