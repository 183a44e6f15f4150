// The program's message boxes (errors under "Fehler:", warnings under
// "Achtung:", titled, help and file boxes, the input-error box with its count),
// the routine that sends or posts private messages to the main frame or its MDI
// client, and the clearing of the client request record.
#pragma once

#include "platform/qt/win_types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace win {
class Window;
}

// Input-error boxes shown so far; dialogs set it to 0, move the focus (which lets
// the fields validate) and test whether it is still 0.
extern int32_t InputErrorCount;

// Texts shorter than 40 characters get blanks on both sides so that the box does
// not shrink to a narrow strip; longer texts are returned unchanged.
std::string PadShortText(const char* text);

// "Empty" is a null pointer or a text whose first character is the terminating zero;
// no box is shown for an empty text.
void ErrorBox(win::Window* window, const char* text);
void WarningBox(win::Window* window, const char* text);
void ErrorBoxHelp(win::Window* window, const char* text, int32_t helpId);
int ErrorBoxTitled(win::Window* window, const char* text, const char* caption);
int ErrorBoxTitledHelp(win::Window* window, const char* text, const char* caption, int32_t helpId);
int TitledMessageBox(win::Window* window, const char* text, const char* caption, uint32_t type);
int HelpMessageBox(win::Window* window, int32_t helpId, const char* text, const char* caption,
                   uint32_t type);
int FileErrorBox(win::Window* window, const char* fileName, const char* text, const char* caption,
                 int32_t helpId);
int FileWarningBox(win::Window* window, const char* fileName, const char* text, const char* caption,
                   int32_t helpId);

// Reports bad input of an edit: counts it, shows the text (caption default
// "Eingabefehler") owned by the edit, then brings the edit's dialog to the top
// and focuses the edit. A null text shows nothing but still moves the focus.
void ShowEditError(win::Window* edit, const char* text, const char* caption = nullptr);

// Flags of MainFrameMessage.
inline constexpr uint32_t kMfmPost = 1;   // post instead of send
inline constexpr uint32_t kMfmClient = 2; // to the MDI client instead of the frame

// Sends (or posts, flag 1) a message to the main frame, or with flag 2 to its MDI
// client. Sent: the answer; posted: 1 when it was queued. 0 without a target.
int64_t MainFrameMessage(win::Window* window, uint32_t msg, win::WPARAM wParam, win::LPARAM lParam,
                         uint32_t flags);

// The record of the requests windows send to the MDI client with WM_USER+120:
// five 8-byte slots, Number and Value, then ArgA, ArgB, ArgC (an int32 in the low
// half or a pointer, by kind) and Text. The sender clears and fills it; the client
// answers in Value and the slots.
struct ClientRequest {
    int32_t Number = 0;
    int32_t Value = 0;
    intptr_t ArgA = 0;
    intptr_t ArgB = 0;
    intptr_t ArgC = 0;
    const char* Text = nullptr;

    int32_t IntA() const { return int32_t(ArgA); }
    int32_t IntB() const { return int32_t(ArgB); }
    int32_t IntC() const { return int32_t(ArgC); }
    template <class T> T* PtrA() const { return reinterpret_cast<T*>(ArgA); }
    template <class T> T* PtrB() const { return reinterpret_cast<T*>(ArgB); }
    template <class T> T* PtrC() const { return reinterpret_cast<T*>(ArgC); }
};
static_assert(sizeof(ClientRequest) == 40);
static_assert(offsetof(ClientRequest, ArgA) == 8);
static_assert(offsetof(ClientRequest, Text) == 32);

void ClearTransferRequest(ClientRequest& request);
