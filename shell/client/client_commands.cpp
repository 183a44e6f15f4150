// The client command table: the main menu's commands, their enablers and the
// client's private messages that are not its own set-up, each routed to its
// operation.
#include "shell/client/client_commands.h"

#include "shell/client/velquo.h"
#include "shell/shell_messages.h"

using namespace win;
using namespace shell;

const ResponseTable& VelquoCommandTable::ClassResponseTable() {
    static const Response entries[] = {
        Response{},
        OnCommand<&Velquo::CmOpenProject>(CM_OPENPROJECT),
        OnCommand<&Velquo::CmNewProject>(CM_NEWPROJECT),
        OnCommand<&Velquo::CmSplitProject>(CM_SPLITPROJECT),
        OnCommandEnable<&Velquo::CeProjectNamed>(CM_SPLITPROJECT),
        OnCommand<&Velquo::CmChooseTemplate>(CM_CHOOSETEMPLATE),
        OnCommand<&Velquo::CmNewFromDefault>(CM_NEWFROMDEFAULT),
        OnCommand<&Velquo::CmSaveAsDefault>(CM_SAVEASDEFAULT),
        OnCommand<&Velquo::CmToggleStartupProject>(CM_STARTUPPROJECT),
        OnCommandEnable<&Velquo::CeStartupProject>(CM_STARTUPPROJECT),
        OnCommand<&Velquo::CmSaveProject>(CM_SAVEPROJECT),
        OnCommand<&Velquo::CmSaveProjectAs>(CM_SAVEPROJECTAS),
        OnMessage<&Velquo::EvOpenArguments>(WM_OPENARGUMENTS),
        OnCommand<&Velquo::CmStartupManager>(CM_STARTUPMANAGER),
        OnCommand<&Velquo::CmMenuOpened>(CM_INITMENU),
    };
    static const ResponseTable table{&Window::ClassResponseTable(), entries, std::size(entries)};
    return table;
}
