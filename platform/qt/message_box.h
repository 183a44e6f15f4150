// The one choke point of message boxes: German button texts, the ID* results, the
// Help button that asks the owner for help, and the hook through which tests
// answer boxes and record them.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QFontMetrics;

namespace win {

class Window;

struct MessageBoxRequest {
    Window* owner = nullptr;
    std::string text;    // program text
    std::string caption; // program text
    uint32_t type = 0;   // MB_* flags
};

// Shows a box and returns the ID* of the pressed button. With a hook installed the
// hook answers instead of a user.
int ShowMessageBox(Window* owner, std::string_view text, std::string_view caption, uint32_t type);

using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxHook(MessageBoxHook hook);

// The ID* results of the buttons of a box type, in their order on the box
// (without the Help button).
std::vector<int> MessageBoxButtonIds(uint32_t type);
// The German text of a button as the box shows it: "OK", "Abbrechen", "Ja", "Nein",
// "Wiederholen", "Ignorieren", "Hilfe".
const char* MessageBoxButtonText(int id);
// The same with the letter that presses the button ("&Ja", "&Nein"), alone or
// with Alt.
const char* MessageBoxButtonLabel(int id);
// The result of the default button (MB_DEFBUTTON1 to 3).
int MessageBoxDefaultId(uint32_t type);

// The lines of a box's text at most maxWidth pixels wide, as the box shows them:
// breaks at blanks (which vanish there), inside a word only when the word alone
// is too wide; the text's own line breaks stay.
QString WrapMessageText(const QString& text, const QFontMetrics& fm, int maxWidth);

} // namespace win
