// Changing the master image of an image window's list: the list is
// re-referenced to the chosen entry, the entry's image is shown, and the
// sections and regions move to where the old master's places lie on the new
// master. The list dialog (a tagged line) and manual alignment (an activated
// line) lead here.
#include "image/stack/list/image_list.h"
#include "image/stack/list/image_list_edit.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/stack/align/star_list.h"
#include "image/window/masters/window_masters.h"
#include "image/window/section_operations.h"
#include "image/window/files/image_file_open.h"
#include "platform/qt/message_box.h"
#include "image/window/display_operations.h"
#include "image/window/list/window_list.h"
#include "image/window/image_window_codes.h"

#include <cstdio>

namespace {

constexpr const char* kChangeCaption = "Master-Bild wechseln";

bool Confirm(WindowServices& window, const char* text, const char* caption = kChangeCaption) {
    return win::ShowMessageBox(&window.AsWindow(), text, caption,
                               win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
}

// What the list holds that a master change cannot carry over exactly.
struct ChangeRisks {
    bool distortion = false;  // the new master has distortion data of its own
    bool anisotropic = false; // linear transformations that are no similarity
    bool thirdOrder = false;  // cubic transformations
};

// Examines the entries from the last to the first; the examination stops at
// the first cubic transformation.
ChangeRisks ExamineList(const ImageList& list, int32_t n) {
    ChangeRisks risks;
    for (int32_t s = int32_t(list.Count()) - 1; s >= 0; --s) {
        const TRANS t = list.Entry(uint32_t(s))->trans;
        if (s == n) {
            // A distortion template stays with the new master as it is.
            if (t.order == 4) risks.distortion = true;
            continue;
        }
        if (t.order <= 0 || t.N_match <= 2) continue;
        if (t.order == 3) {
            risks.thirdOrder = true;
            break;
        }
        if (t.order == 1 && !TransIsSimilarity(t)) risks.anisotropic = true;
    }
    return risks;
}

// The questions before a master change; false when the user declines.
bool ConfirmChange(ImageWindow& view, const ImageList& list, int32_t n, int32_t kind, bool ask) {
    WindowServices& window = ServicesOf(view);
    if (kind == 0)
        return Confirm(window, "Das ausgewählte Bild ist noch nicht justiert.\nWenn es als "
                               "Master-Bild gewählt wird, gehen alle Justierungen verloren!\n"
                               "Trotzdem fortfahren?");
    const ChangeRisks risks = ExamineList(list, n);
    bool warned = false;
    if (risks.thirdOrder) {
        if (!Confirm(window, "Die Bilderliste enthält Transformationen 3. Ordnung, die bei einem "
                             "Masterwechsel nicht korrekt angepasst werden können!\nTrotzdem "
                             "fortfahren?"))
            return false;
        warned = true;
    }
    if (risks.distortion || risks.anisotropic) {
        const char* text =
            risks.distortion
                ? "Der neue Master besitzt Daten zur Verzeichnungskorrektur, die eventuell noch "
                  "angepasst werden müssen!\nTrotzdem fortfahren?"
                : "Die Bilderliste enthält anisotrope Transformationen, die bei einem "
                  "Masterwechsel nicht korrekt angepasst werden können!\nTrotzdem fortfahren?";
        if (!Confirm(window, text)) return false;
        warned = true;
    }
    if (warned || !ask) return true;
    char text[64];
    std::snprintf(text, sizeof text, "Bild %d als Master wählen?", n + 1);
    return Confirm(window, text);
}

} // namespace

bool WindowMasters::ChangeMaster(int32_t n, bool ask) {
    const int32_t kind = doc_.List().CheckMasterChange(n);
    if (kind == -4) return false;
    if (!ConfirmChange(view_, doc_.List(), n, kind, ask)) return false;
    // The master's own view comes back before its places are carried over.
    window_.ListCommands().EndPreview();
    int32_t oldW = 0, oldH = 0;
    const bool oldKnown = doc_.ImageSize(oldW, oldH) || window_.DisplayOps().ShownSize(oldW, oldH);
    // The list as it was, for a new master whose image cannot be read.
    ImageList before;
    before.Assign(doc_.List());
    ImageListEntry kept = GetNeutralImageListEntry();
    if (!SetMasterKeepAlignment(doc_.List(), n, kind == 1 ? nullptr : &kept)) return false;
    doc_.ResetStarList(0);
    const ImageListEntry& entry = *doc_.List().Entry(uint32_t(n));
    if (!OpenImageFileIntoView(view_, doc_.List().Name(uint32_t(n)), int32_t(entry.frame), ask)) {
        doc_.List().Assign(before);
        return false;
    }
    const int32_t newW = doc_.LoadedImage().DimSize(0), newH = doc_.LoadedImage().DimSize(1);
    StoreLoadedImageSize(*doc_.List().Entry(uint32_t(n)), doc_);
    // Frames of another size are placed centre on centre.
    if (oldKnown && doc_.LoadedImage().NumDims() == 2) {
        kept.shiftX -= float((oldW - newW) * 128);
        kept.shiftY -= float((oldH - newH) * 128);
    }
    const int32_t size[2] = {oldW, oldH};
    window_.SectionOps().TransformSections(kept, oldKnown ? size : nullptr);
    doc_.List().active = true;
    doc_.SetImageSource(kSourceMasterChange);
    doc_.ImageChanged();
    return true;
}

bool WindowMasters::SelectMasterEntry(int32_t n, bool ask) {
    if (n < 0 || uint32_t(n) >= doc_.List().Count() || n == doc_.List().master) return false;
    const bool hadMaster = doc_.List().HasMaster();
    if (!hadMaster) {
        if (!Confirm(window_,
                     "Wenn eine Datei als Master-Bild gewählt wird, geht das aktuelle Bild "
                     "verloren!\nTrotzdem fortfahren?",
                     "Master-Bild auswählen"))
            return false;
        ask = false;
    }
    const int32_t active = window_.SectionOps().ActiveSectionIndex();
    if (!ChangeMaster(n, ask)) return false;
    if (hadMaster && active >= 0)
        window_.SectionOps().SetActive(window_.SectionOps().GetSection(active));
    doc_.MarkModified();
    return true;
}
