// File information and deletion for the hosts of command files.
#include "cmdlang/file_requests.h"

#include "cmdlang/cmd_dialog_requests.h"
#include "core/strings/day_number.h"
#include "core/strings/new_str.h"
#include "platform/files/native_path.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

CmdTrashFunction gTrash = nullptr;

// Windows file attributes, as scripts written for the Windows program test them.
constexpr double kAttributeDirectory = 0x10;
constexpr double kAttributeNormal = 0x80;
// The file type of a disk file.
constexpr double kFileTypeDisk = 1;

// The name made absolute against the working folder.
std::string FullPath(const std::string& name) {
    return win::IsAbsolutePath(name) ? name : win::FullPath(name);
}

// A file time as scripts see it: a day number counting from 30 December 1899, from
// the file system's UTC seconds without conversion to local time.
double FileTimeDayNumber(int64_t unixSeconds) {
    return FileSecondsToDayNumber(double(unixSeconds) + double(kFileSecondsAt1970));
}

} // namespace

void SetCmdTrashFunction(CmdTrashFunction function) {
    gTrash = function;
}

void ServeFileInfoRequest(CmdRequest& request) {
    auto* text = reinterpret_cast<NewStr*>(request.param1);
    request.result = 0;
    if (!text) return;
    const std::string name = text->Text();
    const win::FileStat stat = win::StatFile(name);
    if (!stat.exists) return;
    const auto putNumber = [&](double value) {
        if (text->Capacity() < sizeof value) text->ReserveDiscard(int32_t(sizeof value));
        std::memcpy(text->Data(), &value, sizeof value);
        request.result = 1;
    };
    switch (request.param2) {
    case 1:
    case 2: {
        const std::string full = FullPath(name);
        text->Assign(full.c_str());
        const size_t slash = full.find_last_of("\\/");
        request.param3 =
            reinterpret_cast<intptr_t>(text->Data() + (slash == std::string::npos ? 0 : slash + 1));
        request.result = 1;
        return;
    }
    case 3:
        putNumber(double(stat.size));
        return;
    case 6:
        putNumber(FileTimeDayNumber(stat.modifiedSeconds));
        return;
    case 7:
        putNumber(stat.isDirectory ? kAttributeDirectory : kAttributeNormal);
        return;
    case 8:
        if (!stat.isDirectory) putNumber(kFileTypeDisk);
        return;
    default:
        return;
    }
}

void ServeDeleteRequest(CmdRequest& request) {
    const char* name = reinterpret_cast<const char*>(request.param1);
    request.result = 0;
    if (!name || !*name) return;
    const win::FileStat stat = win::StatFile(name);
    // Only an existing file is deleted; anything else is reported as a failure.
    if (!stat.exists || stat.isDirectory) return;
    if (request.param2 == 0) {
        request.result = gTrash && gTrash(name) ? 1 : 0;
        return;
    }
    request.result = win::RemoveFile(name) == 0 ? 1 : 0;
}
