// The distortion-correction template of an image window ("Verzeichnungs-
// korrekturvorlage"): copied to and pasted from the clipboard, taken from an
// entry's nonlinear alignment, entered into the list's entries (with or without
// a new automatic alignment) and removed from them again.
#include "image/window/align/distortion_commands.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_layout.h"
#include "image/stack/align/align_settings.h"
#include "image/stack/list/image_list.h"
#include "image/stack/align/star_list.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/hdialog.h"
#include "uikit/dialogs/input_dialogs.h"
#include "image/window/image_window_codes.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Creates, exchanges, applies and removes the distortion template held in the document's align
// array. DistortionCommand runs one menu command: paste, star pairs and extraction from an
// alignment fill that array, and copy puts it on the clipboard. Entering the template into the
// list is not done there; the command returns a DistortionFollowUp instead, and
// ApplyDistortionToList performs the change on the entries. Removal, in contrast, edits the
// entries at once. EnableDistortionCommand greys the menu items by the same state of template and
// list.
void RegisterImagewinResources();

namespace {

constexpr const char* kCaption = "Verzeichnungskorrektur";
constexpr const char* kFromAlignmentCaption =
    "Verzeichnungskorrekturvorlage aus einer Ausrichtung extrahieren";
constexpr const char* kNoTemplate =
    "Die Zwischenablage enthält keine Verzeichnungskorrekturvorlage!";
// Appended to a message of its own by both commands that compute a template. Yes requests a new
// alignment, No enters the template without one, and Cancel leaves the list alone while the new
// template stays in the document.
constexpr const char* kRealignQuestion =
    "\nSoll dazu die automatische Ausrichtung ausgeführt/erneuert werden mit der Möglichkeit, "
    "Bereiche oder nur neue Bilder auszuwählen?\n(Abbrechen, um die Korrekturdaten noch nicht "
    "anzuwenden.)";

constexpr int kChoiceDialog = 19390;
// F1: the part on taking the correction into the list.
constexpr int32_t kDistortionChoiceHelp = 7666;
constexpr int kChoiceMaster = 19391;
// This id and the next serve twice: as buttons of the dialog and as the codes RunModal returns,
// which DistortionCommand compares.
constexpr int kChoiceRealign = 19392;
constexpr int kChoiceEnter = 19393;

// "Auch den Master korrigieren", kept until the program ends.
bool g_withMaster = true;

// Asks how the template goes into the list: with a new alignment or merely entered, and with or
// without the master. The answer to the first is the modal result, the answer to the second is
// left in g_withMaster.
class DistortionChoiceDialog : public HDialog {
public:
    explicit DistortionChoiceDialog(win::Window* parent)
        : HDialog(parent, HDialogDef{kDistortionChoiceHelp, kChoiceDialog, nullptr, nullptr}) {}
    VQ_DECLARE_RESPONSE_TABLE(DistortionChoiceDialog);

protected:
    void SetupWindow() override {
        HDialog::SetupWindow();
        // Shows the choice of the previous run; the first time in a program run the box is
        // checked.
        CheckDlgButton(kChoiceMaster, g_withMaster ? 1 : 0);
    }

private:
    // Both buttons leave through here so that the box is read while the dialog still exists.
    // Closing the dialog in another way bypasses this and keeps the earlier g_withMaster.
    void End(int code) {
        g_withMaster = IsDlgButtonChecked(kChoiceMaster) != 0;
        CloseWindow(code);
    }
    void CmRealign() { End(kChoiceRealign); }
    void CmEnter() { End(kChoiceEnter); }
};

// Only the two buttons have handlers. The check box needs none, because its state is read once in
// End.
VQ_DEFINE_RESPONSE_TABLE(DistortionChoiceDialog, HDialog,
                         win::OnCommand<&DistortionChoiceDialog::CmRealign>(kChoiceRealign),
                         win::OnCommand<&DistortionChoiceDialog::CmEnter>(kChoiceEnter));

// Accepts a 2 x n array with n from 6 to 1000 whose element (0, 0) holds the template mark. The
// shape is tested first, so the element is read only when it exists; a 2 x 5 array is refused
// without looking at the mark.
bool IsTemplate(const Arry& a) {
    return a.NumDims() == 2 && a.DimSize(0) == 2 && a.DimSize(1) >= 6 && a.DimSize(1) <= 1000 &&
           a.Array2DElement(0, 0) == kDistortionTemplateMark;
}

// Counts the aligned entries other than the master and stores the slot of the first one in
// `first`, which may be null. With no such entry `first` keeps its old value, so callers must test
// the count before using it.
int32_t CountAlignedFrames(const ImageList& list, int32_t* first) {
    int32_t n = 0;
    for (uint32_t s = 0; s < list.Count(); ++s) {
        if (int32_t(s) == list.master || !list.Entry(s)->IsAligned()) continue;
        if (n++ == 0 && first) *first = int32_t(s);
    }
    return n;
}

} // namespace

// Gives the document's template to the transformations of the list; without a template nothing
// changes and the document is not marked modified. Each transformation is copied, altered and
// written back to its entry.
void ApplyDistortionToList(ImageDocument& doc, bool withMaster) {
    const Arry* distortion = doc.DistortionTemplate();
    if (!distortion) return;
    // The master is handled apart from the loop below, because it is optional and its star list
    // has to be emptied along with the change to its transformation.
    if (withMaster && doc.List().HasMaster()) {
        doc.MasterStars().Clear();
        TRANS t = doc.List().Entry(uint32_t(doc.List().master))->trans;
        TransSetDistortion(t, distortion);
        doc.List().Entry(uint32_t(doc.List().master))->trans = t;
    }
    for (int32_t p = 0; p < int32_t(doc.List().Count()); ++p) {
        // Walks by image number, not by slot: FindByNumber translates, and a negative result means
        // that no entry has this number. The master is passed over here, so withMaster = false
        // really leaves it untouched.
        const int32_t s = doc.List().FindByNumber(p);
        if (s < 0 || s == doc.List().master) continue;
        TRANS t = doc.List().Entry(uint32_t(s))->trans;
        TransSetDistortion(t, distortion);
        doc.List().Entry(uint32_t(s))->trans = t;
    }
    doc.MarkModified();
}

namespace {

// "Vorlage aus einer Sternpaarliste ...": the template fitted to the star pairs
// of the data set on the clipboard; asks whether the list takes it.
DistortionFollowUp DistortionTemplateFromPairs(ImageDocument& doc, win::Window& owner) {
    const auto fail = [&owner](const char* text) {
        win::ShowMessageBox(&owner, text, kCaption, win::MB_OK | win::MB_ICONERROR);
    };
    int32_t width = 0, height = 0;
    // Centre used when the document has no image size to offer; otherwise half the width and
    // height replace it.
    int32_t cx = 2748, cy = 1835;
    if (doc.ImageSize(width, height)) {
        cx = width / 2;
        cy = height / 2;
    }
    d2DSet set;
    {
        const int32_t format = FindClipboardFormat();
        if (format < 0) {
            fail("Die Zwischenablage liefert keine Daten!");
            return {};
        }
        // The inner block limits the life of the clipboard object, so the clipboard is given back
        // before the fit and its message boxes.
        XtdClipbdFile clip(owner.GetHandle(), format);
        if (clip.OpenError()) {
            fail("Die Zwischenablage wird momentan von einer anderen Applikation blockiert!");
            return {};
        }
        char name[96] = {};
        // The data set is read only if one exists. The reader's own error text is dropped in
        // favour of the general message.
        if (clip.CountEntries(kXdfDataSet) <= 0 ||
            clip.ReadDataSet(0, set, -1, name, nullptr) != nullptr) {
            fail("Die Zwischenablage liefert keine Daten!");
            return {};
        }
        clip.Release();
    }
    const Arry& z = set.Z;
    // Each column is one star pair, so exactly four rows are required; the number of columns is
    // free.
    if (z.NumDims() != 2 || z.DimSize(0) != 4) {
        fail("Die Zwischenablage enthält keine geeigneten Korrekturdaten!");
        return {};
    }
    const int32_t n = z.DimSize(1);
    std::vector<StarRecord> first, second;
    for (int32_t i = 0; i < n; ++i) {
        // Skips columns whose row 2 is zero, negative or not a number; the negated comparison is
        // what catches the last case.
        if (!(z.Array2DElement(2, i) > 0)) continue;
        StarRecord star;
        // All stars get the same brightness, width and key, so the pairs differ only in their
        // positions.
        star.amplitude = 1000.0;
        star.fwhm = 0.832555;
        star.key = 1.0;
        // Rows 2 and 3 give the star of the image, rows 0 and 1 its partner in the master, both
        // relative to the centre. With the centre at 3000/2000, image values 3100/1900 become
        // 100/100, while master values 3100/1900 become 100/-100. Both lists grow together, so
        // partners share an index.
        star.x = z.Array2DElement(2, i) - cx;
        star.y = cy - z.Array2DElement(3, i);
        first.push_back(star);
        star.x = z.Array2DElement(0, i) - cx;
        star.y = z.Array2DElement(1, i) - cy;
        second.push_back(star);
    }
    // Counts the pairs that survived the filter, not the columns: 10 columns with 3 skipped ones
    // are refused.
    if (first.size() < 8) {
        fail("Die Korrekturdaten in der Zwischenablage enthalten zu wenige (weniger als 8) "
             "Sternpaare");
        return {};
    }
    StarList image(DefaultStarParams()), master(DefaultStarParams());
    image.Adopt(std::move(first), n);
    master.Adopt(std::move(second), n);
    // The boxes are computed from the adopted stars and must be renewed before the two lists are
    // matched.
    image.RecomputeBoundingBox();
    master.RecomputeBoundingBox();
    // Works on a copy, so the forced cubic fit and anisotropic scale do not reach the document's
    // own alignment settings. The old match result is discarded and its distortion cleared, so the
    // fit does not start from an earlier solution.
    AlignSettings settings = doc.Alignment();
    settings.options |= kAlignCubicFit;
    settings.scaleMode = kScaleAnisotropic;
    settings.match = MatchResult{};
    TRANS start = settings.match.trans;
    start.ClearDistortion();
    settings.match.trans = start;
    // A non-null return is the error text. Leaving here keeps the template the document had
    // before.
    if (const char* error = image.MatchTo(master, settings)) {
        fail(error);
        return {};
    }
    const TRANS result = settings.match.trans;
    result.ToDistortionTemplate(doc.AlignArray());
    doc.MarkModified();
    char text[160];
    std::snprintf(text, sizeof text, "%d Stern-Übereinstimmungen (von %d) gefunden!",
                  int32_t(result.N_ok), int32_t(result.N));
    // Without a usable list there is nothing to enter the template into, so only the number of
    // matches is reported; the template is already stored.
    if (!doc.List().active || doc.List().Count() == 0) {
        win::ShowMessageBox(&owner, text, kCaption, win::MB_OK | win::MB_ICONINFORMATION);
        return {};
    }
    const int answer = win::ShowMessageBox(
        &owner,
        std::string(text) +
            "\n\nDie berechneten Korrekturdaten werden jetzt in die Bilderliste eingearbeitet." +
            kRealignQuestion,
        kCaption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    // Yes gives {true, true, true}, No gives {true, false, true}. The master is always included
    // here, whatever g_withMaster says.
    if (answer == win::IDYES || answer == win::IDNO) return {true, answer == win::IDYES, true};
    return {};
}

} // namespace

// Executes one command and returns what is left to do with the list: whether to enter the
// template, whether to realign, and whether to include the master. An empty result stands for
// cancelled, failed or already finished commands, and for unknown ids.
DistortionFollowUp DistortionCommand(ImageDocument& doc, win::Window& owner, win::Window* frame,
                                     int32_t id) {
    RegisterImagewinResources();
    switch (id) {
    case CM_BV_COPYDISTORTION: {
        if (!doc.DistortionTemplate()) return {};
        std::string title = "Verzeichnungskorrektur - ";
        if (frame) title += frame->GetWindowText();
        // Keeps the title within 80 bytes: one of 100 is cut to 76 plus three dots, 79 in total,
        // while one of exactly 80 stays whole.
        if (title.size() > 80) title = title.substr(0, 76) + "...";
        XtdClipbdFile clip;
        const char* error = clip.WriteArray(doc.AlignArray(), 0, 0);
        // Runs only if the array was written, so the message shows the first error that occurred.
        if (!error) error = clip.CopyToClipboard(owner.GetHandle(), title.c_str(), kClipArray);
        if (error)
            win::ShowMessageBox(&owner, error, "Fehler beim Kopieren",
                                win::MB_OK | win::MB_ICONEXCLAMATION);
        return {};
    }
    case CM_BV_PASTEDISTORTION: {
        const auto fail = [&owner](const char* text) {
            win::ShowMessageBox(&owner, text,
                                "Fehler beim Einfügen:", win::MB_OK | win::MB_ICONEXCLAMATION);
        };
        const int32_t format = FindClipboardFormat();
        if (format < 0) {
            fail(kNoTemplate);
            return {};
        }
        try {
            XtdClipbdFile clip(owner.GetHandle(), format);
            if (clip.OpenError()) {
                fail("Die Zwischenablage wird momentan von einer anderen Applikation blockiert!");
                return {};
            }
            std::unique_ptr<Arry> found;
            const int32_t arrays = clip.CountEntries(kXdfArray);
            // Takes the first array that passes IsTemplate and ignores unsuitable ones before it.
            // A read error ends the whole command, even if a later array might have matched.
            for (int32_t i = 0; i < arrays && !found; ++i) {
                Arry* read = nullptr;
                if (const char* e = clip.ReadArray(i, &read, 0, kArryDouble)) {
                    fail(e);
                    return {};
                }
                // Takes ownership of the array just read, so one that is not a template is freed
                // at the end of this pass.
                std::unique_ptr<Arry> owned(read);
                if (owned && IsTemplate(*owned)) found = std::move(owned);
            }
            clip.Release();
            if (!found) {
                fail(kNoTemplate);
                return {};
            }
            // The document's array is overwritten only now, after a valid template was found; the
            // failures above leave the old one in place.
            doc.AlignArray().Copy(*found, 0);
            doc.MarkModified();
        } catch (const std::bad_alloc&) {
            doc.ShowImageError(nullptr);
            return {};
        }
        // On Yes the apply command runs as if chosen from the menu, with its own checks and
        // dialog, and its follow-up becomes the result of the paste. On No the template is kept
        // for later.
        if (win::ShowMessageBox(&owner, "Verzeichnungskorrektur auch auf die Bilderliste anwenden?",
                                "Verzeichnungskorrekturvorlage einfügen",
                                win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES)
            return DistortionCommand(doc, owner, frame, CM_BV_APPLYDISTORTION);
        return {};
    }
    case CM_BV_APPLYDISTORTION: {
        if (!doc.DistortionTemplate()) return {};
        if (!doc.List().active || doc.List().Count() == 0) {
            win::ShowMessageBox(&owner, "Die Bilderliste ist leer oder inaktiv!",
                                "Verzeichnungskorrektur anwenden:", win::MB_OK | win::MB_ICONERROR);
            return {};
        }
        DistortionChoiceDialog dialog(&owner);
        const int code = dialog.RunModal();
        // Only the two buttons lead to a follow-up. g_withMaster is current at this point, because
        // End stored it before closing the dialog.
        if (code == kChoiceRealign || code == kChoiceEnter)
            return {true, code == kChoiceRealign, g_withMaster};
        return {};
    }
    case CM_BV_DISTORTIONFROMPAIRS:
        return DistortionTemplateFromPairs(doc, owner);
    case CM_BV_DISTORTIONFROMALIGNMENT: {
        int32_t slot = -1;
        const int32_t aligned = CountAlignedFrames(doc.List(), &slot);
        if (aligned == 0) {
            win::ShowMessageBox(&owner, "Die Bilderliste enthält keine ausgerichteten Bilder",
                                kFromAlignmentCaption, win::MB_OK | win::MB_ICONERROR);
            return {};
        }
        // A single aligned frame is taken without asking; the question appears only when there is
        // a choice.
        if (aligned > 1) {
            int32_t number = slot + 1;
            IntInputDialog dialog(&owner, kFromAlignmentCaption,
                                  "Welcher Eintrag der Bilderliste enthält die Ausrichtungsdaten?",
                                  &number, 1, int32_t(doc.List().Count()), kDistortionChoiceHelp);
            if (dialog.RunModal() != win::IDOK) return {};
            slot = number - 1;
        }
        const ImageListEntry& e = *doc.List().Entry(uint32_t(slot));
        const TRANS t = e.trans;
        // Needed because the number typed in may belong to an entry that is not aligned, although
        // the count above was positive.
        if (!e.IsAligned()) {
            win::ShowMessageBox(&owner, "Der ausgewählte Eintrag ist nicht ausgerichtet!",
                                kFromAlignmentCaption, win::MB_OK | win::MB_ICONERROR);
            return {};
        }
        // Orders 1 and 2 are refused, order 3 goes on only after the question below is answered
        // with Yes, and higher orders pass without one.
        if (t.order <= 2) {
            win::ShowMessageBox(&owner,
                                "Verzeichnungskorrekturvorlagen können nur aus nichtlinearen "
                                "Ausrichtungen erzeugt werden!",
                                kFromAlignmentCaption, win::MB_OK | win::MB_ICONERROR);
            return {};
        }
        if (t.order == 3 &&
            win::ShowMessageBox(
                &owner,
                "Die Ausrichtung des Eintrags ist von 3. Ordnung. Verzeichnungskorrekturvorlagen "
                "können daraus nur näherungsweise berechnet werden, besonders wenn eine Rotation "
                "vorliegt!\n\nTrotzdem fortfahren?",
                kFromAlignmentCaption, win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
            return {};
        // The template replaces the previous one before the question is asked, so Cancel below
        // affects only the list.
        t.ToDistortionTemplate(doc.AlignArray());
        doc.MarkModified();
        const int answer = win::ShowMessageBox(
            &owner,
            std::string("Die extrahierten Korrekturdaten können jetzt in die Bilderliste "
                        "eingearbeitet werden.") +
                kRealignQuestion,
            kFromAlignmentCaption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDYES || answer == win::IDNO) return {true, answer == win::IDYES, true};
        return {};
    }
    case CM_BV_REMOVEDISTORTION: {
        const int answer = win::ShowMessageBox(
            &owner,
            "Verzeichnungskorrektur aus allen Einträgen der Bilderliste entfernen:\nAuch aus dem "
            "Master?",
            kCaption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return {};
        // Yes includes the master and No spares it; the other entries are cleared in both cases.
        // As when applying, the master's star list is emptied together with the change.
        if (answer == win::IDYES && doc.List().HasMaster()) {
            doc.MasterStars().Clear();
            TRANS t = doc.List().Entry(uint32_t(doc.List().master))->trans;
            t.ClearDistortion();
            doc.List().Entry(uint32_t(doc.List().master))->trans = t;
        }
        int32_t removed = 0;
        for (int32_t p = 0; p < int32_t(doc.List().Count()); ++p) {
            const int32_t s = doc.List().FindByNumber(p);
            if (s < 0 || s == doc.List().master) continue;
            TRANS t = doc.List().Entry(uint32_t(s))->trans;
            // The order has to be read before ClearDistortion changes the transformation,
            // otherwise the count for the closing message could be wrong.
            if (t.order == 4) ++removed;
            t.ClearDistortion();
            doc.List().Entry(uint32_t(s))->trans = t;
        }
        doc.MarkModified();
        if (removed > 0) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Die Verzeichnungskorrektur wurde aus %d der %d Einträge der Bilderliste "
                          "entfernt.",
                          removed, int32_t(doc.List().Count()));
            win::ShowMessageBox(&owner, text, kCaption, win::MB_OK | win::MB_ICONINFORMATION);
        } else {
            win::ShowMessageBox(&owner,
                                "Kein Eintrag der Bilderliste hatte eine Verzeichnungskorrektur!",
                                kCaption, win::MB_OK | win::MB_ICONINFORMATION);
        }
        return {};
    }
    default:
        return {};
    }
}

// Copy and apply need a template, extraction needs an active list with an aligned frame besides
// the master, and removal needs an active list that is not empty.
void EnableDistortionCommand(ImageDocument& doc, win::CommandEnabler& ce) {
    switch (ce.id) {
    case CM_BV_COPYDISTORTION:
    case CM_BV_APPLYDISTORTION:
        ce.Enable(doc.DistortionTemplate() != nullptr);
        break;
    case CM_BV_DISTORTIONFROMALIGNMENT:
        ce.Enable(doc.List().active && CountAlignedFrames(doc.List(), nullptr) > 0);
        break;
    case CM_BV_REMOVEDISTORTION:
        ce.Enable(doc.List().active && doc.List().Count() > 0);
        break;
    default:
        // Paste and star pairs end up here and stay enabled; whether the clipboard holds suitable
        // data is found out only when the command runs.
        ce.Enable(true);
        break;
    }
}
