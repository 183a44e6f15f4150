// A dialog opened through the menu bar and looked at as a person sees it (the
// checks of MenuDialogProblems), its F1 topic among them: the topic opens a
// page of the help of its own, with its part.
#pragma once

#include "platform/testing/menu_dialog_check.h"
#include "support/uikit/missing_help_page.h"

#include <QMenuBar>

#include <cstdint>
#include <string>
#include <vector>

// The problems of the dialog at the end of `path`, one a line; empty when it
// has none.
inline std::string MenuDialogReport(win::TestDriver& driver, QMenuBar& bar,
                                    const win::MenuDialogPath& path) {
    std::vector<uintptr_t> topics;
    std::string report;
    for (const std::string& p : win::MenuDialogProblems(driver, bar, path, &topics))
        report += p + "\n";
    for (const uintptr_t topic : topics)
        if (const std::string missing = TopicMisses(topic, nullptr); !missing.empty())
            report += "F1: " + missing + "\n";
    return report;
}
