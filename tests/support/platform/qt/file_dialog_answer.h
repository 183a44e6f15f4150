// A person at the file dialogs: every dialog opened while the answer lives is
// answered with one name, or cancelled where the name is empty, and what each
// dialog was asked with is kept for the test to look at.
#pragma once

#include "platform/qt/file_dialog.h"

#include <optional>
#include <string>
#include <vector>

class FileDialogAnswer {
public:
    explicit FileDialogAnswer(std::string name) {
        win::SetFileDialogHookForTesting([this, name](const win::FileDialogRequest& request) {
            requests.push_back(request);
            win::FileDialogResult result;
            result.accepted = !name.empty();
            if (result.accepted) result.names = {name};
            return std::optional<win::FileDialogResult>(result);
        });
    }
    ~FileDialogAnswer() { win::SetFileDialogHookForTesting({}); }
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;

    // The titles of the dialogs asked so far, in their order.
    std::vector<std::string> Titles() const {
        std::vector<std::string> out;
        for (const win::FileDialogRequest& r : requests)
            out.push_back(r.title);
        return out;
    }
    // Their filters ("Daten (*.xdf)|*.xdf|"), in their order.
    std::vector<std::string> Filters() const {
        std::vector<std::string> out;
        for (const win::FileDialogRequest& r : requests)
            out.push_back(r.filter);
        return out;
    }

    std::vector<win::FileDialogRequest> requests;
};
