/*
 * Aligns the frames of an image list to the stars of the master. RunAutoMatchDialog edits the
 * settings and analyses the master; RunAlignment then copies list, settings and master stars into
 * an AlignJob, so the analysis has to come first. AlignProgressDialog owns the job and reads one
 * frame per step, sending each to the window with WM_BV_ALIGNONE. EvAlignOne matches it and stores
 * the result in the window's own list, where it looks the entry up again because that list may
 * have changed meanwhile. When the run ends, the collected log goes to the window and is shown
 * through EvAlignResult.
 */
#include "image/window/align/auto_align.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "image/calib/correction/corr_iter.h"
#include "image/io/image_file_iter.h"
#include "image/stack/align/align_settings.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/stack_options.h"
#include "image/stack/align/master_stars.h"
#include "image/stack/frames/reader_correction.h"
#include "image/stack/align/match_store.h"
#include "image/stack/align/star_list.h"
#include "image/stack/align/star_match.h"
#include "image/window/view/auto_rows.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/align/window_alignment.h"
#include "image/window/align/distortion_commands.h"
#include "image/window/bitmap_frame.h"
#include "image/window/files/image_file_open.h"
#include "image/window/stack_correction.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

// F1 in the dialogs of these commands: the part on the automatic alignment.
constexpr int32_t kAutoAlignHelp = 7764;

constexpr uint32_t kBoxMask = 0x3FFF; // fourteen boxes, one per option bit
constexpr const char* kAttention = "Achtung:";

// What the dialog keeps from one call to the next (its static description).
struct AutoMatchMemory {
    // Kept apart from the settings, which hold 0 while the hot pixel box is off and so lose the
    // radius last entered.
    int32_t hotRadius = 1;
};
AutoMatchMemory& Memory() {
    static AutoMatchMemory memory;
    return memory;
}

// An unset option word has every bit on, so its block bit says nothing and counts as off.
bool ListBlockFlag(const ImageList& list) {
    return list.stackOptions != kStackOptionsUnset && (list.stackOptions & kStackBlockRange);
}

void SetListBlockFlag(ImageList& list, bool on) {
    // An unset word is replaced by the defaults first; changing one bit of it directly would leave
    // all the other options switched on.
    uint16_t options = list.stackOptions == kStackOptionsUnset
                           ? uint16_t(list.DefaultStackOptions(false) & kStackListOptionsMask)
                           : list.stackOptions;
    options = uint16_t(on ? options | kStackBlockRange : options & ~kStackBlockRange);
    list.stackOptions = options;
}

// The block range as the block edits start with it.
void ValidBlockRange(ImageList& list) {
    // Brings the 1-based range into the list: with 20 entries, 5-30 becomes 1-20 and 8-5 becomes
    // 1-5. An empty list gives 1-1, so the edits have a valid start.
    const int32_t entries = int32_t(list.Count());
    if (list.rangeLast == 0 || list.rangeLast > entries) {
        list.rangeFirst = 1;
        list.rangeLast = std::max(1, entries);
    }
    if (list.rangeFirst > list.rangeLast) list.rangeFirst = 1;
}

// The count of master stars that matter: those in the section when the list
// keeps one.
int32_t MasterStarsInSection(const StarList& master) {
    // A negative section count means that no section is set; 0 is a real result, a section without
    // stars.
    return master.sectionCount >= 0 ? master.sectionCount : master.Count();
}

class AutoMatchDialog : public AutoInputDialog {
public:
    // `spec` and `items` belong to the caller and point at its variables, so they must outlive the
    // modal run.
    AutoMatchDialog(ImageWindow& view, AutoDlgSpec* spec, AutoItem* const* items, int32_t mode)
        : AutoInputDialog(&ServicesOf(view).AsWindow(),
                          HDialogDef{kAutoAlignHelp, kAutoMatchDialog, nullptr, nullptr}, spec,
                          items, nullptr),
          mode_(mode) {}

protected:
    void SetupWindow() override {
        AutoInputDialog::SetupWindow();
        if (mode_ & kMatchModeIdentify) SetWindowText("Sterne identifizieren");
        if (mode_ & kMatchModeTemplate)
            SetWindowText("Bilder ausrichten mit Verzeichnungskorrekturvorlage");
        const bool templ = (mode_ & kMatchModeTemplate) != 0;
        // Boxes 11 and 12 exclude each other: the template mode shows the second, the other modes
        // the first.
        ShowDlgItem(this, kAutoMatchFirstBox + 11, !templ);
        ShowDlgItem(this, kAutoMatchFirstBox + 12, templ);
    }

private:
    int32_t mode_;
};

// The information box after "Jetzt Master ... analysieren".
void ShowMasterAnalysis(ImageWindow& view, int32_t found, bool withSection) {
    ImageDocument& doc = DocumentOf(view);
    const StarList& master = doc.MasterStars();
    std::string text;
    if (found <= 0) {
        text = "Im Master konnten mit den aktuellen Einstellungen keine Sterne identifiziert "
               "werden.\n(Farbebenen, Schwelle und Filtereinstellung überprüfen!)";
    } else {
        // The low three bits are the planes: 1 red, 2 green, 4 blue. None or all of them mean
        // luminance. Of two planes only one is named, green before red before blue, so 3 reads as
        // green.
        const int32_t planes = doc.Alignment().stars.colourChannels & 7;
        if (planes == 0 || planes == 7)
            text = "In der Luminanz";
        else if (planes & 2)
            text = "In der grünen Farbebene";
        else if (planes & 1)
            text = "In der roten Farbebene";
        else
            text = "In der blauen Farbebene";
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, " des Masters wurden %d Sterne identifiziert", found);
        text += buffer;
        // The first number counts the whole master; the second is taken from the star list, so the
        // section must have been set on it before.
        if (withSection) {
            std::snprintf(buffer, sizeof buffer, ", %d davon im aktuell eingestellten Ausschnitt.",
                          MasterStarsInSection(master));
            text += buffer;
        } else {
            text += ".";
        }
        StarListStatistics(master, text, true);
    }
    win::ShowMessageBox(&ServicesOf(view).AsWindow(), text,
                        "Master ausrichten:", win::MB_OK | win::MB_ICONINFORMATION);
}

} // namespace

// Returns true when the alignment may go on with the stored settings, false on cancel or an
// exception. Each button except cancel leaves the modal dialog; the loop below then does the
// button's work and opens the dialog again with the edited values until a choice passes all
// checks.
bool RunAutoMatchDialog(ImageWindow& view, bool always, int32_t mode, const Arry* image) {
    ImageDocument& doc = DocumentOf(view);
    try {
        RegisterImagewinResources();
        AlignSettings& s = doc.Alignment();
        ImageList& list = doc.List();
        StarList& master = doc.MasterStars();
        // A caller that does not insist on the dialog is spared it when the master already has
        // enough stars, counted in the section if there is one.
        if (!always && master.Count() > 0 && MasterStarsInSection(master) >= s.minStars)
            return true;

        const bool manual = (mode & kMatchModeManual) != 0;
        const bool identify = (mode & kMatchModeIdentify) != 0;
        const bool templ = (mode & kMatchModeTemplate) != 0;
        uint32_t options = s.options;
        // Without any plane chosen, green is preset, so that the dialog opens with a plane
        // selected.
        if (!(options & kAlignPlanes)) options |= kAlignGreen;
        // Keeping the old master stars has to be chosen anew each time the dialog is opened.
        options &= ~kAlignKeepMaster;
        // These bits are cleared here as well as partly disabled below, because a disabled box
        // passes its bit on unchanged.
        if (templ) {
            options &=
                ~(kAlignSkipMarked | kAlignKeepMaster | kAlignSkipAligned | kAlignTemplateMaster);
            if (mode & kMatchModeTemplateMaster) options |= kAlignTemplateMaster;
        }
        // The block choice belongs to the list, not to the alignment settings; it is mirrored into
        // the option word for its box and written back on acceptance.
        options = ListBlockFlag(list) ? options | kAlignBlock : options & ~kAlignBlock;
        AutoMatchMemory& memory = Memory();
        if ((options & kAlignHotPixels) && s.stars.hotPixelRadius > 0)
            memory.hotRadius = s.stars.hotPixelRadius;

        // Starts with every box enabled and takes away those that make no sense in the current
        // mode. The mask also decides which bits are read back from the dialog.
        uint32_t enabled = kBoxMask;
        // With an image handed in by the caller, the window's section is not offered.
        const bool sectionAllowed = ServicesOf(view).SectionOps().HasActiveSection() && !image;
        if (!sectionAllowed) enabled &= ~kAlignSectionOnly;
        if (manual || identify)
            enabled &= ~(kAlignUnmarkBad | kAlignSkipMarked | kAlignSkipAligned);
        if (identify) enabled &= ~(kAlignKeepMaster | kAlignCubicFit | kAlignTemplateMaster);
        if (identify || templ) enabled &= ~kAlignLinearThenCubic;
        if (list.Count() < 2 || manual || identify) enabled &= ~kAlignBlock;
        if (!templ) enabled &= ~kAlignTemplateMaster;

        ValidBlockRange(list);
        // The same condition governs the two range edits and, after acceptance, the writing of the
        // range to the list.
        const bool blockEdits = !manual && !identify && list.Count() >= 2;
        // The edits work on local copies, which also carry the entries from one round of the loop
        // to the next.
        int32_t border = s.stars.borderWidth;
        int32_t minStars = s.minStars;
        int32_t maxStars = s.stars.maxStars;
        double threshold = s.stars.threshold;
        int32_t first = list.rangeFirst, last = list.rangeLast;
        double limit = s.selectionLimit;
        int32_t hot = std::clamp(memory.hotRadius, 1, 9);
        // The sign tells whether peaks are fitted, and the complement keeps the radius while they
        // are not: 4 is stored as ~4 = -5, and ~(-5) gives 4 again.
        int32_t fit = s.stars.peakFitRadius >= 0 ? s.stars.peakFitRadius : ~s.stars.peakFitRadius;
        // With the fit switched off and no radius remembered, 4 is proposed for when the box is
        // ticked.
        if (!(options & kAlignPeakFits) && fit == 0) fit = 4;
        int32_t tolerance = s.patternTolerance;
        double minDistance = s.stars.minStarDistance;
        uint16_t scaleMode = s.scaleMode;

        for (;;) {
            // Built anew in each round; the items hold the addresses of the local variables, so
            // the dialog shows what was entered last.
            std::vector<AutoItem> rows;
            rows.push_back(IntItem(&border, -100000000, 100000000, 19312));
            rows.back().SetCheckBoxId(19313);
            rows.back().limits.i.min = 0;
            rows.push_back(IntItem(&minStars, 3, 10000, 19305, !identify));
            rows.push_back(IntItem(&maxStars, 3, identify ? 1000000 : 10000, 19308));
            rows.push_back(DblItem(&threshold, 0, 9999, 19310));
            rows.push_back(IntItem(&first, 1, 999999, 19306, blockEdits));
            rows.push_back(IntItem(&last, 1, 999999, 19307, blockEdits));
            rows.push_back(DblItem(&limit, -1000, 1000, 19303, !identify));
            rows.push_back(IntItem(&hot, 1, 9, 19309));
            rows.push_back(IntItem(&fit, 0, 50, 19304));
            rows.push_back(IntItem(&tolerance, 1, 50, 19311, !identify));
            rows.push_back(DblItem(&minDistance, 0, 1000, 19314));
            rows.back().SetCheckBoxId(19315);
            std::vector<AutoItem*> items;
            // The pointers are collected only now that all rows exist, since a push_back may move
            // the rows already there.
            for (AutoItem& row : rows)
                items.push_back(&row);
            // The null pointer ends the item list.
            items.push_back(nullptr);

            AutoDlgSpec spec{};
            spec.firstChoiceId = kAutoMatchOk;
            spec.result = int16_t((manual || identify) ? 0x8004 : 0);
            spec.checkId = kAutoMatchFirstBox;
            spec.checkMask = kBoxMask;
            spec.flagWord = options;
            spec.checkEnableMask = enabled;
            spec.groupId = kAutoMatchScaleGroup;
            spec.radioCount = 4;
            // Four radio buttons stand for the modes 0 to 3; a larger stored value selects the
            // last.
            spec.radioValue = int16_t(std::min<uint16_t>(scaleMode, 3));
            spec.radioEnableMask = identify ? 0 : 0xF;
            AutoMatchDialog dialog(view, &spec, items.data(), mode);
            dialog.RunModal();
            // 0 is cancel, 2 analyses the master at once, 3 opens the weighting; any other value
            // asks for acceptance.
            const int exit = spec.result;
            if (exit == 0) return false;
            // The disabled boxes keep their bits as they were.
            options = (spec.flagWord & enabled) | (options & ~enabled);
            scaleMode = uint16_t(spec.radioValue);

            // The detection parameters and the pattern tolerance are stored after each button but
            // cancel, so they stay even if the dialog is cancelled in a later round. The remaining
            // entries reach the settings only on acceptance.
            StarDetectParams& p = s.stars;
            p.peakFitRadius = (options & kAlignPeakFits) ? fit : ~fit;
            memory.hotRadius = hot;
            p.hotPixelRadius = (options & kAlignHotPixels) ? hot : 0;
            s.patternTolerance = uint16_t(tolerance);
            p.maxStars = maxStars;
            p.threshold = threshold;
            p.borderWidth = border;
            p.minStarDistance = minDistance;
            // Shifts the plane bits down to the lowest places, where ShowMasterAnalysis reads
            // them.
            p.colourChannels = int32_t((options & kAlignPlanes) >> 8);
            // A copy, so that the star limit raised for a section does not end up in the settings.
            StarDetectParams analysed = p;
            const ImageRect* section = (options & kAlignSectionOnly) && sectionAllowed
                                           ? ServicesOf(view).SectionOps().GetActiveSection()
                                           : nullptr;
            int32_t w = 0, h = 0;
            if (section && doc.ImageSize(w, h)) {
                // The whole master is analysed even with a section, so the limit grows with the
                // ratio of the areas for the section to get its share. With 100 stars, an image of
                // 4000 × 3000 and a section of 1000 × 1500 the factor is 8, and up to 800 stars
                // are sought.
                const double area = double(section->x.count) * double(section->y.count);
                if (area > 0)
                    analysed.maxStars = int32_t(double(maxStars) * (double(w) * double(h)) / area);
            }
            int32_t analysisMode = 0;
            if (templ) analysisMode = (options & kAlignTemplateMaster) ? 1 : 2;
            // Sets or clears the section on the master's star list. Fails only when a section is
            // set and no star lies in it; clearing it counts as success.
            const auto setSection = [&] {
                if (!section) {
                    master.SetSection(nullptr);
                    return true;
                }
                const StarWindow window{int32_t(section->x.start), int32_t(section->x.count),
                                        int32_t(section->y.start), int32_t(section->y.count)};
                return master.SetSection(&window) > 0;
            };

            // Analyses anew whatever the keep option says. The outcome of setSection is not needed
            // here, as the box states the count, 0 included.
            if (exit == 2) {
                const int32_t found =
                    AnalyseMaster(doc, &analysed, image, nullptr, true, analysisMode);
                setSection();
                ShowMasterAnalysis(view, found, section != nullptr);
                continue;
            }
            if (exit == 3) {
                // The weighting dialog reads and writes the unmark bit in the settings, so the
                // current options go there first. Afterwards that bit and the limit are fetched
                // back into the locals. It runs without its block rows, because this dialog has
                // its own.
                s.options = options;
                if (ServicesOf(view).Aligning().CmMatchWeighting(false)) {
                    options = (options & ~kAlignUnmarkBad) | (s.options & kAlignUnmarkBad);
                    limit = s.selectionLimit;
                }
                continue;
            }
            if (!identify) {
                // The existing stars are reused only when the user keeps them and there are some.
                const bool force = !(options & kAlignKeepMaster) || master.Count() == 0;
                const int32_t found =
                    AnalyseMaster(doc, &analysed, image, nullptr, force, analysisMode);
                // Compared with the count for the whole master; the section has a check of its own
                // below.
                if (found < minStars) {
                    ErrorBoxTitled(&ServicesOf(view).AsWindow(),
                                   "Im Masterframe konnten nicht genügend Sterne identifiziert "
                                   "werden!",
                                   kAttention);
                    continue;
                }
            }
            // Comes after the analysis, since the section's count has to be taken from the new
            // stars.
            if (!setSection()) {
                ErrorBoxTitled(&ServicesOf(view).AsWindow(),
                               "Im aktuell gewählten Ausschnitt des Masterframe konnten nicht "
                               "genügend Sterne identifiziert werden!\r\nGgf. muss die maximale "
                               "Sternzahl erhöht werden, damit im Ausschnitt genügend Sterne "
                               "gewählt werden.",
                               kAttention);
                continue;
            }
            // The tests run from left to right, so the question appears only for a cubic fit after
            // a linear one with a scale mode other than anisotropic. Anything but yes returns to
            // the dialog.
            if ((options & kAlignCubicFit) && (options & kAlignLinearThenCubic) &&
                scaleMode != kScaleAnisotropic &&
                win::ShowMessageBox(
                    &ServicesOf(view).AsWindow(),
                    "Die Bestimmung der Verzeichnungskorrektur liefert oft bessere Ergebnisse, "
                    "wenn die vorausgehende lineare Anpassung (hier und auch später bei der "
                    "Ausrichtung der Frames) anisotrop ausgeführt wird!\n\nSoll trotzdem isotrop "
                    "angepasst werden?",
                    "Lineare Transformation mit anschließender Verzeichnungskorrektur:",
                    win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
                continue;

            // Accepted.
            if (blockEdits) {
                // Without block edits the list keeps its range and flag untouched.
                list.rangeFirst = first;
                list.rangeLast = last;
                SetListBlockFlag(list, (options & kAlignBlock) != 0);
            }
            s.scaleMode = scaleMode;
            s.options = options;
            s.minStars = minStars;
            s.selectionLimit = limit;
            // Stored as start, count and step for x, then for y. A first value of -1 marks that no
            // section was used, and the other five are then left as they were.
            if (section) {
                s.masterSection[0] = int32_t(section->x.start);
                s.masterSection[1] = int32_t(section->x.count);
                s.masterSection[2] = section->x.step;
                s.masterSection[3] = int32_t(section->y.start);
                s.masterSection[4] = int32_t(section->y.count);
                s.masterSection[5] = section->y.step;
            } else {
                s.masterSection[0] = -1;
            }
            return true;
        }
    } catch (...) {
        // Reports the failure and answers like a cancel, so that no exception reaches the command
        // handlers.
        doc.ShowImageError(nullptr);
        return false;
    }
}

// ---------------------------------------------------------------------------
// The weighting of the match rating

bool WindowAlignment::CmMatchWeighting(bool withBlock) {
    // Edits copies of the five coefficients, the limit and the unmark option, and returns true
    // only after confirmation; a cancel leaves the settings alone. `withBlock` adds the rows for
    // the block range.
    AlignSettings& s = doc_.Alignment();
    ImageList& list = doc_.List();
    // Run before the range is copied, so that both edits start inside their limits of 1 to the
    // number of entries.
    ValidBlockRange(list);
    // A block is pointless with fewer than two frames; its rows then do not take effect on the
    // list.
    const bool block = withBlock && list.Count() >= 2;
    const int32_t entries = std::max(1, int32_t(list.Count()));
    double w[5];
    std::copy(s.weights, s.weights + 5, w);
    double limit = s.selectionLimit;
    int32_t unmark = (s.options & kAlignUnmarkBad) ? 1 : 0;
    int32_t useBlock = ListBlockFlag(list) ? 1 : 0;
    int32_t first = list.rangeFirst, last = list.rangeLast;
    AutoItem rows[10];
    for (int i = 0; i < 5; ++i)
        AutoItem::InitDouble(rows[i], &w[i], -10000, 10000, 1221 + i);
    AutoItem::InitDouble(rows[5], &limit, -10000, 10000, 1226);
    AutoItem::InitInt(rows[6], &unmark, 0, 1, 1227);
    rows[6].checkIdOrDigits = -1227;
    AutoItem::InitInt(rows[7], &useBlock, 0, 1, block ? 1228 : -1228);
    rows[7].checkIdOrDigits = -1228;
    AutoItem::InitInt(rows[8], &first, 1, entries, block ? 1229 : -1229);
    AutoItem::InitInt(rows[9], &last, 1, entries, block ? 1230 : -1230);
    // One place more than there are rows: the last stays null and ends the list.
    AutoItem* items[11] = {};
    for (int i = 0; i < 10; ++i)
        items[i] = &rows[i];
    // Matched to the rows by index, so a new row needs its label at the same place.
    static const AutoText kLabels[10] = {
        {"Koeffizient für &Sigma", 0},
        {"&Drift", 0},
        {"&Anteil der nicht identifizierten Sterne des Masters", 0},
        {"Mittlerer Stern-Durchmesser (&FWHM in Pixeln - 1)", 0},
        {"Abweichung der Skalierung von &1x", 0},
        {"&Grenzwert, den die Summe der Beiträge nicht überschreiten darf", 0},
        {"&Bilder, die den Grenzwert überschreiten, abwählen\n                   (Die Auswahl "
         "kann später noch angepasst werden!)",
         1},
        {"&Nur auf einen Bilderblock anwenden:", 1},
        {" ... &von Bild:", 0},
        {" ... b&is Bild:", 0},
    };
    AutoNEditDialog dialog(&window_.AsWindow(), HDialogDef{kAutoAlignHelp, 0, nullptr, nullptr},
                           items, kLabels);
    dialog.SetCaption("Koeffizienten für die Beiträge zur Match-Bewertung:");
    dialog.RunModal();
    // A static function that tells about the dialog just run, hence asked directly after RunModal.
    if (!AutoNEditDialog::Confirmed()) return false;
    std::copy(w, w + 5, s.weights);
    s.selectionLimit = limit;
    s.options = unmark ? s.options | kAlignUnmarkBad : s.options & ~kAlignUnmarkBad;
    // With the block in use its range is set; without it only the flag is cleared, and the old
    // range stays for the next time.
    if (block) {
        if (useBlock) {
            list.SetBlockRange(first, last);
        } else {
            SetListBlockFlag(list, false);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The alignment run

namespace {

// One alignment run: its own copy of the list, the frame reader, the settings
// and the master's stars, and the log line of the current frame.
struct AlignJob {
    // Slot and position differ: the slot indexes the entry in the list, the position is its place
    // in display order.
    int32_t current = -1; // slot of the current entry
    int32_t position = -1;
    int32_t end = 0;
    // A copy, so that the run keeps its own order and selection while the window's list can be
    // edited.
    ImageList list;
    ImageSettings imageSettings;
    ImageListOptions readOptions;
    // The window's bad pixels and RAW dark as the run began; null without them.
    std::unique_ptr<CorrIterCopy> correction;
    // Holds the current frame during the message to the window; Step frees it afterwards.
    std::unique_ptr<ImageFileIter> reader;
    Arry distortion; // empty without a template
    // Kept as a handle, because the window may close before the run's dialog; Destroy tests it
    // before sending.
    win::HWND target = win::HWND::Null;
    std::string log;
    // Also carries the match result of the current frame, which EvAlignOne resets for each one.
    AlignSettings settings;
    StarList master;
};

// The file name of a list entry's path (after the last separator).
const char* FileNamePart(const char* path) {
    // Returns a pointer into `path`, valid as long as the path itself; without a separator that is
    // its beginning.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

// The slot of the window list's entry with the same file, frame and (with
// `position` >= 0) position, searching from `from`.
int32_t FindMatching(const ImageList& list, const char* path, uint32_t frame, int32_t position,
                     int32_t from) {
    // The same file and frame can be listed more than once, so the search goes on behind each hit
    // until the position fits too. The first hit is enough when no position is asked for.
    for (int32_t s = list.FindByNameAndFrame(path, int32_t(frame), from); s >= 0;
         s = list.FindByNameAndFrame(path, int32_t(frame), s + 1))
        if (position < 0 || list.Entry(uint32_t(s))->position == position) return s;
    return -1;
}

// The window's entry that a stacking run's record names (by position only).
ImageListEntry* EntryAtPosition(ImageList& list, const ImageListEntry& record) {
    // File and frame are not compared: the record is trusted to come from a list in the same
    // order.
    const int32_t s = list.FindByNumber(record.position);
    return s >= 0 ? list.Entry(uint32_t(s)) : nullptr;
}

class AlignProgressDialog : public ProgressLogDialog {
public:
    // Takes over the job and prepares the walk through the block. The position starts one before
    // the first entry because Step raises it before use, and `end` is exclusive. Candidates are
    // counted with the same test Step uses, so the progress range agrees with the frames visited.
    AlignProgressDialog(ImageWindow* parent, std::unique_ptr<AlignJob> job)
        : ProgressLogDialog(&ServicesOf(*parent).AsWindow(), 0,
                            "Ausrichtung wird durchgeführt:", kAutoAlignHelp),
          job_(std::move(job)), formatWord_(DocumentOf(*parent).FormatWord()) {
        AlignJob& j = *job_;
        int32_t first = 0, last = 0;
        j.list.BlockRange(first, last);
        j.position = first - 1;
        j.end = std::min(last, int32_t(j.list.Count()));
        for (int32_t p = std::max(first, 0); p < j.end; ++p)
            if (j.list.NextCandidate(p, j.settings.options) >= 0) ++candidates_;
    }

    // Handles one candidate per call: finds it, gets its reader, starts reading the next one, has
    // the window match it and appends its log line. Returns the number of frames done, or a code
    // that ends or cancels the run.
    int Step() override {
        AlignJob& j = *job_;
        if (firstStep_) {
            firstStep_ = false;
            HideButton(0);
        }
        if (candidates_ == 0) return kStepDone;
        for (;;) {
            ++j.position;
            if (j.position >= j.end) {
                j.current = -1;
                return kStepDone;
            }
            // Places whose entry does not meet the selection options are passed over within the
            // same step.
            const int32_t slot = j.list.NextCandidate(j.position, j.settings.options);
            if (slot >= 0) {
                j.current = slot;
                break;
            }
        }
        const ImageListEntry* entry = j.list.Entry(uint32_t(j.current));
        const char* path = j.list.Name(uint32_t(j.current));
        BeginLogLine(path, entry->frame, j.position);
        bool loaded = false;
        // get() waits until the reading thread has finished and hands over its result, so the
        // reader is used by one thread at a time.
        if (ahead_.reader && ahead_.slot == j.current) {
            loaded = ahead_.loaded.get();
            j.reader = std::move(ahead_.reader);
        } else {
            // A frame read ahead that is not this one is not wanted.
            if (ahead_.reader) ahead_.loaded.wait();
            ahead_.reader.reset();
            j.reader = NewReader();
            loaded = j.reader->Load(path, int32_t(entry->frame), true, 1);
        }
        // Started before the window is asked, so that reading the next file overlaps with the star
        // search on this one.
        ReadNextAhead();
        // A frame that could not be read does not raise the count, so ignoring the error goes on
        // with the old progress value.
        int result = count_;
        // Grey frames kept as samples have no pixel array, so the array is demanded only for the
        // other kinds.
        if (loaded && (j.reader->Kind() == kSourceSamples || j.reader->GetArray())) {
            // SendMessage returns only after EvAlignOne has finished, so the job and its reader
            // can be passed by address. The handler adds its part of the log line to the job.
            const win::LRESULT answer =
                win::SendMessage(j.target, WM_BV_ALIGNONE, 0, reinterpret_cast<win::LPARAM>(&j));
            if (answer == 0)
                result = kStepDone;
            else if (answer == kAlignFailed)
                result = kStepCancelled;
            else
                result = ++count_;
        } else {
            const char* error = j.reader->ErrorText();
            const std::string text = error && *error ? error : "Lesefehler!";
            j.log += text;
            const int answer = win::ShowMessageBox(
                this, std::string(path) + ":\n\n" + text,
                "Fehler beim Lesen von:", win::MB_ABORTRETRYIGNORE | win::MB_ICONEXCLAMATION);
            if (answer == win::IDABORT) {
                // An abort cancels the run. A retry steps back by one place, so the next step
                // finds the same frame again; ignoring simply moves on.
                result = kStepCancelled;
            } else if (answer == win::IDRETRY && j.position >= 0) {
                --j.position;
            }
        }
        // The frame's memory is released before the next step, and the finished line is moved out
        // of the job's log.
        j.reader.reset();
        j.log += "\r\n";
        AppendLog(j.log);
        j.log.clear();
        return result;
    }

    // Passes the results on while the job still exists, then closes. If the image window has gone
    // already, both messages are left out.
    void Destroy(int retValue) override {
        if (IsCreated() && win::IsWindow(job_->target)) {
            // The master's star statistics and the whole log go to the window.
            AlignJob& j = *job_;
            if (j.list.HasMaster()) {
                // Kind 2 lets EvAlignOne store the star statistics of the master, which is not
                // visited as a candidate with a match of its own.
                win::SendMessage(j.target, WM_BV_ALIGNONE, 2, reinterpret_cast<win::LPARAM>(&j));
            }
            // A window closed before the log is shown (its closing ends this run)
            // drops it.
            NewStr text;
            if (GetLogText(text)) ShowAlignmentLogLater(j.target, std::move(text));
        }
        ProgressLogDialog::Destroy(retValue);
        // The dialog deletes itself once the event loop is back, unless its
        // image window (which owns it) went first.
        QWidget* owner = Parent() ? Parent()->Widget() : nullptr;
        if (owner) QTimer::singleShot(0, owner, [this] { delete this; });
    }

protected:
    void SetupWindow() override {
        ProgressLogDialog::SetupWindow();
        AlignJob& j = *job_;
        std::string text;
        if (candidates_ > 0) {
            char format[64];
            // The doubled percent sign survives as a placeholder for the running count: 12
            // candidates give "%d von 12 Bildern ausgerichtet".
            std::snprintf(format, sizeof format, "%%d von %d Bildern ausgerichtet", candidates_);
            SetRangeText(format, 0, candidates_);
            if (j.list.HasMaster()) {
                // BeginLogLine writes into the job's log, so the text is taken from there and the
                // log cleared for the first frame.
                BeginLogLine(j.list.MasterFileName(), j.list.MasterEntry()->frame, j.list.master);
                text = j.log;
                j.log.clear();
            }
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "< MASTER (%d", j.master.Count());
            text += buffer;
            // The bracketed section count appears only if the list's option word is really set; an
            // unset word has the section bit on as well.
            const int32_t inSection = MasterStarsInSection(j.master);
            if (j.master.Count() > 0 && inSection > 0 &&
                j.list.stackOptions != kStackOptionsUnset &&
                (j.list.stackOptions & kStackSectionOnly)) {
                std::snprintf(buffer, sizeof buffer, " [%d]", inSection);
                text += buffer;
            }
            text += ") >, ";
            StarListStatistics(j.master, text, false);
            text += "\r\n";
        } else {
            text = "Kein Bild erfüllt die Auswahlkriterien!";
        }
        AppendLog(text);
    }

private:
    // Overwrites the job's log instead of appending. Positions count from 0 and are shown from 1,
    // and frame 0 is not mentioned: position 4 with frame 2 gives "5: name.fit, 2: ".
    void BeginLogLine(const char* path, uint32_t frame, int32_t n) {
        AlignJob& j = *job_;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%d: ", n + 1);
        j.log = buffer;
        j.log += FileNamePart(path);
        if (frame != 0) {
            std::snprintf(buffer, sizeof buffer, ", %u", frame);
            j.log += buffer;
        }
        j.log += ": ";
    }
    // The line into the log edit at once (the tick shows the job's buffer before
    // the next step; the last step's line must not wait for it).
    void AppendLog(const std::string& line) {
        // A member rather than a local, so the text passed as a pointer stays in place until the
        // next line replaces it. The terminating zero is added by hand, as a vector has none.
        buffer_.assign(line.begin(), line.end());
        buffer_.push_back('\0');
        SetLogText(buffer_.data(), nullptr);
        ShowLog();
    }

    // A reader of a frame of the run, as every frame is read.
    std::unique_ptr<ImageFileIter> NewReader() {
        // Readers get the addresses of the job's settings and options, so they must not outlive
        // the job.
        AlignJob& j = *job_;
        auto reader = std::make_unique<ImageFileIter>(&j.imageSettings, &j.readOptions);
        ApplyCorrectionToReader(j.correction.get(), *reader);
        // A grey frame is searched from its samples, without a pixel array.
        reader->keepSamples = (formatWord_ & kFormatBayer) == 0;
        return reader;
    }

    // The next candidate's file is read on another thread while this frame's
    // stars are searched, so that the reading does not hold up the cores.
    // Not with a RAW dark, whose derived dark the readers share.
    void ReadNextAhead() {
        AlignJob& j = *job_;
        // Leaves nothing read ahead, so the next step loads its frame itself.
        if (j.correction && j.correction->RawDarks()) return;
        int32_t slot = -1;
        // Looks for the next frame exactly as Step will, so that the slot read ahead is normally
        // the one asked for.
        for (int32_t p = j.position + 1; p < j.end && slot < 0; ++p)
            slot = j.list.NextCandidate(p, j.settings.options);
        if (slot < 0) return;
        ahead_.slot = slot;
        ahead_.reader = NewReader();
        // The async policy forces a thread; a deferred call would only read once get() is reached.
        // Path and frame number are copied into the closure so the thread does not touch the list,
        // while the reader stays owned by `ahead_`.
        ahead_.loaded =
            std::async(std::launch::async, [reader = ahead_.reader.get(),
                                            path = std::string(j.list.Name(uint32_t(slot))),
                                            frame = int32_t(j.list.Entry(uint32_t(slot))->frame)] {
                return reader->Load(path.c_str(), frame, true, 1);
            });
    }

    std::unique_ptr<AlignJob> job_;
    uint32_t formatWord_; // of the window's images
    std::vector<char> buffer_;
    // Frames that pass the selection, the upper end of the progress range.
    int32_t candidates_ = 0;
    // Frames the window has dealt with, matched or not; Step returns it as the progress.
    int32_t count_ = 0;
    bool firstStep_ = true;
    // The frame read ahead; the reading is waited for before its reader goes.
    struct ReadAhead {
        int32_t slot = -1;
        std::unique_ptr<ImageFileIter> reader;
        // Declared after the reader and so destroyed before it; the future of a std::async thread
        // waits for the thread in its destructor. `ahead_` in turn stands after `job_`, so the
        // thread has ended before the settings its reader uses go.
        std::future<bool> loaded;
    } ahead_;
};

} // namespace

void WindowAlignment::CmDistortionCommand(win::UINT id) {
    const DistortionFollowUp next =
        DistortionCommand(doc_, window_.AsWindow(), window_.Frame(), int32_t(id));
    // Commands that only change the template need no follow-up; the others have the changed
    // template brought into the list.
    if (next.incorporate) IncorporateDistortionTemplate(next.realign, next.withMaster);
}

void WindowAlignment::CeDistortionCommand(win::CommandEnabler& ce) {
    EnableDistortionCommand(doc_, ce);
}

// Without realigning, the template's terms are written to the entries directly. Otherwise the
// match dialog opens in template mode and a full run follows if it is accepted. Nothing happens
// without a template.
void WindowAlignment::IncorporateDistortionTemplate(bool realign, bool withMaster) {
    if (!doc_.DistortionTemplate()) return;
    if (!realign) {
        ApplyDistortionToList(doc_, withMaster);
        return;
    }
    const int32_t mode = kMatchModeTemplate | (withMaster ? kMatchModeTemplateMaster : 0);
    if (RunAutoMatchDialog(view_, true, mode, nullptr)) RunAlignment(true);
}

void WindowAlignment::CeAlign(win::CommandEnabler& ce) {
    // Repeated at the start of CmAutoAlign, which therefore does not depend on the menu state.
    ce.Enable(doc_.HasSourceArray() && doc_.List().CountFrames() > 0);
}

void WindowAlignment::CmAutoAlign() {
    if (!doc_.HasSourceArray() || doc_.List().CountFrames() <= 0) return;
    if (!RunAutoMatchDialog(view_, true, 0, nullptr)) return;
    RunAlignment(false);
}

// Fills a job with everything the run needs and starts the progress dialog. It relies on the
// master's stars and the settings as RunAutoMatchDialog left them.
void WindowAlignment::RunAlignment(bool useTemplate) {
    auto job = std::make_unique<AlignJob>();
    job->list.Assign(doc_.List());
    CopyImageSettings(job->imageSettings, doc_.Settings());
    // The frames are read as the window reads its own images.
    job->readOptions = WindowReadOptions(doc_);
    job->correction = MakeReaderCorrection(doc_);
    job->settings = doc_.Alignment();
    // The run counts its matches from zero; the copy is reset, not the window's settings.
    job->settings.matchedCount = 0;
    job->master = doc_.MasterStars();
    job->target = window_.GetHandle();
    const Arry* distortion = useTemplate ? doc_.DistortionTemplate() : nullptr;
    if (distortion && distortion->NumDims() > 0) {
        job->distortion.Copy(*distortion, 0);
        // When the master takes part in the template, its entry gets the distortion terms as well,
        // in the window's list and in the job's copy. Both use the same slot, since the copy was
        // made a moment ago.
        if (doc_.Alignment().options & kAlignTemplateMaster && doc_.List().HasMaster()) {
            TRANS t = doc_.List().Entry(uint32_t(doc_.List().master))->trans;
            TransSetDistortion(t, distortion);
            doc_.List().Entry(uint32_t(doc_.List().master))->trans = t;
            job->list.Entry(uint32_t(doc_.List().master))->trans = t;
        }
    }
    // Once created, the dialog deletes itself through Destroy; if creation fails, it has to be
    // deleted here, and the job goes with it.
    auto* dialog = new AlignProgressDialog(&view_, std::move(job));
    if (!dialog->Create()) delete dialog;
}

// One message with several kinds: 0 matches the current frame of a job, 1 takes over an alignment
// record, 2 stores a job's master statistics, 3 hands out the window's list and 4 marks the
// document as modified. The kind fixes the type behind `record`, so sender and handler must agree
// on it. An answer of 0 makes Step end the run.
win::LRESULT WindowAlignment::EvAlignOne(win::WPARAM kind, win::LPARAM record) {
    if (!record) return 0;
    if (kind == 3) {
        *reinterpret_cast<ImageList**>(record) = &doc_.List();
        return kAlignGoOn;
    }
    if (kind == 4) {
        doc_.MarkModified();
        return kAlignGoOn;
    }
    if (kind == 1) {
        // A stacking run's alignment: taken only by an entry without a rating and
        // without a geometry of its own (the stacking record names it by position).
        const auto* e = reinterpret_cast<const ImageListEntry*>(record);
        ImageListEntry* target = EntryAtPosition(doc_.List(), *e);
        if (!target || target->deviation != 0 || !target->IsUntransformed()) return kAlignGoOn;
        target->shiftX = e->shiftX;
        target->shiftY = e->shiftY;
        target->angle = e->angle;
        target->scaling = e->scaling;
        target->aspect = e->aspect;
        target->trans = e->trans;
        doc_.MarkModified();
        return kAlignGoOn;
    }
    if (kind == 2) {
        // A finished run's master.
        const auto* job = reinterpret_cast<const AlignJob*>(record);
        if (!job->list.HasMaster()) return kAlignGoOn;
        const ImageListEntry* e = job->list.MasterEntry();
        const char* path = job->list.MasterFileName();
        // The entry at its old position is preferred, then the first with the same file and frame
        // anywhere. If neither exists, the entry has been removed and the statistics are dropped.
        int32_t s = FindMatching(doc_.List(), path, e->frame, e->position, 0);
        if (s < 0) s = FindMatching(doc_.List(), path, e->frame, -1, 0);
        if (s < 0) return kAlignGoOn;
        StoreStarStatistics(*doc_.List().Entry(uint32_t(s)), job->master);
        doc_.MarkModified();
        return kAlignGoOn;
    }
    if (kind != 0) return 0;

    AlignJob& job = *reinterpret_cast<AlignJob*>(record);
    ImageFileIter* reader = job.reader.get();
    const bool samples = reader && reader->Kind() == kSourceSamples;
    const Arry* image = reader && !samples ? reader->GetArray() : nullptr;
    // Noted in the log without ending the run; the entry in the window's list stays as it is.
    if (!samples && (!image || image->NumDims() != 2)) {
        job.log += "Enthält kein Bild!";
        return kAlignGoOn;
    }
    // The job's own entry, not the window's; the window's is looked up after the matching.
    ImageListEntry& frame = *job.list.Entry(uint32_t(job.current));
    const char* path = job.list.Name(uint32_t(job.current));
    // A fresh result for every frame; it starts from the frame's own distortion
    // terms (or the template's).
    job.settings.match = MatchResult{};
    TRANS start = job.settings.match.trans;
    if (job.distortion.NumDims() > 0)
        TransSetDistortion(start, &job.distortion);
    else
        TransCopyDistortion(start, TRANS(frame.trans), true);
    // Put in place before the matching, which receives the starting terms through the settings.
    job.settings.match.trans = start;

    StarList stars(job.settings.stars);
    const char* error =
        FindAndMatchStars(stars, *reader, doc_.FormatWord(), job.settings, job.master);
    // Sample frames have no array, so their size comes from the reader.
    const int32_t frameWidth = samples ? reader->width : image->DimSize(0);
    const int32_t frameHeight = samples ? reader->height : image->DimSize(1);
    // Appends the outcome to the log line and tells whether the match counts.
    const bool matched = StarMatchResult(job.log, job.settings, error);

    // Finds the window's entry at its old position. A matched frame that has moved is sought
    // anywhere in the list by the two searches below; one that has been removed is passed over.
    int32_t slot = FindMatching(doc_.List(), path, frame.frame, frame.position, 0);
    if (matched) {
        if (slot < 0) {
            slot = FindMatching(doc_.List(), path, frame.frame, -1, 0);
            if (slot < 0) return kAlignGoOn;
            // A second hit means that file and frame no longer identify the entry, so the user
            // decides whether the first one takes the data.
            if (FindMatching(doc_.List(), path, frame.frame, -1, slot + 1) >= 0) {
                const int answer = win::ShowMessageBox(
                    &window_.AsWindow(),
                    std::string(path) +
                        ":\n\nDieser Eintrag befindet sich nicht mehr an seiner ursprünglichen "
                        "Position und ist zudem mehrfach vorhanden, so dass er nicht mehr "
                        "eindeutig identifiziert werden kann!\n\nAusrichtungsdaten in den "
                        "ersten gefunden Eintrag übernehmen?",
                    "Fehler beim Ausrichten von:", win::MB_YESNO | win::MB_ICONEXCLAMATION);
                // No skips only this frame, while an answer other than yes or no cancels the whole
                // run.
                if (answer == win::IDNO) return kAlignGoOn;
                if (answer != win::IDYES) return kAlignFailed;
            }
        }
        ImageListEntry& target = *doc_.List().Entry(uint32_t(slot));
        // Writes to the window's list; the return value only chooses the mark in the log.
        const bool rated = StoreMatch(target, stars, job.settings, frameWidth, frameHeight);
        // Copies the result back, so that the job's list agrees with the window's for this frame.
        frame = target;
        job.log += rated ? "[+] " : "[  ] ";
        StarListStatistics(stars, job.log, false);
        doc_.MarkModified();
        return kAlignGoOn;
    }
    // For a frame without a match only the entry at its exact position is touched; there is no
    // search elsewhere, as there are no alignment data worth saving. It still takes the template's
    // distortion and loses its mark if that option is on.
    if (slot >= 0) {
        ImageListEntry& target = *doc_.List().Entry(uint32_t(slot));
        if (job.distortion.NumDims() > 0) {
            TRANS t = target.trans;
            TransSetDistortion(t, &job.distortion);
            target.trans = t;
        }
        if (job.settings.options & kAlignUnmarkBad) target.SetMarked(false);
    }
    return kAlignGoOn;
}

// Takes over the log and has it shown once the event loop is back, so that the closing progress
// dialog is not held up by the modal result box. Nothing is shown for an empty log or a window
// that is gone.
void ShowAlignmentLogLater(win::HWND window, NewStr&& log) {
    win::Window* target = win::Window::FromHandle(window);
    if (log.IsEmpty() || !target || !target->Widget()) return;
    // Shared, so that the closure stays copyable and the text is freed with it if the timer does
    // not fire.
    auto text = std::make_shared<NewStr>(std::move(log));
    // Bound to the window's widget: Qt drops the call if the widget is destroyed first.
    QTimer::singleShot(0, target->Widget(), [window, text] {
        // The window takes the text when it shows it; a closing one does not.
        auto* sent = new NewStr(std::move(*text));
        // A non-zero answer means the window has taken the text and freed it; with 0 it still
        // belongs here.
        if (!win::SendMessage(window, WM_BV_ALIGNRESULT, 0, reinterpret_cast<win::LPARAM>(sent)))
            delete sent;
    });
}

// Kind 0 shows an alignment log and takes ownership of it; kind 1 takes star statistics from a
// stacking record. It answers 1 in every case, which tells ShowAlignmentLogLater not to delete the
// text.
win::LRESULT WindowAlignment::EvAlignResult(win::WPARAM kind, win::LPARAM record) {
    if (!record) return 1;
    if (kind == 0) {
        // Owned from here on, so the text is freed on each way out, after the dialog that displays
        // it.
        std::unique_ptr<NewStr> text(reinterpret_cast<NewStr*>(record));
        CmntDialog dialog(&window_.AsWindow(), text.get(),
                          HDialogDef{kAutoAlignHelp, kCommentResultTemplate, nullptr, nullptr},
                          "Ausrichtungs-Ergebnis");
        dialog.RunModal();
        return 1;
    }
    if (kind == 1) {
        const auto* e = reinterpret_cast<const ImageListEntry*>(record);
        // Copies only the star values and leaves shift, angle and scaling alone; those arrive
        // through kind 1 of EvAlignOne. A position that is no longer in the list is ignored.
        if (ImageListEntry* target = EntryAtPosition(doc_.List(), *e)) {
            target->starsInSection = e->starsInSection;
            target->stars = e->stars;
            target->fwhm = e->fwhm;
            target->eccentricity = e->eccentricity;
            target->ellipticityAngle = e->ellipticityAngle;
            target->chi2 = e->chi2;
            target->drift = e->drift;
        }
    }
    return 1;
}
