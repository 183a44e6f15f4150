// The image window's part in the command language: the requests it answers and
// the Script menu.
#pragma once

#include "image/window/window_part.h"

#include <cstdint>

class Arry;
struct ClientRequest;
class Velquo;

// The Script menu's entry `id` run in the client's command window (script_menu.cpp);
// an id of no entry does nothing.
void RunScriptMenuEntry(Velquo& client, win::UINT id);

namespace win {
class Window;
}
class WindowScript;
// The script part of the image window `window` is (bitmap_view_access.cpp): the
// way the room's response table reaches it without the window's class.
WindowScript& ScriptPartOf(win::Window& window);

class WindowScript : public WindowPart {
public:
    explicit WindowScript(ImageWindow& view) : WindowPart(view) {}

    // --- The Script menu: runs the entry's command file.
    void CmRunScript(win::UINT id);
    // COPY: a clipboard copy code (0 to 100) or another window's id; 1 done.
    int32_t CopyRequest(intptr_t option);
    void GetInfoRequest(ClientRequest& r);
    // SETDATA's flag word.
    enum : int32_t {
        kSetTargetMask = 0x07, // 0 the image, 1 the master dark, 2 the master flat
        kSetNoBayer = 0x08,    // the image is no Bayer mosaic (alone of the two)
        kSetBayer = 0x10,      // the image is a mosaic of matrix kFormatMatrixMask
        kSetBayerMask = kSetNoBayer | kSetBayer,
        kSetRedrawOnly = 0x80,   // only redraw
        kSetNoRedraw = 0x100,    // the window is not redrawn
        kSetKeepMasters = 0x200, // a new image keeps the masters
        kSetSection = 0x400,     // only the active section, when one restricts the image
        kSetKeepWithout = 0x800, // no array leaves the image or master as it is
        kSetFill = 0x10000,      // one number fills the image or its section
    };
    bool SetDataRequest(void* source, const void* block);
    // SETDATA into the master dark or flat: an array replaces it (or its active
    // section with kSetSection), none removes it unless kSetKeepWithout.
    bool SetMasterRequest(void* source, int32_t f, const char* text);
    void SetRangeRequest(const int32_t* block, const double* values);
    // --- Requests of the command language (sub-kind 7); the outcome is in the
    // record.
    void ExecuteRequest(ClientRequest& r);
    // GETDATA's flags.
    enum : int32_t {
        kGetSourceMask = 0x03, // 0 the image, 1 the master dark, 2 the flat, 3 by index
        kGetSourceByIndex = 0x03,
        kGetAsStored = 0x04,  // the pixels as stored, not computed for display
        kGetUndecoded = 0x08, // a Bayer mosaic left undecoded
        kGetWhole = 0x10,     // the whole image, not cut to the active section
        kGetPlaneShift = 6,   // 3 bits: 0 all, 1-4 a colour word, 5-7 the grey value
        kGetPlaneMask = 0x07,
        kGetPlaneScaled = 0x200, // a plane's numbers divided by 256
    };
    // GETDATA: flags as the request's first word, index its second (source 3).
    bool GetDataRequest(Arry& target, int32_t flags, int32_t index = 0);
    // OPENIMG: mode bit 0 adds the file to the list, bit 1 keeps a single image
    // as the local one.
    bool OpenImageFileRequest(const char* path, int32_t frame, int32_t mode = 0);
};
