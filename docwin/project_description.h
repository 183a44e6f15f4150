// The project-description window: an editor in a mode of its own whose rich text
// belongs to the project. The client keeps the text between the window's
// lifetimes in its description storage (a text record) and writes it into the
// project file; there is at most one such window.
#pragma once

#include "docwin/editor_frame.h"

#include <cstdint>
#include <string>

struct ProjectWindowRecord;

// The client's command, the window's id, resources and help.
inline constexpr int CM_PROJECTDESCRIPTION_WINDOW = 7119;
inline constexpr int32_t kDescriptionWindowId = 5101;
inline constexpr int32_t kDescriptionProjectKind = 7;
inline constexpr int kDescriptionFileMenu = 16207;
inline constexpr int kDescriptionAccelerators = 16207;
inline constexpr int32_t kDescriptionHelpContext = 7690;

class PDocFrame : public EditFrame {
public:
    explicit PDocFrame(Velquo* client);

    int32_t AcceleratorId() const override { return kDescriptionAccelerators; }
    // Never asks: a modified text goes into the storage, which is flagged as
    // changed.
    bool CanClose() override;
    // The text is stored by the client, never as a record of the window.
    void ProjectInfo(ProjectWindowRecord&) override {}
    const char* WriteProjectRecord(xdfile&) override { return nullptr; }
    // Hands a modified text to the storage; true when it was modified.
    bool StoreText();

protected:
    void SetupWindow() override;
    void CmHelp() override;
    bool AcceptsDrops() const override { return false; }
};

// The description window of the client, null when there is none.
PDocFrame* FindProjectDescription(Velquo* client);
// The client's command (no record) and the project loader (with the window's
// record): shows the window, or, when it has the focus on the current layer,
// takes it off that layer.
PDocFrame* OpenProjectDescription(Velquo* client, const ProjectWindowRecord* record);
// "Projektbeschreibung", with " [name]" when the project has a file.
std::string ProjectDescriptionCaption(Velquo* client);
void ProjectDescriptionTitle(Velquo* client);
// Before a project save: the open window's text into the storage.
std::string& SaveProjectDescription(Velquo* client);
bool ProjectDescriptionModified(Velquo* client);
// The client's command, its check mark, the project re-maker and the client's
// hooks.
void RegisterProjectDescription();
