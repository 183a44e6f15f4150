// Dialog templates: the layout of a dialog by numeric id, with its controls by
// numeric id, kind, text, position and size in dialog units and style. Each folder
// registers its templates explicitly at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win {

enum class ControlKind : uint8_t {
    Static,
    Edit,
    Button, // push button; with a BS_ check-box, radio or group style it is that control
    CheckBox,
    RadioButton,
    GroupBox,
    ListBox,
    ComboBox,
    ScrollBar,
    Custom, // a registered control class, named by className
};

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Static;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    uint32_t style = 0;               // besides WS_CHILD | WS_VISIBLE, which every control has
    std::string className;            // for Custom
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units; cx and cy give the client area
    uint32_t style = 0;
    std::string fontName; // empty: the default dialog font
    int fontSize = 8;     // points
    std::vector<ControlTemplate> controls;
};

// The kind a template item really is: a Button with a check-box, radio-button or
// group-box style becomes that control.
ControlKind EffectiveKind(const ControlTemplate& item);

// Registers a template under its id, replacing one registered before.
void RegisterDialogTemplate(DialogTemplate dialogTemplate);
// The template of an id, or null when none is registered.
const DialogTemplate* FindDialogTemplate(int id);

// Reads templates from the small text format and registers them; returns the
// number registered, or -1 with a message in `error` (the line) when the text is
// malformed, in which case nothing is registered. The format, one item a line:
//   DIALOG <id> <x> <y> <cx> <cy> "<caption>" [style]
//   FONT <size> "<name>"
//   <KIND> <id> <x> <y> <cx> <cy> "<text>" [style] [class]
//   END
// KIND is STATIC, EDIT, BUTTON, CHECKBOX, RADIO, GROUPBOX, LISTBOX, COMBOBOX,
// SCROLLBAR or CUSTOM; numbers may be decimal or 0x hexadecimal; styles may be
// joined with "|"; lines starting with "#" are comments. Texts are program text
// (Windows-1252); "\"" and "\\" escape inside quotes, "\n" is a line break.
int RegisterDialogTemplates(const std::string& text, std::string* error = nullptr);

} // namespace win
