// ClientServices: what the kit's selection dialogs ask of the MDI client (the
// owner of the data sets and document windows). The application shell installs
// its client here when it starts; until then, and in tests without a fake client,
// every request is refused, so the lists keep only their fixed entries.
#pragma once

#include <cstdint>
#include <string>

class Arry;
class IdxSel;

// The client's answers: the work was done, or it was refused.
inline constexpr int32_t kClientDone = 1000;
inline constexpr int32_t kClientRefused = 1001;

// The data-transfer request: `source` is -2 to let the user choose a data set
// or a field, -3 to let the user choose a data set only, or n >= 0 for data set n;
// `second` is -1 for a data transfer. In the answer a negative `source` means
// that the user cancelled; `second` holds the chosen data set, and the arrays and
// the name the data (arrays owned by the client, valid until its next change).
struct DataTransferRequest {
    int32_t source = 0;
    int32_t second = -1;
    Arry* x = nullptr;
    Arry* y = nullptr;
    Arry* z = nullptr;
    std::string name;
};

class ClientServices {
public:
    virtual ~ClientServices() = default;
    // Adds the document windows of a kind (bit 31 set: for a selection list) as
    // entries of the list, by window value.
    virtual int32_t AddWindows(IdxSel& list, int32_t kind, int32_t parameter) = 0;
    // Adds the diagrams of the plot window with that value to the list.
    virtual int32_t AddDiagrams(IdxSel& list, int32_t plot) = 0;
    // Data transfer and data-set choice, see DataTransferRequest.
    virtual int32_t TransferData(DataTransferRequest& request) = 0;
    // Whether the clipboard holds data of the program, and its data as a set.
    virtual bool ClipboardHasData() { return false; }
    virtual int32_t ClipboardData(DataTransferRequest& request) {
        (void)request;
        return kClientRefused;
    }
};

// Installs the client (not owned); null removes it.
void SetClientServicesForTesting(ClientServices* client);
ClientServices* GetClientServices();
