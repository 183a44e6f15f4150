// The image window's "Bilderliste" commands that work on the whole list:
// removing entries by criteria, marking, selecting by deviation, shift or
// rotation, restoring and fixing the order, and rating all matches.
#include "image/window/list/image_list_commands.h"
#include "image/stack/align/align_region.h"
#include "image/stack/align/align_settings.h"

#include "core/strings/new_str.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/image_list_edit.h"
#include "image/stack/align/match_store.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/master_operations.h"
#include "image/window/list/window_list.h"
#include "image/window/list/image_desc_dialog.h"
#include "image/window/list/image_list_files.h"
#include "platform/files/native_path.h"
#include "platform/qt/desktop_trash.h"
#include "platform/qt/menu.h"
#include "platform/qt/message_box.h"
#include "uikit/controls/drag_list.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/drag_list_dialog.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/image_window_codes.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// F1 in the dialogs of these commands: the part on the image list.
constexpr int32_t kImageListHelp = 7763;

// Bundles what the file commands work on: the window as dialog parent, the document's list and the
// image file dialog data.
ListFileParts ListFiles(ImageWindow& view) {
    WindowServices& window = ServicesOf(view);
    return ListFileParts{window.AsWindow(), DocumentOf(view).List(), window.ImageFiles()};
}

// A new directory for the list's files, the window redrawn when entries changed.
void ChangeListPath(ImageWindow& view, int32_t position) {
    // Zero or a negative result leaves the document unmodified and the window as it is.
    if (ChangeImagePath(ListFiles(view), position) <= 0) return;
    DocumentOf(view).MarkModified();
    ServicesOf(view).Invalidate();
}

// What the commands remember until the program ends.
struct ListCommandMemory {
    // The limits are kept as the user typed them. The shift limit in particular is not squared
    // here; that happens only when it is handed to MarkEntries.
    double removeLimit = 0.0;
    bool removeFiles = false;
    double markLimit = 0.0;
    // These two are integers rather than bool because the edit dialog's rows work on int32_t
    // values.
    int32_t markGood = 1;
    int32_t unmarkBad = 1;
    double shiftLimit = 0.0;
    bool shiftMark = false;
    double rotationLimit = 0.0;
    bool rotationMark = false;
    // Both ends of the range count from 1, as the user sees them, while the list's positions count
    // from 0.
    int32_t rangeFirst = 1;
    int32_t rangeLast = 1;
};
// One object serves every image window, so a limit confirmed in one window is proposed in the
// next.
ListCommandMemory& Memory() {
    static ListCommandMemory memory;
    return memory;
}

bool TrashImageFile(const char* path) {
    return win::MoveToTrash(path);
}

bool DeleteImageFile(const char* path) {
    const std::string native = win::PathToNative(path);
    // The native path is a byte string in the file system's encoding. decodeName turns it into the
    // QString that QFile expects; treating the bytes as some other encoding could miss files with
    // umlauts in their names.
    return QFile::remove(QFile::decodeName(QByteArray(native.data(), int(native.size()))));
}

void ListChanged(ImageWindow& view) {
    DocumentOf(view).MarkModified();
    ServicesOf(view).UpdateTitle();
}

// A list that holds entries but is switched off does not count as in use.
bool ListInUse(const ImageDocument& doc) {
    return doc.List().active && doc.List().Count() > 0;
}

// A number with an option box; true on OK.
bool AskNumber(WindowServices& window, const char* caption, const char* prompt, const char* option,
               double& value, bool& checked, double max) {
    InputDlgSpec spec{};
    spec.Init(caption, prompt, kImageListHelp, option, checked);
    const double min = 0.0;
    DblInputDialog dialog(&window.AsWindow(), &spec, &value, &min, &max);
    // On Cancel the option is left alone. Callers pass copies of their remembered values and store
    // them only after true, so an abandoned dialog leaves no trace.
    if (dialog.RunModal() != win::IDOK) return false;
    // The dialog was given the spec by pointer, and the state of the option box is read back from
    // its flags.
    checked = (spec.flags & kInputOptionChecked) != 0;
    return true;
}

bool AskInt(WindowServices& window, const char* prompt, int32_t& value, int32_t min, int32_t max) {
    IntInputDialog dialog(&window.AsWindow(), "Bereich aus der Bilderliste entfernen", prompt,
                          &value, min, max, kImageListHelp);
    return dialog.RunModal() == win::IDOK;
}

// Takes a position counted from 0 and gives the file name, with the frame added when it is not 0,
// as in "name, Frame 3". A position without an entry gives an empty text.
std::string PositionText(const ImageList& list, int32_t position) {
    const int32_t slot = list.FindByNumber(position);
    if (slot < 0) return "";
    std::string text = list.Name(uint32_t(slot));
    if (const uint32_t frame = list.Entry(uint32_t(slot))->frame; frame != 0)
        text += ", Frame " + std::to_string(frame);
    return text;
}

void RemoveRange(ImageWindow& view) {
    WindowServices& window = ServicesOf(view);
    ImageList& list = DocumentOf(view).List();
    ListCommandMemory& m = Memory();
    const int32_t n = int32_t(list.Count());
    // The remembered range may come from a longer list: 40 becomes 12 in a list of 12. The clamp
    // needs n to be at least 1, which CmListCommand ensures by turning away an empty list before
    // it calls this.
    int32_t first = std::clamp(m.rangeFirst, 1, n);
    if (!AskInt(window, "Erster Eintrag des Bereichs, der aus Bilderliste entfernt werden soll:",
                first, 1, n))
        return;
    // The last entry is bounded below by the first one just chosen, so the range cannot be
    // reversed or empty.
    int32_t last = std::clamp(m.rangeLast, first, n);
    if (!AskInt(window, "Letzter Eintrag des Bereichs, der aus Bilderliste entfernt werden soll:",
                last, first, n))
        return;
    // Both numbers are remembered together, once neither question was cancelled, even if the final
    // warning is then declined.
    m.rangeFirst = first;
    m.rangeLast = last;
    std::string text = "Damit werden alle Einträge\n\nvon: " + PositionText(list, first - 1) +
                       "\n  bis: " + PositionText(list, last - 1) +
                       "\n\nin der momentanen Reihenfolge entfernt.";
    const int32_t masterPosition = list.MasterPosition();
    // MasterPosition counts from 0 and the range from 1, hence the added 1. For the range 3 to 5 a
    // master at position 3 is entry 4 and gets the extra line; a negative position means there is
    // no master to mention.
    if (masterPosition >= 0 && masterPosition + 1 >= first && masterPosition + 1 <= last)
        text += "\nDer Master-Eintrag (Position " + std::to_string(masterPosition + 1) +
                ") bleibt erhalten!";
    if (win::ShowMessageBox(&window.AsWindow(), text, "Bereich aus der Bilderliste entfernen",
                            win::MB_OKCANCEL | win::MB_ICONEXCLAMATION) != win::IDOK)
        return;
    // Back to positions from 0: entries 3 to 5 are the positions 2 to 4, both ends included.
    RemovePositionRange(list, first - 1, last - 1);
    ListChanged(view);
}

void RemoveByDeviation(ImageWindow& view) {
    ListCommandMemory& m = Memory();
    double limit = m.removeLimit;
    bool files = m.removeFiles;
    if (!AskNumber(ServicesOf(view), "Einträge mit großer Abweichung aus der Bilderliste entfernen",
                   "Einträge entfernen, deren &Abweichung größer ist als:",
                   "Bilddateien zu entfernten Einträgen in den &Papierkorb verschieben", limit,
                   files, 255.99609375))
        return;
    m.removeLimit = limit;
    m.removeFiles = files;
    // The file flag is combined with the criterion, and the trash function is passed along as the
    // way to dispose of a file. Without the flag only the entries are asked to go.
    RemoveEntries(DocumentOf(view).List(), kRemoveDeviation | (files ? uint32_t(kRemoveFiles) : 0u),
                  limit, TrashImageFile);
    ListChanged(view);
}

void RemoveUnaligned(ImageWindow& view) {
    WindowServices& window = ServicesOf(view);
    ImageList& list = DocumentOf(view).List();
    // The count chooses between the alternatives in the bars: one image gives "Soll die Datei des
    // nicht ausgerichteten Bildes", five give "Sollen die Dateien der 5 nicht ausgerichteten
    // Bilder".
    NewStr question = NewStr::NewStrPlural(
        "Soll||en| die Datei||en| de|s|r %d| nicht ausgerichteten Bilde|s|r| in den Papierkorb "
        "verschoben werden, wenn |sein|ihre| Eintr|ag|äge| gelöscht w|ird|erden|?",
        uint32_t(list.CountUnaligned()));
    // Yes removes the entries and moves their files to the trash, No removes the entries alone,
    // and Cancel changes nothing.
    const int answer =
        win::ShowMessageBox(&window.AsWindow(), question.Text(),
                            "Einträge nicht ausgerichteter Bilder aus der Liste entfernen:",
                            win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    if (answer == win::IDCANCEL) return;
    const int32_t failed =
        RemoveEntries(list, kRemoveUnaligned | (answer == win::IDYES ? uint32_t(kRemoveFiles) : 0u),
                      0.0, TrashImageFile);
    ListChanged(view);
    // The result counts files that could not be deleted. Their entries stay in the list, so the
    // user is told after the rest has been removed.
    if (failed > 0) {
        NewStr text = NewStr::NewStrPlural(
            "|Eine|%d| Bilddatei||en| konnte||n| nicht gelöscht werden und |der Eintrag wurde|die "
            "Einträge wurden| in der Bilderliste belassen!",
            uint32_t(failed));
        ErrorBoxTitled(&window.AsWindow(), text.Text(), "Einträge entfernen:");
    }
}

void SelectByDeviation(ImageWindow& view) {
    ImageList& list = DocumentOf(view).List();
    ListCommandMemory& m = Memory();
    const int32_t n = int32_t(list.Count());
    // A block makes sense only from two images on. Below that the three block rows get negated
    // ids, and the stored block range is not touched afterwards.
    const bool block = n >= 2;
    double limit = m.markLimit;
    int32_t mark = m.markGood, unmark = m.unmarkBad;
    int32_t useBlock = list.IsBlockRangeActive() ? 1 : 0;
    int32_t first = list.rangeFirst, last = list.rangeLast;
    // A stored range that is unset or reaches past the end is replaced by the whole list: 5 to 20
    // in a list of 12 becomes 1 to 12. The next test repairs a reversed range, so that 9 to 4
    // becomes 1 to 4.
    if (n < last || last == 0) {
        last = n;
        first = 1;
    }
    if (last < first) first = 1;
    // The rows point at the local variables above, and the dialog edits those. Memory and list are
    // written only after confirmation.
    AutoItem rows[6];
    AutoItem::InitDouble(rows[0], &limit, 0, 255.99609375, 1221);
    AutoItem::InitInt(rows[1], &mark, 0, 1, 1222);
    rows[1].checkIdOrDigits = -1222;
    AutoItem::InitInt(rows[2], &unmark, 0, 1, 1223);
    rows[2].checkIdOrDigits = -1223;
    AutoItem::InitInt(rows[3], &useBlock, 0, 1, block ? 1224 : -1224);
    rows[3].checkIdOrDigits = -1224;
    AutoItem::InitInt(rows[4], &first, 1, std::max(n, 1), block ? 1225 : -1225);
    AutoItem::InitInt(rows[5], &last, 1, std::max(n, 1), block ? 1226 : -1226);
    AutoItem* items[7] = {&rows[0], &rows[1], &rows[2], &rows[3], &rows[4], &rows[5], nullptr};
    static const AutoText kLabels[6] = {
        {"&Maximal zulässige Abweichung", 0},
        {"&Einträge, die das Limit nicht überschreiten, markieren", 1},
        {"Einträge, die das &Limit überschreiten, abwählen", 1},
        {"&Nur auf einen Bilderblock anwenden:", 1},
        {" ... &von Bild:", 0},
        {" ... &bis Bild:", 0},
    };
    AutoNEditDialog dialog(&ServicesOf(view).AsWindow(),
                           HDialogDef{kImageListHelp, 0, nullptr, nullptr}, items, kLabels);
    dialog.SetCaption("Einträge der Bilderliste auawählen:");
    dialog.RunModal();
    // The answer is asked of the class, not of this dialog object, so it has to be read before
    // another such dialog runs.
    if (!AutoNEditDialog::Confirmed()) return;
    m.markLimit = limit;
    m.markGood = mark;
    m.unmarkBad = unmark;
    if (block) {
        // The range 0, 0 switches the block off; the test above reads a last entry of 0 as unset.
        // The range is stored before the marking below.
        if (useBlock)
            list.SetBlockRange(first, last);
        else
            list.SetBlockRange(0, 0);
    }
    // Marking and unmarking are two passes with the same limit, and either may be switched off.
    // The unmarking code is the marking code plus 32, here 5 and 37. Only this command passes true
    // as the last argument.
    if (mark) MarkEntries(list, 5, limit, true);
    if (unmark) MarkEntries(list, 37, limit, true);
    ListChanged(view);
}

void SelectByShiftOrRotation(ImageWindow& view, bool rotation) {
    ListCommandMemory& m = Memory();
    // References pick the memory slot of the chosen criterion, so that shift and rotation keep
    // separate limits and options while sharing the code.
    double& remembered = rotation ? m.rotationLimit : m.shiftLimit;
    bool& option = rotation ? m.rotationMark : m.shiftMark;
    double limit = remembered;
    bool mark = option;
    if (!AskNumber(ServicesOf(view), "Einträge der Bilderliste abwählen oder markieren",
                   rotation ? "&Maximale Rotation (Betrag, in Grad):"
                            : "&Maximaler Abstand zum Master:",
                   "&Einträge, die das Limit nicht überschreiten, markieren", limit, mark,
                   rotation ? 180.0 : 181.01933598375618))
        return;
    remembered = limit;
    option = mark;
    // The shift limit is passed on squared, the rotation limit as it is in degrees. A distance of
    // 10 becomes 100, and the largest distance the dialog accepts becomes 32768.
    const double value = rotation ? limit : limit * limit;
    // The option chooses one action, not both: with it the entries within the limit are marked (7
    // or 6), without it those beyond the limit are unmarked (39 or 38).
    MarkEntries(DocumentOf(view).List(), rotation ? (mark ? 7 : 39) : (mark ? 6 : 38), value,
                false);
    ListChanged(view);
}

void EvaluateByWeighting(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    // If the weighting question is not confirmed, nothing is rated and the marks stay.
    if (!window.AskMatchWeighting(true)) return;
    ImageList& list = doc.List();
    const AlignSettings& s = doc.Alignment();
    const bool unmark = (s.options & kAlignUnmarkBad) != 0;
    // EvaluateMatches fills these as the report below reads them: 0 could not be rated, 1 newly
    // marked, 2 confirmed, 3 unmarked, 4 left unmarked. The last two are reported only when
    // unmarking was asked for.
    int32_t counts[5] = {};
    EvaluateMatches(list, s, kRateMarkGood | (unmark ? kRateUnmarkBad : 0), counts);
    NewStr text =
        NewStr::NewStrPlural("%d Eintr|ag|äge| wurde||n| neu markiert", uint32_t(counts[1]));
    if (counts[2] > 0) text.AppendFmtV(16, ", %d bestätigt", counts[2]);
    if (unmark) {
        text.AppendPlural(",\n%d Eintr|ag|äge| wurde||n| abgewählt", uint32_t(counts[3]));
        if (counts[4] > 0)
            text.AppendPlural(", %d |Eintrag ||bleib|t|en| unmarkiert", uint32_t(counts[4]));
    }
    // An active block is named in the report, since the counts then apply to that part of the
    // list.
    if (list.IsBlockRangeActive()) {
        text.AppendFmtV(16, "\n  (im Bilderblock von %d", list.rangeFirst);
        text.AppendFmtV(16, " bis %d)", list.rangeLast);
    }
    if (counts[0] > 0)
        text.AppendPlural(".\n%d Eintr|ag|äge| konnte||n| nicht bewertet werden.",
                          uint32_t(counts[0]));
    else
        text.AppendFmtV(0, ".");
    win::ShowMessageBox(&window.AsWindow(), text.Text(),
                        "Match-Bewertung:", win::MB_OK | win::MB_ICONINFORMATION);
    // Confirmed entries and those left unmarked keep their state, so a rating that only confirms
    // does not make the document modified.
    if (counts[1] > 0 || counts[3] > 0) ListChanged(view);
}

// The list dialog's adapter: one line per position with the entry's alignment,
// checked when the entry is marked, tagged when it is the master.
class ImageListData : public DragListData {
public:
    // The display options start as a copy of the document's word. Toggling changes this copy, and
    // Apply writes it back through the window.
    explicit ImageListData(ImageWindow& view)
        : view_(view), doc_(DocumentOf(view)), window_(ServicesOf(view)) {
        options = doc_.AutoApplyList();
    }

    void Fill(HDragList* box) override {
        const ImageList& list = doc_.List();
        std::string text;
        // Lines are built in position order, whereas the entries lie in slots. The line's number,
        // name and alignment therefore all come from the slot found for the position.
        for (int32_t p = 0; p < int32_t(list.Count()); ++p) {
            const int32_t slot = list.FindByNumber(p);
            if (slot < 0) continue;
            // The slot number travels in the upper bits of the flag word; it is shown only when
            // the numbered flag is also set.
            uint32_t flags = uint32_t(slot) << kAlignLineNumberShift;
            if (options & ImageDocument::kListShowPaths) flags |= kAlignLineFullPath;
            if (options & ImageDocument::kListShowNumbers) flags |= kAlignLineNumbered;
            if (doc_.ManualAlignSettings()[kManualWordOptions] & kManualSnapScale)
                flags |= kAlignLineCompactScale;
            text.clear();
            FormatAlignment(*list.Entry(uint32_t(slot)), list.Name(uint32_t(slot)), text, flags);
            intptr_t state = list.Entry(uint32_t(slot))->IsMarked() ? intptr_t(kEntryChecked) : 0;
            if (slot == list.master) state |= kEntryTagged;
            box->AddWithData(text.c_str(), state);
        }
    }

    // Carries the dialog's state into the list in a fixed order: options, deletions and moves,
    // marks, then the master. True tells that a master change was attempted. A null box stores the
    // options and nothing else.
    bool Apply(HDragList* box) override {
        window_.SetAutoApplyList(uint16_t(options));
        if (!box) return false;
        ImageList& list = doc_.List();
        bool changed = false;
        // When the user has deleted every line, the list is cleared in one go instead of replaying
        // the log, which is dropped.
        if (box->GetCount() == 0) {
            RemoveEntries(list, kRemoveAll, 0.0);
            ClearLog();
            ListChanged(view_);
            return false;
        }
        // Steps are replayed in the order they were made, because each position refers to the list
        // as the steps before it left it. After position 2 is removed, a following move from 2
        // concerns the entry that was at 3.
        for (const dragresult& step : Log()) {
            const int32_t slot = list.FindByNumber(step.from);
            if (slot < 0) continue;
            // A negative target stands for a deleted line.
            if (step.to < 0)
                list.RemoveSlot(uint32_t(slot));
            else
                MovePosition(list, step.from, step.to);
            changed = true;
        }
        // The log is emptied once replayed. Apply can run several times in one dialog, from a menu
        // command and again on closing, and a kept log would remove and move entries a second
        // time.
        ClearLog();
        auto* checks = dynamic_cast<ChkDragList*>(box);
        int32_t tagged = -1;
        // After the replay the list has the order of the box, so a line number can be used as a
        // position here; reading the marks any earlier would give them to the wrong entries.
        for (int32_t line = 0; checks && line < box->GetCount(); ++line) {
            const int32_t slot = list.FindByNumber(line);
            if (slot < 0) continue;
            ImageListEntry& e = *list.Entry(uint32_t(slot));
            if (e.IsMarked() != checks->IsChecked(line)) {
                e.SetMarked(checks->IsChecked(line));
                changed = true;
            }
            // The slot is only remembered here; a tag that still sits on the present master asks
            // for no change.
            if (checks->IsTagged(line) && slot != list.master) tagged = slot;
        }
        if (changed) doc_.MarkModified();
        // The master changes after the marks: it marks the old master itself.
        // The lines show the re-referenced alignments, or the master that
        // stayed when the change was declined.
        if (tagged < 0) return false;
        window_.MasterOps().SelectMasterEntry(tagged,
                                              !(options & ImageDocument::kListMasterWithoutAsking));
        return true;
    }

    // The meaning of data depends on the code: a pointer to the line number for a selection, the
    // menu to fill, a command id, a line number for editing and deleting, or a path for the
    // negative codes.
    intptr_t Request(HDragList* box, int32_t code, intptr_t data) override {
        switch (code) {
        case kReqSelect:
        case kReqSelectAfterDelete: {
            // The line's entry as the list held it before the dialog's edits.
            const int32_t line = data ? *reinterpret_cast<const int32_t*>(data) : -1;
            const int32_t position = line >= 0 ? MapIndex(line) : -1;
            using L = WindowListCommands;
            // After a deletion the flag to show again is added to the ordinary selection's flags.
            const uint32_t flags = code == kReqSelect ? L::kShowFollowAlignment
                                                      : L::kShowFollowAlignment | L::kShowAgain;
            // The result is inverted: 0 when the entry was shown, 1 when it was not.
            return !window_.ListCommands().ShowListEntry(position, flags);
        }
        case kReqMenu:
            return FillMenu(*reinterpret_cast<win::Menu*>(data));
        case kReqCommand:
            return Command(box, win::UINT(data));
        case kReqEdit:
            return EditEntry(int32_t(data));
        case kReqMatch:
        case kReqMatchAll:
            return DeleteWithFile(int32_t(data), code == kReqMatch);
        default:
            if (code < 0) return HasPath(int32_t(uint32_t(code) & 0x7FFFFFFFu), data);
            return 0;
        }
    }

private:
    intptr_t FillMenu(win::Menu& menu) {
        RegisterImagewinResources();
        std::unique_ptr<win::Menu> loaded = win::Menu::Load(kImageListMenu);
        if (!loaded) return 0;
        menu = *loaded;
        // The check marks are set from the options each time the menu is requested, so they follow
        // the last toggle.
        menu.CheckItem(kShowPaths, options & ImageDocument::kListShowPaths);
        menu.CheckItem(kShowNumbers, options & ImageDocument::kListShowNumbers);
        menu.CheckItem(kMasterWithoutAsking, options & ImageDocument::kListMasterWithoutAsking);
        return 1;
    }

    intptr_t Command(HDragList* box, win::UINT id) {
        switch (id) {
        case kShowPaths:
        case kShowNumbers:
            // The exclusive or flips just the one option. Apply then takes the box's pending edits
            // into the list as well, not only the option word.
            options ^=
                id == kShowPaths ? ImageDocument::kListShowPaths : ImageDocument::kListShowNumbers;
            Apply(box);
            return 2;
        case kMasterWithoutAsking:
            options ^= ImageDocument::kListMasterWithoutAsking;
            // This option does not alter the lines, so only the option word is stored and pending
            // edits stay pending.
            Apply(nullptr);
            return 1;
        case kChangePath: {
            const int32_t line = box ? box->GetSelIndex() : -1;
            // Without a selected line the position is -1, the same value the whole-list command
            // passes.
            ChangeListPath(view_, line >= 0 ? MapIndex(line) : -1);
            return 2;
        }
        default:
            return 0;
        }
    }

    // The entry of a line as it was before the dialog's edits, which the list
    // takes only on OK.
    intptr_t EditEntry(int32_t line) {
        const int32_t slot = doc_.List().FindByNumber(MapIndex(line));
        if (slot < 0) return 0;
        ImageDocument& doc = doc_;
        WindowServices& window = window_;
        // The callback holds references to the document and the window. The dialog is modal and
        // local to this call, so both outlive it.
        ImageDescDialog dialog(window.AsWindow(), doc.List(), window.ImageFiles(), slot,
                               [&doc, &window](int32_t edited, bool newFile) {
                                   doc.MarkModified();
                                   // A new file is shown at once; changed
                                   // coefficients only repaint.
                                   if (newFile)
                                       window.ListCommands().ShowListEntry(
                                           edited, WindowListCommands::kShowBySlot |
                                                       WindowListCommands::kShowAgainEdited);
                                   else
                                       window.Invalidate();
                               });
        dialog.RunModal();
        return 2;
    }

    // MapIndex leads from the line shown now back to the position before the pending edits, which
    // is the order the list still has. Looking up the bare line number would hit the wrong entry
    // after a move.
    int32_t SlotOfLine(int32_t line) const { return doc_.List().FindByNumber(MapIndex(line)); }

    // Deletes the file of a line's entry (to the trash or directly): 0 nothing
    // happens, 1 only this line goes, else the path whose lines all go.
    intptr_t DeleteWithFile(int32_t line, bool toTrash) {
        const ImageList& list = doc_.List();
        const int32_t slot = SlotOfLine(line);
        if (slot < 0) return 0;
        path_ = list.Name(uint32_t(slot));
        // The test compares files, not entries: another frame from the master's file is refused
        // too, because deleting the file would take the master with it.
        if (list.HasMaster() && path_ == list.Name(uint32_t(list.master))) {
            win::ShowMessageBox(&window_.AsWindow(),
                                "Die zum Löschen ausgewählte Datei enthält auch den Master-Frame\n "
                                "und kann deshalb nicht gelöscht werden!",
                                "Eintrag und Datei löschen:", win::MB_OK | win::MB_ICONEXCLAMATION);
            return 0;
        }
        const uint32_t frame = list.Entry(uint32_t(slot))->frame;
        // Further frames are looked for in the two neighbouring slots: a lower frame before, a
        // higher one after. For frame 3 in slot 5, frame 2 of the same file in slot 4 is enough to
        // raise the question.
        auto sameFile = [&](int32_t other, bool left) {
            if (other < 0 || uint32_t(other) >= list.Count() || path_ != list.Name(uint32_t(other)))
                return false;
            const uint32_t f = list.Entry(uint32_t(other))->frame;
            return left ? f < frame : f > frame;
        };
        intptr_t result = 1;
        if (sameFile(slot - 1, true) || sameFile(slot + 1, false)) {
            const int answer = win::ShowMessageBox(
                &window_.AsWindow(),
                "Aus der zum Löschen gewählten Datei befinden sich noch weitere Frames in der "
                "Liste!\nSoll die Datei trotzdem gelöscht und die weiteren Einträge entfernt "
                "werden?",
                "Eintrag und Datei löschen:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
            // No keeps the file and lets only this line go; Cancel keeps both.
            if (answer == win::IDNO) return 1;
            if (answer != win::IDYES) return 0;
            // The returned pointer refers to path_, which is a member so that it survives this
            // call. It holds until the next deletion request assigns a new path.
            result = reinterpret_cast<intptr_t>(path_.c_str());
        }
        // The file is dealt with before the line: if it cannot be removed, 0 is returned and the
        // line stays.
        if (!(toTrash ? TrashImageFile(path_.c_str()) : DeleteImageFile(path_.c_str()))) return 0;
        return result;
    }

    // 1 when the entry of the line has exactly this path.
    intptr_t HasPath(int32_t line, intptr_t path) const {
        const int32_t slot = SlotOfLine(line);
        return slot >= 0 && path &&
               std::strcmp(doc_.List().Name(uint32_t(slot)), reinterpret_cast<const char*>(path)) ==
                   0;
    }

    // Commands of the owner's part of the context menu.
    enum : win::UINT {
        kShowPaths = 1373,
        kShowNumbers = 1374,
        kMasterWithoutAsking = 1375,
        kChangePath = 1376,
    };
    ImageWindow& view_;
    ImageDocument& doc_;
    WindowServices& window_;
    std::string path_; // the file of the last deletion request
};

// The list dialog takes its state into the list on OK, while its lines exist.
class ImageListDialog : public DragListDialog {
public:
    using DragListDialog::DragListDialog;
    VQ_DECLARE_RESPONSE_TABLE(ImageListDialog);

protected:
    bool CanClose() override {
        Apply();
        return DragListDialog::CanClose();
    }
    // The menu button opens the lines' context menu below itself.
    void MenuButton() {
        HDragList* lines = List();
        if (!lines) return;
        // The menu acts on the entry under its point: the selected line.
        const int32_t line = lines->GetSelIndex();
        const int h = lines->ItemHeight();
        const int y = line >= 0 ? (line - lines->GetTopIndex()) * h + h / 2 : -h;
        lines->ContextMenuAt(lines->ClientToScreen(win::POINT{h, y}));
    }

private:
    static constexpr int kMenuButton = 1112;
};
VQ_DEFINE_RESPONSE_TABLE(ImageListDialog, DragListDialog,
                         win::OnCommand<&ImageListDialog::MenuButton>(kMenuButton))

void EditList(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    ImageList& list = doc.List();
    // The list is activated only with the user's consent; declining ends the command before the
    // dialog opens. An empty list is not asked about and ends at the test below.
    if (!list.active && list.Count() > 0) {
        if (win::ShowMessageBox(
                &window.AsWindow(),
                "Die Bilderliste enthält Dateien, ist aber deaktiviert: Soll die Liste aktiviert "
                "werden?",
                "Bilderliste bearbeiten:", win::MB_OKCANCEL | win::MB_ICONQUESTION) != win::IDOK)
            return;
        list.active = true;
    }
    if (!ListInUse(doc)) return;
    RegisterImagewinResources();
    // The adapter is declared before the dialog that points to it, so it is destroyed after it.
    ImageListData data(view);
    // The flag for applying at once is cleared, so edits gather in the log until Apply replays
    // them. The adapter depends on this when it maps lines back to old positions.
    int32_t style = 0x1C93 & ~DragListData::kApplyAtOnce;
    if (list.HasMaster()) style |= kDragTagSticky;
    ImageListDialog dialog(&window.AsWindow(), kImageListDialog, style, &data, nullptr, 7652,
                           nullptr);
    dialog.RunModal();
    // Selecting lines may have shown other entries in the window, so the preview is ended here.
    // The title is refreshed separately only when EndPreview returns false.
    if (!window.ListCommands().EndPreview()) window.UpdateTitle();
}

} // namespace

void WindowListCommands::CmListCommand(win::UINT id) {
    // Editing comes before the test for a list in use, because EditList itself offers to activate
    // a list that is switched off.
    if (id == CM_BV_EDITLIST) {
        EditList(view_);
        return;
    }
    if (!ListInUse(doc_)) return;
    ImageList& list = doc_.List();
    // Cases that break share the ListChanged call at the end. Cases that return bypass it, among
    // them the commands with a dialog, which must leave the document unmodified when cancelled.
    switch (id) {
    case CM_BV_REMOVEUNMARKED:
        RemoveEntries(list, kRemoveUnmarked, 0.0);
        break;
    case CM_BV_REMOVEMISSING:
        RemoveEntries(list, kRemoveMissing, 0.0);
        break;
    case CM_BV_REMOVEALL:
        RemoveEntries(list, kRemoveAll, 0.0);
        break;
    case CM_BV_REMOVEDUPLICATES:
        RemoveEntries(list, kRemoveDuplicates, 0.0);
        break;
    case CM_BV_REMOVERANGE:
        RemoveRange(view_);
        return;
    case CM_BV_CHANGEPATH:
        ChangeListPath(view_, -1);
        return;
    case CM_BV_RENAMEFILES:
        // Only the modified state is set here, and only if at least one file was renamed.
        if (RenameListFiles(ListFiles(view_)) > 0) doc_.MarkModified();
        return;
    case CM_BV_COPYMARKED:
    case CM_BV_MOVEMARKED:
    case CM_BV_COPYUNMARKED:
    case CM_BV_MOVEUNMARKED:
        // The four commands share one function, which gets the distance of the id from the first
        // of them: 0 for copying the marked files. Renumbering these ids would change what is done
        // with the files.
        if (MoveImageFiles(ListFiles(view_), int32_t(id - CM_BV_COPYMARKED))) doc_.MarkModified();
        return;
    case CM_BV_REMOVEDEVIATION:
        RemoveByDeviation(view_);
        return;
    case CM_BV_REMOVEUNALIGNED:
        RemoveUnaligned(view_);
        return;
    case CM_BV_MARKALL:
        MarkEntries(list, 1, 0.0, false);
        break;
    case CM_BV_UNMARKALL:
        MarkEntries(list, 33, 0.0, false);
        break;
    case CM_BV_RESETALL:
        MarkEntries(list, 2, 0.0, false);
        break;
    case CM_BV_SELECTDEVIATION:
        SelectByDeviation(view_);
        return;
    case CM_BV_SELECTSHIFT:
        SelectByShiftOrRotation(view_, false);
        return;
    case CM_BV_SELECTROTATION:
        SelectByShiftOrRotation(view_, true);
        return;
    case CM_BV_INVERTMARKS:
        MarkEntries(list, 3, 0.0, false);
        break;
    case CM_BV_RESETSIZES:
        MarkEntries(list, 4, 0.0, false);
        return;
    case CM_BV_RESTOREORDER:
        MarkEntries(list, 8, 0.0, false);
        return;
    case CM_BV_FIXORDER:
        FixOrder(list);
        return;
    case CM_BV_EVALUATEMATCHES:
        EvaluateByWeighting(view_);
        return;
    default:
        return;
    }
    ListChanged(view_);
}

void WindowListCommands::CeListCommand(win::CommandEnabler& ce) {
    bool on = ListInUse(doc_);
    // Editing is offered for an inactive list too, matching the handler, which can activate it.
    if (ce.id == CM_BV_EDITLIST) on = doc_.List().Count() > 0;
    // The count is asked only when the list is in use, and the command is off when no entry is
    // unaligned, so its question never speaks of zero images.
    if (ce.id == CM_BV_REMOVEUNALIGNED) on = on && doc_.List().CountUnaligned() > 0;
    ce.Enable(on);
}
