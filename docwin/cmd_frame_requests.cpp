// The command window's requests that the client answers, and the notices of
// changed data that it posts to the client and to a calling window.
#include "docwin/cmd_frame.h"

#include "cmdlang/data_set_access.h"
#include "docwin/client_forward.h"
#include "uikit/dialogs/message_boxes.h"

namespace {

constexpr const char* kNotAvailable = "Dieser Befehl ist im aktuellen Kontext nicht verfügbar!";
// Sub-kinds of the object request.
constexpr int32_t kSubFileDialog = 2;
// The notice value that makes the client update the windows of changed sets.
constexpr intptr_t kNoticeChangedSets = -2;

} // namespace

void CmdFrame::ForwardObjectRequest(int32_t subKind, CmdRequest& request) {
    ClientRequest record;
    ClearTransferRequest(record);
    RequestSubKind(record) = subKind;
    RequestResult(record) = request.result;
    SetRequestParam(record, 0, request.param1);
    SetRequestParam(record, 1, request.param2);
    SetRequestParam(record, 2, request.param3);
    const int64_t answer = SendClientRequest(target_, kClientObjectRequest, &record);
    request.param1 = RequestParam(record, 0);
    request.param2 = RequestParam(record, 1);
    request.param3 = RequestParam(record, 2);
    if (answer == 1000) {
        request.result = RequestResult(record);
        return;
    }
    ErrorBox(kNotAvailable);
    request.result = 0;
}

FileDialogData& CmdFrame::ClientFileDialog(int32_t fileType) {
    ClientRequest record;
    ClearTransferRequest(record);
    RequestSubKind(record) = kSubFileDialog;
    SetRequestParam(record, 0, 1);
    SetRequestParam(record, 1, fileType);
    FileDialogData* data = &ownFiles_;
    if (SendClientRequest(target_, kClientObjectRequest, &record) == 1000 &&
        RequestParam(record, 0) != 0) {
        data = reinterpret_cast<FileDialogData*>(RequestParam(record, 0));
    } else {
        ErrorBox(kNotAvailable);
    }
    if (fileType == -1) data->SetFileType(7);
    if (fileType > 0) data->SetFileType(fileType);
    return *data;
}

void CmdFrame::FlushDataChanges() {
    DataSetAccess& access = *access_;
    if (access.DataSets() && access.Modified())
        PostClientNotice(target_, kClientDataNotice, kNoticeChangedSets);
    if (!caller_) return;
    for (int32_t i = 0; i < access.ArgumentCount(); ++i)
        if (access.ArgumentModified(i)) PostClientNotice(caller_, kClientDataNotice, i);
}
