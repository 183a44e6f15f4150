// The project-description window and the client's operations around it.
#include "docwin/project_description.h"

#include "docwin/text_record.h"
#include "shell/client/client_commands.h"
#include "shell/client/projects.h"
#include "shell/client/velquo.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "uikit/dialogs/help_services.h"
#include "datafiles/path_names.h"

#include <QMdiSubWindow>

#include <memory>

namespace {

// Keeps the project's descriptive text in an editor window and moves it between that window and
// the client's storage. Setting up the window loads the stored record; closing it or saving the
// project writes a modified text back and flags the description as changed. The window is found by
// its fixed id, so the menu command, the project loader and the hooks work on the same one.
// Registration connects these operations to the client.
constexpr const char* kDescriptionCaption = "Projektbeschreibung";

bool IsMinimized(const win::Window* window) {
    const QWidget* w = window->Widget();
    // A window without a widget counts as not minimized.
    return w && w->isMinimized();
}

} // namespace

PDocFrame::PDocFrame(Velquo* client)
    : EditFrame(client, kDescriptionCaption, kDescriptionWindowId) {}

void PDocFrame::SetupWindow() {
    EditFrame::SetupWindow();
    // The editor's menu with the description's own file pop-up.
    win::MenuDescr descr = win::MenuDescr::Load(kEditorMenu, {1, 3, -1, -1, 0, 0});
    const std::unique_ptr<win::Menu> file = win::Menu::Load(kDescriptionFileMenu);
    // The pop-up is exchanged only if both menus were loaded; otherwise the editor's own first
    // pop-up stays.
    if (!descr.IsEmpty() && file && !file->Items().empty())
        descr.menu.Items().front() = file->Items().front();
    SetMenuDescr(descr);
    FileEdit* edit = Edit();
    if (!edit) return;
    edit->SetDescriptionMode(true);
    edit->SetRichMode(true);
    const std::string& storage = Client()->Projects().ProjectDescription();
    if (!storage.empty())
        LoadTextRecord(reinterpret_cast<const uint8_t*>(storage.data()), storage.size());
    // Loading is not an edit. With the flag left set, closing an untouched window would store the
    // text again and flag the project as changed.
    edit->SetModified(false);
}

bool PDocFrame::StoreText() {
    FileEdit* edit = Edit();
    // An unmodified text leaves the storage and its changed flag alone.
    if (!edit || !edit->IsModified()) return false;
    const std::vector<uint8_t> record = TextRecordBytes();
    // An empty text leaves no description in the project.
    Client()->Projects().ProjectDescription() =
        edit->document()->isEmpty() ? std::string() : std::string(record.begin(), record.end());
    Client()->Projects().SetDescriptionChanged();
    // From here on the change is known only by the storage's flag, and a second call returns false
    // until the text is edited again.
    edit->SetModified(false);
    return true;
}

bool PDocFrame::CanClose() {
    StoreText();
    return true;
}

void PDocFrame::CmHelp() {
    ShowHelpOnId(this, kDescriptionHelpContext);
}

PDocFrame* FindProjectDescription(Velquo* client) {
    if (!client) return nullptr;
    // The cast also gives null if the child with this id is of another class.
    return dynamic_cast<PDocFrame*>(client->Windows().FindChildById(kDescriptionWindowId));
}

std::string ProjectDescriptionCaption(Velquo* client) {
    std::string caption = kDescriptionCaption;
    if (client && !client->Projects().ProjectName().empty())
        caption += " [" + LastPathPart(client->Projects().ProjectName()) + "]";
    return caption;
}

void ProjectDescriptionTitle(Velquo* client) {
    if (PDocFrame* frame = FindProjectDescription(client))
        frame->SetCaption(ProjectDescriptionCaption(client).c_str());
}

PDocFrame* OpenProjectDescription(Velquo* client, const ProjectWindowRecord* record) {
    if (!client) return nullptr;
    if (PDocFrame* frame = FindProjectDescription(client)) {
        // Must be read before the activation below, after which the window would be active on
        // every call and a first press would already hide it.
        const bool hadFocus = client->Windows().ActiveChild() == frame;
        client->Windows().ActivateWindow(frame);
        // A minimized window is only restored, even if it was active, and never taken off the
        // layer by the same press.
        if (IsMinimized(frame)) {
            frame->ShowWindow(win::SW_RESTORE);
            return frame;
        }
        if (hadFocus && frame->IsOnCurrentLayer()) {
            // A second press while the window is active takes it out of sight.
            client->Layers().RemoveFromCurrentLayer(frame);
            return frame;
        }
        // Reached when the window was not active or is on other layers only: it joins the current
        // layer and comes to the front.
        client->Layers().AddToCurrentLayer(frame);
        client->Windows().ActivateWindow(frame);
        return frame;
    }
    auto* frame = new PDocFrame(client);
    bool created = false;
    // The record matters only for a new window; one that exists keeps its place and size.
    if (record) {
        created = frame->CreateRestored(PlacementFromRecord(*record, 600, 400), record->layerWord);
    } else {
        created = frame->CreateWithSize(600, 400, client->Layers().CurrentLayer() - 1);
    }
    if (!created) {
        // After a failed creation the frame still belongs to this function.
        delete frame;
        return nullptr;
    }
    frame->SetCaption(ProjectDescriptionCaption(client).c_str());
    client->Windows().ActivateWindow(frame);
    if (frame->Edit()) frame->Edit()->setFocus();
    return frame;
}

std::string& SaveProjectDescription(Velquo* client) {
    if (PDocFrame* frame = FindProjectDescription(client)) frame->StoreText();
    // Returns the client's storage itself, not a copy. The client must not be null here, although
    // the search above accepts null.
    return client->Projects().ProjectDescription();
}

bool ProjectDescriptionModified(Velquo* client) {
    // A change can sit in two places: already stored and flagged, or still only in the open
    // editor.
    if (client->Projects().DescriptionChanged()) return true;
    PDocFrame* frame = FindProjectDescription(client);
    return frame && frame->Edit() && frame->Edit()->IsModified();
}

namespace {

void DescriptionCommand(Velquo& client, int) {
    OpenProjectDescription(&client, nullptr);
}

int DescriptionExists(Velquo& client, int) {
    return FindProjectDescription(&client) ? 1 : 0;
}

const char* DescriptionFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile&,
                                   int32_t) {
    // A window that was already open counts as success too.
    return OpenProjectDescription(&client, &record)
               ? nullptr
               : "Fehler beim Erzeugen der Projektbeschreibung";
}

} // namespace

void RegisterProjectDescription() {
    SetClientCommand(CM_PROJECTDESCRIPTION_WINDOW, CM_PROJECTDESCRIPTION_WINDOW,
                     &DescriptionCommand);
    SetClientCommandCheck(CM_PROJECTDESCRIPTION_WINDOW, &DescriptionExists);
    SetProjectWindowMaker(kDescriptionProjectKind, &DescriptionFromProject);
    ProjectDescriptionHooks hooks;
    // The store hook needs only the effect on the storage and drops the returned reference.
    hooks.store = [](Velquo& client) { SaveProjectDescription(&client); };
    hooks.modified = [](Velquo& client) { return ProjectDescriptionModified(&client); };
    hooks.retitle = [](Velquo& client) { ProjectDescriptionTitle(&client); };
    SetProjectDescriptionHooks(hooks);
}
