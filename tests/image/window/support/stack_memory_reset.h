// What the stacking dialogs remember from one run to the next (the options
// dialog's confirmed upper bits, the clip passes, the sigma export's values) put
// back to the program's start values (and the band rows of the combination
// to its own choice), for the TearDown of every fixture whose
// tests stack through the dialogs: the tests after them start as the program does.
#pragma once

#include "image/stack/list/stack_options.h"
#include "image/window/stack/stack_command.h"
#include "image/window/stack/stack_options_dialog.h"
#include "image/window/stack/stack_pass_dialogs.h"

inline void ResetStackMemory() {
    StackUpperOptions() = kStackAutoAlign;
    StackClipPasses() = 1;
    StackSigmaExport() = SigmaExportValues{};
    SetStackBandRowsForTesting(0);
}
