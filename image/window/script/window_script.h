// The image window's part in the command language: the requests it answers and
// the Script menu.
#pragma once

#include "image/window/window_part.h"

#include <cstdint>

struct ClientRequest;

class WindowScript : public WindowPart {
public:
    explicit WindowScript(ImageWindow& view) : WindowPart(view) {}

    // --- The Script menu (script_menu.cpp): runs the entry's command file.
    void CmRunScript(win::UINT id);
    // COPY: a clipboard copy code (0 to 100) or another window's id; 1 done.
    int32_t CopyRequest(intptr_t option);
    void GetInfoRequest(ClientRequest& r);
    bool SetDataRequest(void* source, const void* block);
    // SETDATA into the master dark (f & 7 = 1) or flat (2): an array replaces it
    // (or its active section with bit 10), none removes it unless bit 11.
    bool SetMasterRequest(void* source, int32_t f, const char* text);
    void SetRangeRequest(const int32_t* block, const double* values);
    // --- Requests of the command language (sub-kind 7); the outcome is in the
    // record.
    void ExecuteRequest(ClientRequest& r);
    // GETDATA: flags as the request's first word, index its second (source 3).
    bool GetDataRequest(Arry& target, int32_t flags, int32_t index = 0);
    // OPENIMG: mode bit 0 adds the file to the list, bit 1 keeps a single image
    // as the local one.
    bool OpenImageFileRequest(const char* path, int32_t frame, int32_t mode = 0);
};
