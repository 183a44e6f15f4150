// The command window's requests that the client answers, and the notices of
// changed data that it posts to the client and to a calling window.
#include "docwin/cmd_frame.h"

#include "cmdlang/data_set_access.h"
#include "docwin/client_forward.h"
#include "shell/client/client_forward_request.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "uikit/dialogs/message_boxes.h"

namespace {

constexpr const char* kNotAvailable = "Dieser Befehl ist im aktuellen Kontext nicht verfügbar!";

} // namespace

bool CmdFrame::ForwardObjectRequest(CmdRequest& request) {
    // The record travels on the window's own path to its target, which a test
    // may replace.
    const ClientRecordSender send = [](void* window, ClientRequest& record) {
        return intptr_t(
            SendClientRequest(static_cast<CmdFrame*>(window)->target_, kCrObject, &record));
    };
    switch (ForwardRequestToClient(dynamic_cast<Velquo*>(target_), request, send, this)) {
    case ClientForward::NotClients:
        return false;
    case ClientForward::Done:
        return true;
    case ClientForward::Refused:
        break;
    }
    ErrorBox(kNotAvailable);
    request.result = 0;
    return true;
}

FileDialogData& CmdFrame::ClientFileDialog(int32_t fileType) {
    ClientRequest record;
    ClearTransferRequest(record);
    RequestSubKind(record) = kCoSelectors;
    SetRequestParam(record, 0, 1);
    SetRequestParam(record, 1, fileType);
    FileDialogData* data = &ownFiles_;
    if (SendClientRequest(target_, kCrObject, &record) == kRequestDone &&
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
        PostClientNotice(target_, kCrSetChanged, kSetChangedMarked);
    if (caller_)
        for (int32_t i = 0; i < access.ArgumentCount(); ++i)
            if (access.ArgumentModified(i)) PostClientNotice(caller_, kCrSetChanged, i);
    access.ChangesPosted();
}
