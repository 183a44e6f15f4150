// The image window's list text-file commands: "Bilder-Li&ste" writes the list
// as a text file, "Liste &importieren" reads one into the list.
#include "core/strings/new_str.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/unknown_file.h"
#include "image/calib/settings/image_settings.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/image_list_edit.h"
#include "image/stack/list/image_list_text.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/section_operations.h"
#include "image/window/list/window_list.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/file_operations.h"
#include "image/window/files/image_file_open.h"
#include "datafiles/xdf_container.h"

#include <string>

namespace {

constexpr const char* kListFilter = "Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*|";
constexpr const char* kImportCaption = "Dateiliste importieren:";

// Export and import share this one object for the whole run of the program, so the settings made
// by one are still in it when the other opens its dialog.
FileDialogData& ListFiles() {
    static FileDialogData data;
    return data;
}

// The master of an imported list stands untransformed: a single entry simply
// loses its correction; otherwise the person chooses whether the other entries
// move by the master's correction too.
void CorrectMasterPosition(win::Window& owner, ImageList& list) {
    // Nothing to correct without a master, or when the master already stands untransformed; the
    // person is then not asked.
    if (!list.HasMaster()) return;
    ImageListEntry& master = *list.Entry(uint32_t(list.master));
    if (master.IsUntransformed()) return;
    if (list.Count() > 1 &&
        win::ShowMessageBox(&owner,
                            "Für das Master-Bild ist eine Positionskorrektur angegeben! Diese "
                            "Korrektur muss gelöscht werden.\nSoll die Position der anderen "
                            "Bilder ebenfalls um diese Korrektur des Masters verschoben werden?",
                            kImportCaption, win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES) {
        // Yes moves the other entries along with the master. On No, or with a single entry, only
        // the master's own geometry is cleared and the others keep their positions.
        MakeMaster(list, list.master);
        return;
    }
    master.ClearGeometry();
}

} // namespace

void WindowListCommands::CmExportImageList() {
    // The first entry's name is read below to propose a file name, so the list must not be empty.
    if (!doc_.List().active || doc_.List().Count() == 0) return;
    FileDialogData& files = ListFiles();
    files.SetParent(&window_.AsWindow());
    files.SetFilter(kListFilter);
    files.SetDefaultExtension("txt");
    files.SetName(doc_.List().Name(0), 0);
    files.SetExtension("txt");
    if (!files.RunSaveDialog("Bilder-Liste exportieren (*.txt)")) return;
    const std::string path = files.NameBuffer();
    std::string error;
    if (!WriteImageListText(path.c_str(), doc_.List(), window_.FileOps().ListTextWindow(), error))
        FileErrorBox(&window_.AsWindow(), path.c_str(), error.c_str(), nullptr, 0);
}

void WindowListCommands::CmImportImageList() {
    ImportImageList(nullptr);
}

// Returns 1 to keep, 0 to replace and -1 when cancelled. The list is asked about before the local
// image; if both are empty there is nothing to lose, so no question appears and the answer is 0.
int32_t WindowListCommands::AskKeepSelection() {
    const char* question =
        doc_.List().Count() > 0         ? "Sollen die bisher ausgewählten Bilder erhalten "
                                          "bleiben?"
        : doc_.LocalImage().Count() > 0 ? "Soll das lokale Bild erhalten bleiben?"
                                        : nullptr;
    if (!question) return 0;
    const int answer =
        win::ShowMessageBox(&window_.AsWindow(), question, "Bilder-Liste laden oder einfügen",
                            win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    return answer == win::IDCANCEL ? -1 : answer == win::IDYES ? 1 : 0;
}

// Three results: null when the record was read, an empty string when the person cancelled, and an
// error text otherwise. A caller must therefore tell the empty string from a real message.
const char* WindowListCommands::ReadListRecord(xdfile& file, int32_t ordinal) {
    const int32_t keep = AskKeepSelection();
    if (keep < 0) return "";
    ImageList& list = doc_.List();
    // A damaged record leaves the list as it was.
    ImageList kept;
    // Must be taken before the list is cleared, since it is what a failed reading puts back, also
    // when the record was only to be appended.
    kept.Assign(list);
    if (!keep) list.Clear();
    const char* error = list.AppendRecord(file, ordinal);
    if (error) {
        list.Assign(kept);
        return error;
    }
    // Reached only after a successful reading, so a failed one neither activates the list nor
    // marks the document modified.
    list.active = true;
    if (!keep) ShowListMasterFrame(view_, true);
    doc_.MarkModified();
    window_.UpdateTitle();
    return nullptr;
}

// Returns -1 when the question about keeping is cancelled, 0 when a later step is declined or the
// file cannot be read, otherwise the result of reading the rows. Without a name, or with an empty
// one, the person chooses the file.
int32_t WindowListCommands::ImportImageList(const char* name) {
    const int32_t keep = AskKeepSelection();
    if (keep < 0) return -1;
    const bool replace = keep == 0;
    std::string path = name ? name : "";
    if (path.empty()) {
        FileDialogData& files = ListFiles();
        files.SetParent(&window_.AsWindow());
        files.SetFilter(kListFilter);
        files.SetDefaultExtension("txt");
        if (!files.RunOpenDialog("Bilder-Liste importieren (*.txt)")) return 0;
        path = files.NameBuffer();
    }
    // A file that does not look like text is read only when the person says so.
    UnknownFile probe;
    const int16_t kind = probe.DetectFile(path.c_str()).kind;
    // A file that could not be opened skips this question and goes on to the reading, whose error
    // box then reports it.
    if (kind != kKindNotOpened && FileKindGroup(kind) != kKindText &&
        win::ShowMessageBox(&window_.AsWindow(),
                            "Bei der Datei scheint es sich nicht um eine Textdatei zu handeln! "
                            "Trotzdem importieren?",
                            kImportCaption, win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
        return 0;
    std::string text;
    if (!ReadTextFile(path.c_str(), text)) {
        FileErrorBox(&window_.AsWindow(), path.c_str(), "Lesefehler!", nullptr, 0);
        return 0;
    }
    // Filled while the text is read. Its description, format and sections reach the document only
    // further below, and only when the list was replaced.
    ImageListTextWindow window = window_.FileOps().ListTextWindow();
    ImageListTextHeader header;
    const int32_t rows = ImageListFromText(text, doc_.List(), window, header, replace);
    // Rows appended to a kept list leave the document's master, description, format and sections
    // alone; these are taken over only together with a whole new list.
    if (rows > 0 && replace) {
        if (header.masterProblem == 1)
            win::ShowMessageBox(&window_.AsWindow(),
                                "In der importierten Liste ist kein Master spezifiziert! Das erste "
                                "Bild wurde als Master ausgewählt.",
                                kImportCaption, win::MB_OK | win::MB_ICONEXCLAMATION);
        else if (header.masterProblem == 2)
            win::ShowMessageBox(&window_.AsWindow(),
                                "Der in der importierten Liste als Master spezifizierte Eintrag "
                                "existiert nicht!\nDas erste Bild wurde als Master ausgewählt.",
                                kImportCaption, win::MB_OK | win::MB_ICONEXCLAMATION);
        CorrectMasterPosition(window_.AsWindow(), doc_.List());
        doc_.Description().Assign(window.description.c_str());
        // Only the low byte is taken from the file, the high byte stays: 0x1203 with an imported
        // format of 5 becomes 0x1205. A file that names no format leaves the setting as it is.
        if (header.hasImageFormat)
            doc_.Settings().format =
                uint16_t((doc_.Settings().format & 0xFF00) | window.imageFormat);
        // A section the window does not have comes back as null and is passed over.
        for (int32_t k = 0; k < 3; ++k)
            if (ImageRect* r = window_.SectionOps().GetSection(k)) *r = window.sections[k];
    }
    // Holds for appended rows as well as for a replaced list.
    if (rows > 0) doc_.MarkModified();
    return rows;
}
