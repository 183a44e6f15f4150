// The client's projects: opening, saving and closing the project files, the
// project's name and description, the project menu's commands, and the data-set
// records that projects and object files share. The file format is in
// projects.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DataChain;
class DMDIChild;
class TimedFileData;
class Velquo;
class XtdDataFile;
class xdfile;
namespace win {
struct CommandEnabler;
}

// "StartupProject" when it is not set: load the default project when its file
// exists (a missing one switches the loading off).
inline constexpr int32_t kStartupProjectDefault = -1;

class ClientProjects {
public:
    explicit ClientProjects(Velquo& client);
    ~ClientProjects();
    ClientProjects(const ClientProjects&) = delete;
    ClientProjects& operator=(const ClientProjects&) = delete;

    // SaveProject's modes: a plain save, a save as a template, the crash save
    // after an unhandled exception, and the crash save at an end that nobody
    // can be asked about (the desktop's SIGTERM), which shows no box.
    static constexpr int32_t kSaveNormal = 0;
    static constexpr int32_t kSaveTemplate = 1;
    static constexpr int32_t kSaveAfterCrash = 2;
    static constexpr int32_t kSaveAtEnd = 3;
    // OpenProject: null name asks, "" a new project. A crash save without a given name
    // has a name of its own, of the program and the moment ("p~<moment>.dpr"
    // beside a named project "p.dpr", "CrashSave-<moment>.dpr" in the project
    // selector's folder for an unnamed one), and goes beside the settings, into
    // the home folder or the temporary folder where the ones before cannot be
    // written; its name is kept in the settings until NameLastCrashSave has
    // shown it.
    bool OpenProject(const char* name, bool asTemplate);
    bool SaveProject(const char* name, int32_t mode);
    // At the start: names the crash saves of the last runs in one box, once.
    void NameLastCrashSave();
    bool CloseProjectQuery(const char* name, bool split);
    bool ProjectModified();
    const char* WriteProjectDataSet(xdfile& file, int32_t n);
    // The data-set object record into the set it names, or into set `target`
    // when that is 0 or more.
    const char* ReadProjectDataSet(xdfile& file, int32_t ordinal, DataChain& into, bool noStyle,
                                   int32_t* number, int32_t target = -1);
    const std::string& ProjectName() const { return projectName_; }
    std::string& ProjectDescription() { return description_; }
    void SetDescriptionChanged() { descriptionChanged_ = true; }
    bool DescriptionChanged() const { return descriptionChanged_; }
    TimedFileData& ProjectSelector();
    // Texts meant for the command window (the variables' warnings after opening).
    std::string DefaultProjectName(bool* available);
    int32_t StartupProjectSetting(int32_t fallback, bool* available);

    // The project menu.
    void CmOpenProject();
    void CmNewProject();
    void CmSplitProject();
    void CmChooseTemplate();
    void CmNewFromDefault();
    void CmSaveAsDefault();
    void CmToggleStartupProject();
    void CmSaveProject();
    void CmSaveProjectAs();
    void CeStartupProject(win::CommandEnabler& ce);
    void CeProjectNamed(win::CommandEnabler& ce);

private:
    struct LoadedProject;
    const char* ReadProjectFile(XtdDataFile& file, LoadedProject& p, bool& notAProject);
    // The workspace that is not shown while a project opens: its state, and its
    // windows parked outside every walk over the document windows. Exchanging
    // swaps it with the shown one.
    struct KeptWorkspace;
    void ExchangeWorkspace(KeptWorkspace& kept);
    // The crash save: the project written without any question to the first of
    // its places (or to `name`) that takes it whole.
    bool SaveCrashCopy(const char* name, int32_t mode, const std::vector<DMDIChild*>& windows);
    // Writes the project into the created container and closes it.
    const char* WriteProjectFile(XtdDataFile& file, const std::vector<DMDIChild*>& windows,
                                 bool withRecent);
    void ClearProject();
    void NewProjectState();
    void SetProjectName(const std::string& name);
    void SetStatus(const char* text);
    // The status-bar progress of a long project save or load, the windows kept
    // painted; unforced steps come at most every 100 ms.
    void ProjectProgress(const char* text, bool force);

    Velquo& client_;
    uint32_t projectKinds_ = 511;
    int64_t lastProgress_ = 0;
    std::string projectName_;
    std::unique_ptr<TimedFileData> projectSelector_;
    std::string description_;
    bool descriptionChanged_ = false;
    bool projectBusy_ = false;
    bool projectLoading_ = false;
    std::string variablesMessage_;
    std::string projectMessages_;
};
