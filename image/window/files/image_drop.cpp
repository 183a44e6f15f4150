// Files dropped on an image window: one file is opened, several become the
// image list (its first entry shown), Ctrl adds them to the list and Shift
// computes the master dark from them.
#include "datafiles/dropped_files.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/window/master_operations.h"
#include "image/window/display_operations.h"
#include "core/strings/new_str.h"
#include "core/arrays/arry.h"
#include "image/window/files/window_files.h"
#include "image/window/files/image_file_open.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/window_settings.h"
#include "platform/base/drop_handle.h"
#include "platform/qt/keys.h"
#include "platform/qt/message_box.h"
#include "shell/client/velquo.h"
#include "shell/shell_messages.h"

#include "uikit/dialogs/hdialog.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kDropSeveralDialog = 19260, kDropOneDialog = 19261;
constexpr int kFirstChoice = 19262, kLastChoice = 19269;
constexpr int kOverwriteBox = 19270, kSettingsBox = 19271;
enum DropChoice : int {
    kLightFrames = 1,
    kAddLightFrames,
    kDarks,
    kFlats,
    kMasterDarkFile,
    kMasterBiasFile,
    kMasterFlatFile,
    kBadPixelMapFile
};

// The options of the drop dialog, kept while the program runs: bit 0 open the
// format settings after the first image, bit 1 replace the list without saving.
uint32_t g_dropOptions = 0;
int16_t g_dropChoice = kLightFrames;

// A click on a choice ends the dialog with it; an option box is enabled only
// when `available` has its bit.
class DropDialog : public HDialog {
public:
    DropDialog(win::Window* parent, int templateId, std::string title, uint32_t available)
        : HDialog(parent, HDialogDef{7670, templateId, nullptr, nullptr}), title_(std::move(title)),
          available_(available) {}
    VQ_DECLARE_RESPONSE_TABLE(DropDialog);

protected:
    void SetupWindow() override {
        HDialog::SetupWindow();
        if (!title_.empty()) SetWindowText(title_);
        // A master choice of the one-file dialog is not among those for several.
        if (!GetDlgItem(kFirstChoice + g_dropChoice - 1)) g_dropChoice = kLightFrames;
        CheckDlgButton(kFirstChoice + g_dropChoice - 1, 1);
        for (int bit = 0; bit < 2; ++bit) {
            const int box = bit == 0 ? kSettingsBox : kOverwriteBox;
            CheckDlgButton(box, (g_dropOptions >> bit) & 1);
            if (win::Window* w = GetDlgItem(box)) w->EnableWindow((available_ >> bit) & 1);
        }
    }

private:
    void CmChoice(win::UINT id) {
        g_dropChoice = int16_t(id - kFirstChoice + 1);
        g_dropOptions = (IsDlgButtonChecked(kSettingsBox) ? 1u : 0u) |
                        (IsDlgButtonChecked(kOverwriteBox) ? 2u : 0u);
        Destroy(g_dropChoice);
    }

    std::string title_;
    uint32_t available_;
};

VQ_DEFINE_RESPONSE_TABLE(DropDialog, HDialog,
                         win::OnCommandRange<&DropDialog::CmChoice>(kFirstChoice, kLastChoice))

std::string LowerExtension(const std::string& name) {
    std::string extension = std::filesystem::path(name).extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// A command file of the command language, by its extension.
bool IsCommandFile(const std::string& name) {
    return LowerExtension(name) == ".dcm";
}

// Project files among dropped light frames stay only when the person wants
// them; false when the drop is to end.
bool AskAboutProjectFiles(win::Window* owner, std::vector<std::string>& files) {
    const auto project = [](const std::string& f) {
        const std::string e = LowerExtension(f);
        return e == ".dpr" || e == ".dp~";
    };
    if (std::none_of(files.begin(), files.end(), project)) return true;
    const int answer = win::ShowMessageBox(
        owner, "Auch Projekt-Dateien in die Bilderliste aufnehmen?",
        "Bilder-Liste laden oder einfügen", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    if (answer == win::IDCANCEL) return false;
    if (answer == win::IDNO)
        files.erase(std::remove_if(files.begin(), files.end(), project), files.end());
    return !files.empty();
}

// The list's first entry shown after a change of the list; when it cannot be
// read, the list, its master and its use become `before` again, so that no
// entry of a file the reader refused stays behind. False then.
bool ShowFirstEntryOrRestore(ImageWindow& view, const ImageList& before) {
    WindowServices& window = ServicesOf(view);
    if (window.Files().ListFromSelection()) return true;
    DocumentOf(view).List().Assign(before);
    window.UpdateTitle();
    return false;
}

} // namespace

bool WindowFiles::ListFromSelection() {
    const std::string keptDescription = doc_.Description().Text() ? doc_.Description().Text() : "";
    doc_.List().master = 0;
    doc_.List().active = true;
    doc_.Description().Assign("");
    const std::string path = doc_.List().Name(0);
    // The first entry's image becomes the one on display.
    ImageSetAside aside(doc_);
    if (path.empty() || !OpenImageFileIntoView(view_, path.c_str(), 0, true)) {
        aside.GiveBack();
        doc_.Description().Assign(keptDescription.c_str());
        return false;
    }
    StoreLoadedImageSize(*doc_.List().Entry(0), doc_);
    doc_.SetImageSource(kSourceList);
    doc_.List().active = true;
    doc_.ImageChanged();
    // A single file joins the recent files; the folder is kept in any case.
    if (doc_.List().Count() == 1)
        window_.Files().ImageFileOpened(path.c_str());
    else
        SaveImageWindowSettings(view_, kSaveRecentDir);
    return true;
}

bool WindowFiles::ReplaceListWith(const std::vector<std::string>& files, bool ask) {
    if (ask && !QuerySaveBeforeListChange()) return false;
    ImageList keptList;
    keptList.Assign(doc_.List());
    doc_.List().Clear();
    for (const std::string& f : files)
        doc_.List().AddFromBuffer(f.c_str(), 1);
    if (!ShowFirstEntryOrRestore(view_, keptList)) return false;
    doc_.MarkModified();
    return true;
}

void WindowFiles::AddDroppedToList(const std::vector<std::string>& files) {
    ImageList keptList;
    keptList.Assign(doc_.List());
    // A picture read from a file and shown on its own (the list off, the file
    // none of its entries) is the first of the frames: the list becomes that
    // file, its master, before the others join it.
    ImageList& list = doc_.List();
    const std::string shown = window_.DisplayOps().ImagePath();
    if (doc_.HasLoadedImage() && !list.active && !shown.empty() &&
        list.FindByNameAndFrame(shown.c_str(), -1, 0) < 0) {
        if (!QuerySaveBeforeListChange()) return;
        list.Clear();
        list.AddFromBuffer(shown.c_str(), 1);
        if (list.Count() > 0) {
            list.master = 0;
            StoreLoadedImageSize(*list.Entry(0), doc_);
        }
    }
    for (const std::string& f : files)
        doc_.List().AddFromBuffer(f.c_str(), 1); // a video or a file of frames adds each frame
    if (doc_.HasLoadedImage()) {
        doc_.List().active = true;
        window_.UpdateTitle();
    } else if (!ShowFirstEntryOrRestore(view_, keptList)) {
        return;
    }
    doc_.MarkModified();
}

void WindowFiles::CmAddImages() {
    window_.ImageFiles().SetFilter(kImageFileFilter);
    window_.ImageFiles().SetOverrideName(nullptr);
    const uint32_t flags = window_.ImageFiles().DialogFlags();
    window_.ImageFiles().SetDialogFlags(flags | kOfnAllowMultiSelect);
    const bool chosen = window_.ImageFiles().RunOpenDialog("Weitere Bilder auswählen") != 0;
    window_.ImageFiles().SetDialogFlags(flags);
    if (!chosen) return;
    std::vector<std::string> files{window_.ImageFiles().NameBuffer()};
    for (const std::string& f : window_.ImageFiles().FurtherNames())
        files.push_back(f);
    window_.Files().AddDroppedToList(files);
}

void WindowFiles::CmUseList() {
    if (!doc_.List().active && doc_.List().Count() == 0) return;
    doc_.List().active = !doc_.List().active;
    window_.UpdateTitle();
}

void WindowFiles::CeUseList(win::CommandEnabler& ce) {
    ce.Enable(doc_.List().Count() > 0);
    ce.SetCheck(doc_.List().active ? 1 : 0);
}

win::LRESULT WindowFiles::EvDropFiles(win::WPARAM wParam, win::LPARAM) {
    const win::DropHandle* drop = win::DropHandleFromWParam(wParam);
    if (!drop) return 0;
    // Further drops wait until this one is handled.
    window_.AsWindow().DragAcceptFiles(false);
    // The handler runs just after the drop ended: the keys are those of the drop.
    const bool shift = win::GetKeyState(win::VK_SHIFT) < 0;
    const bool ctrl = win::GetKeyState(win::VK_CONTROL) < 0;
    std::vector<std::string> files;
    for (uint32_t i = 0; i < drop->names.size(); ++i) {
        std::string name;
        // The result tells whether a shortcut was resolved; the name is there
        // either way.
        GetDroppedFileName(*drop, i, name, true);
        if (!name.empty()) files.push_back(name);
    }
    if (files.empty()) {
        win::ShowMessageBox(window_.Frame(), "Unbekannte Objekte, nicht verwertbar!", "Velquo",
                            win::MB_OK | win::MB_ICONEXCLAMATION);
    } else if (!shift && !ctrl && drop->names.size() == 1 && IsCommandFile(files[0]) &&
               window_.Client()) {
        // A command file is run in the command-line window.
        window_.AsWindow().SetFocus();
        window_.Client()->Send(shell::WM_RUNCOMMANDTEXT, 0,
                               reinterpret_cast<win::LPARAM>(files[0].c_str()));
    } else if (shift) {
        window_.MasterOps().ComputeMasterFromFiles(kMasterDark, files, ctrl);
    } else if (ctrl) {
        if (AskAboutProjectFiles(window_.Frame(), files)) AddDroppedToList(files);
    } else {
        // Neither key: the user chooses what the files become.
        const bool empty =
            doc_.List().Count() == 0 && doc_.FormatOverride() == 0 && !doc_.HasSourceArray();
        const uint32_t available =
            (empty ? 1u : 0u) | (doc_.List().Count() >= 2 && doc_.IsModified() ? 2u : 0u);
        g_dropOptions &= ~2u;
        std::string title;
        bool folder = false;
        if (drop->names.size() == 1) {
            std::error_code ec;
            folder = std::filesystem::is_directory(drop->names[0], ec);
        }
        if (folder) {
            title = "Bild-Verzeichnis laden:";
        } else if (files.size() > 1) {
            char text[40];
            std::snprintf(text, sizeof text, "%i Bilder laden:", int(files.size()));
            title = text;
        }
        DropDialog dialog(DialogOwner(view_),
                          files.size() == 1 && !folder ? kDropOneDialog : kDropSeveralDialog, title,
                          available);
        const int choice = dialog.Execute();
        if (folder) {
            // The folder's files (not those of its subfolders) are the dropped ones.
            DroppedFiles inFolder;
            inFolder.SetFromDrop(*drop, 0);
            files.clear();
            for (uint32_t i = 0; i < inFolder.Count(); ++i)
                files.push_back(inFolder.Name(i));
        }
        if (choice >= kMasterDarkFile && choice <= kMasterFlatFile) {
            // One file becomes the master itself; the temperature comes from its name.
            window_.MasterOps().LoadMasterFromFile(choice == kMasterDarkFile   ? kMasterDark
                                                   : choice == kMasterBiasFile ? kMasterBias
                                                                               : kMasterFlat,
                                                   files[0]);
        } else if (choice == kBadPixelMapFile) {
            window_.MasterOps().LoadBadPixelMapFile(files[0]);
        } else if ((choice == kLightFrames || choice == kAddLightFrames) &&
                   !AskAboutProjectFiles(window_.Frame(), files)) {
            // Nothing is taken.
        } else if (choice == kDarks || choice == kFlats) {
            window_.MasterOps().ComputeMasterFromFiles(choice == kDarks ? kMasterDark : kMasterFlat,
                                                       files, false);
        } else if (choice == kAddLightFrames) {
            AddDroppedToList(files);
        } else if (choice == kLightFrames) {
            // The present document is given up without a question when asked to.
            if ((available & 2) && (g_dropOptions & 2) && window_.Frame())
                window_.Frame()->ModifiedState(0);
            if (files.size() == 1) {
                // A document or an image, each after its question.
                window_.Files().OpenAnyFile(files[0].c_str());
            } else {
                window_.FileOps().ReplaceListWith(files);
            }
        }
    }
    window_.AsWindow().DragAcceptFiles(true);
    return 0;
}
