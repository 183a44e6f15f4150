// Message boxes and the window-message helpers of the dialog kit.
#include "uikit/dialogs/message_boxes.h"

#include "platform/qt/app.h"
#include "platform/qt/message_box.h"
#include "platform/base/win_constants.h"
#include "platform/qt/window.h"
#include "uikit/dialogs/client_messages.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/window_messages.h"

#include <cstdio>
#include <cstring>

using namespace win;

// Shows the kit's message boxes and carries messages to the main window or its client. The simple
// boxes pad short texts and go through Show; those with a help id go through HelpMessageBox, which
// also changes the program's current help context. Most boxes are skipped for a null or empty
// text. Requests to the client take a synchronous path, so a record on the sender's stack can
// carry the answer back. This counter goes up with each error text that ShowEditError shows.
int32_t InputErrorCount = 0;

namespace {

constexpr const char kBlanks[] = "                                          "; // 42 blanks
constexpr int kBlankCount = 42;
// The extra one is the terminating zero. PadShortText cuts its padding from this array, so the
// count must match.
static_assert(sizeof(kBlanks) == kBlankCount + 1);
constexpr int kPadBelow = 40;

const char* const kErrorCaption = "Fehler:";
const char* const kWarningCaption = "Achtung:";
const char* const kNoFileName = "Kein Dateiname angegeben!";

bool IsEmpty(const char* text) {
    return !text || !*text;
}

int Show(Window* window, const std::string& text, const char* caption, uint32_t type) {
    return ShowMessageBox(window, text, caption ? caption : "", type);
}

// The file name, " :", an empty line and the text.
std::string FileText(const char* fileName, const char* text) {
    return std::string(fileName) + " :\n\n" + text;
}

} // namespace

// Widens a text of under 40 bytes with blanks, fewer before it than after. Length 10 gives p = 33,
// so 21 before and 45 cut to 42 after; length 39 gives 6 and 30. Raising kPadBelow above 53 would
// let the count before the text go negative, which the cast turns into a huge length.
std::string PadShortText(const char* text) {
    if (!text) return {};
    const int n = static_cast<int>(std::strlen(text));
    if (n >= kPadBelow) return text;
    const int p = (76 - n) / 2;
    const int before = std::min(p - 12, kBlankCount);
    const int after = std::min(p + 12, kBlankCount);
    return std::string(kBlanks, static_cast<std::size_t>(before)) + text +
           std::string(kBlanks, static_cast<std::size_t>(after));
}

void ErrorBox(Window* window, const char* text) {
    if (IsEmpty(text)) return;
    Show(window, PadShortText(text), kErrorCaption, MB_OK | MB_ICONERROR);
}

void WarningBox(Window* window, const char* text) {
    if (IsEmpty(text)) return;
    Show(window, PadShortText(text), kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
}

void ErrorBoxHelp(Window* window, const char* text, int32_t helpId) {
    if (IsEmpty(text)) return;
    HelpMessageBox(window, helpId, text, kErrorCaption, MB_OK | MB_ICONERROR);
}

int ErrorBoxTitled(Window* window, const char* text, const char* caption) {
    // 1 is the value of IDOK, so a skipped box looks confirmed to the caller.
    if (IsEmpty(text)) return 1;
    return TitledMessageBox(window, text, caption, MB_OK | MB_ICONERROR);
}

int ErrorBoxTitledHelp(Window* window, const char* text, const char* caption, int32_t helpId) {
    if (IsEmpty(text)) return 1;
    return HelpMessageBox(window, helpId, text, caption, MB_OK | MB_ICONERROR);
}

int TitledMessageBox(Window* window, const char* text, const char* caption, uint32_t type) {
    if (IsEmpty(text)) return 1;
    // A caption of 40 bytes or more leaves the text unpadded.
    const bool shortCaption =
        !caption || std::strlen(caption) < static_cast<std::size_t>(kPadBelow);
    return Show(window, shortCaption ? PadShortText(text) : std::string(text), caption, type);
}

int HelpMessageBox(Window* window, int32_t helpId, const char* text, const char* caption,
                   uint32_t type) {
    // Set before the box opens, so that the context is in place while it stands. It remains
    // afterwards, and id 0 clears it and leaves out the help button. An empty text is still shown
    // here.
    SetHelpContext(helpId);
    return Show(window, text ? text : "", caption, helpId != 0 ? (type | MB_HELP) : type);
}

int FileErrorBox(Window* window, const char* fileName, const char* text, const char* caption,
                 int32_t helpId) {
    if (IsEmpty(text)) return 0;
    // Without a file name the notice about it takes the place of the text.
    const std::string shown =
        IsEmpty(fileName) ? std::string(kNoFileName) : FileText(fileName, text);
    HelpMessageBox(window, helpId, shown.c_str(), caption ? caption : kErrorCaption,
                   MB_OK | MB_ICONERROR);
    return 0;
}

int FileWarningBox(Window* window, const char* fileName, const char* text, const char* caption,
                   int32_t helpId) {
    if (IsEmpty(text)) return 0;
    const char* shownCaption = caption ? caption : kWarningCaption;
    // Unlike the error box, this shows the notice first and then the text in a second box.
    if (IsEmpty(fileName)) {
        HelpMessageBox(window, helpId, kNoFileName, kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
        HelpMessageBox(window, helpId, text, shownCaption, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    const std::string shown = FileText(fileName, text);
    HelpMessageBox(window, helpId, shown.c_str(), shownCaption, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

// A null text shows and counts nothing but still returns the focus to the field. The parent is
// raised before the focus is set.
void ShowEditError(Window* edit, const char* text, const char* caption) {
    if (text) {
        ++InputErrorCount;
        Show(edit, text, caption ? caption : "Eingabefehler", MB_OK | MB_ICONERROR);
    }
    if (!edit) return;
    if (Window* parent = edit->Parent()) parent->BringWindowToTop();
    edit->SetFocus();
}

// Returns 0 when there is no created target, which a sent message's own answer of 0 cannot be told
// from. A posted message gives 1 when it was queued.
int64_t MainFrameMessage(Window* /*window*/, uint32_t msg, WPARAM wParam, LPARAM lParam,
                         uint32_t flags) {
    Window* target = App::Instance().GetMainWindow();
    if (target && (flags & kMfmClient)) target = target->GetClientWindow();
    if (!target || !target->IsCreated()) return 0;
    // A posted status text travels as a copy: the window that showed it may be
    // gone before the frame reads it.
    if ((flags & kMfmPost) && msg == WM_STATUSTEXT)
        return target->PostText(msg, wParam, reinterpret_cast<const char*>(lParam)) ? 1 : 0;
    if (flags & kMfmPost) return target->Post(msg, wParam, lParam) ? 1 : 0;
    return target->Send(msg, wParam, lParam);
}

// Without kMfmPost the message is sent, so data behind lParam need only live until the return.
int64_t SendToClient(Window* sender, ClientRequestKind kind, LPARAM lParam) {
    return MainFrameMessage(sender, WM_CLIENTREQUEST, WPARAM(kind), lParam, kMfmClient);
}

bool ChangeConcernsSet(Window* client, int32_t set, LPARAM change) {
    if (!client) return false;
    ClientRequest r;
    r.Number = set;
    r.ArgA = change;
    // The send comes first in the expression, so Value is read after the client has filled it.
    // Both a handled request and a nonzero Value are needed for true.
    return client->Send(WM_CLIENTREQUEST, kCrPlotSelection, reinterpret_cast<LPARAM>(&r)) ==
               kRequestDone &&
           r.Value != 0;
}

void ClearTransferRequest(ClientRequest& request) {
    request = ClientRequest{};
}
