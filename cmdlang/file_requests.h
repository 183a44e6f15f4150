// The host's side of the file requests of scripts: file information (type 44)
// and deletion (type 45), served through the program's path boundary and never
// through a shell, for every host that runs command files.
#pragma once

#include "cmdlang/cmd_context.h"

#include <cstdint>

// Moves a file (program path) into the desktop's trash; true on success. The
// windowed program installs one at start-up; without one a deletion that asks for
// undo fails and keeps the file.
using CmdTrashFunction = bool (*)(const char* programPath);
void SetCmdTrashFunction(CmdTrashFunction function);

// Serves request 44 as cmd_dialog_requests.h describes it. Codes 4 (creation
// time) and 5 (last access time) are answered 0: the file systems here do not
// keep the one reliably, and the other changes with every read.
void ServeFileInfoRequest(CmdRequest& request);

// Serves request 45: answers 1 when the file existed and is gone, 0 otherwise (a
// missing file, a folder, a file that could not be removed, or a removal to the
// trash without a trash function).
void ServeDeleteRequest(CmdRequest& request);
