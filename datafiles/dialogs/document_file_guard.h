// DocumentFileGuard: what a document remembers of its own file.
#pragma once

#include "datafiles/file_identity.h"

#include <string>

class DataFile;
namespace win {
class Window;
}

// What a document remembers of its own file, so that a save into it notices,
// as the project's save does, when another program wrote the file since the
// document read or wrote it here.
class DocumentFileGuard {
public:
    // The document read or wrote `name` just now.
    void Remember(const char* name);
    // The document has no file of its own (any more).
    void Forget();
    // Before a save into `name`, opened as the replacement `file`: when `name`
    // is the remembered file and another program wrote it since, the person is
    // asked whether to overwrite it all the same; false means the save is not
    // to be done. Otherwise `file`'s replacement is guarded, so that a save of
    // another program while this one writes asks again before the rename.
    bool ConfirmSave(DataFile& file, const char* name, win::Window* parent, const char* title);

private:
    std::string name_;
    FileIdentity known_;
};
