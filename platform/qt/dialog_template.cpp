// The registry of dialog templates and the reader of their text format.
#include "platform/qt/dialog_template.h"

#include "platform/qt/resource_text_p.h"
#include "platform/base/win_constants.h"

#include <map>
#include <sstream>

namespace win {
namespace {

// Built on the first call, so a template can be registered even while other static objects are
// still being constructed. A map keeps its nodes in place, so adding further ids does not move the
// templates that FindDialogTemplate has handed out.
std::map<int, DialogTemplate>& DialogRegistry() {
    static std::map<int, DialogTemplate> registry;
    return registry;
}

using resource_text::ParseNumber;

const std::map<std::string, uint32_t>& StyleNames() {
    static const std::map<std::string, uint32_t> names = {
        {"WS_TABSTOP", WS_TABSTOP},
        {"WS_GROUP", WS_GROUP},
        {"WS_HSCROLL", WS_HSCROLL},
        {"WS_VSCROLL", WS_VSCROLL},
        {"WS_BORDER", WS_BORDER},
        {"WS_DISABLED", WS_DISABLED},
        {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
        {"BS_CHECKBOX", BS_CHECKBOX},
        {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
        {"BS_RADIOBUTTON", BS_RADIOBUTTON},
        {"BS_3STATE", BS_3STATE},
        {"BS_AUTO3STATE", BS_AUTO3STATE},
        {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
        {"ES_CENTER", ES_CENTER},
        {"ES_RIGHT", ES_RIGHT},
        {"ES_MULTILINE", ES_MULTILINE},
        {"ES_PASSWORD", ES_PASSWORD},
        {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
        {"ES_READONLY", ES_READONLY},
        {"ES_WANTRETURN", ES_WANTRETURN},
        {"LBS_NOTIFY", LBS_NOTIFY},
        {"LBS_SORT", LBS_SORT},
        {"LBS_MULTIPLESEL", LBS_MULTIPLESEL},
        {"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
        {"CBS_SIMPLE", CBS_SIMPLE},
        {"CBS_DROPDOWN", CBS_DROPDOWN},
        {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
        {"CBS_SORT", CBS_SORT},
        {"BS_GROUPBOX", BS_GROUPBOX},
        {"SS_CENTER", SS_CENTER},
        {"SS_RIGHT", SS_RIGHT},
        {"SS_NOPREFIX", SS_NOPREFIX},
        {"WS_THICKFRAME", WS_THICKFRAME},
        {"SBS_VERT", SBS_VERT},
    };
    return names;
}

// Splits the word at each bar and ORs the parts, trying a number first and then the name table.
// "WS_TABSTOP|0x2" gives the bit of WS_TABSTOP plus bit 1. Names must match exactly, case
// included. An empty word yields style 0 and succeeds; on failure style keeps the parts read so
// far, so callers must drop it.
bool ParseStyle(const std::string& word, uint32_t& style) {
    style = 0;
    std::stringstream parts(word);
    std::string part;
    while (std::getline(parts, part, '|')) {
        long long v = 0;
        if (ParseNumber(part, v)) {
            style |= static_cast<uint32_t>(v);
            continue;
        }
        auto it = StyleNames().find(part);
        if (it == StyleNames().end()) return false;
        style |= it->second;
    }
    return true;
}

const std::map<std::string, ControlKind>& KindNames() {
    static const std::map<std::string, ControlKind> names = {
        {"STATIC", ControlKind::Static},       {"EDIT", ControlKind::Edit},
        {"BUTTON", ControlKind::Button},       {"CHECKBOX", ControlKind::CheckBox},
        {"RADIO", ControlKind::RadioButton},   {"GROUPBOX", ControlKind::GroupBox},
        {"LISTBOX", ControlKind::ListBox},     {"COMBOBOX", ControlKind::ComboBox},
        {"SCROLLBAR", ControlKind::ScrollBar}, {"CUSTOM", ControlKind::Custom},
    };
    return names;
}

} // namespace

ControlKind EffectiveKind(const ControlTemplate& item) {
    if (item.kind != ControlKind::Button) return item.kind;
    // The button type is a number in the low bits, not a set of flags, so it is masked out and
    // compared whole. BS_GROUPBOX is 7 and BS_CHECKBOX is 2: a bit test would take a group box for
    // a check box.
    switch (item.style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
        return ControlKind::CheckBox;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return ControlKind::RadioButton;
    case BS_GROUPBOX:
        return ControlKind::GroupBox;
    default:
        return ControlKind::Button;
    }
}

void RegisterDialogTemplate(DialogTemplate dialogTemplate) {
    const int id = dialogTemplate.id;
    // Registering an id again assigns into the same map node: a pointer found earlier stays valid
    // but then shows the new content.
    DialogRegistry()[id] = std::move(dialogTemplate);
}

const DialogTemplate* FindDialogTemplate(int id) {
    auto it = DialogRegistry().find(id);
    return it == DialogRegistry().end() ? nullptr : &it->second;
}

int RegisterDialogTemplates(const std::string& text, std::string* error) {
    std::vector<DialogTemplate> parsed;
    // Points into parsed, where push_back may move the elements. That is harmless only because a
    // new DIALOG is refused while open is set, so the vector never grows under a live pointer.
    DialogTemplate* open = nullptr;
    resource_text::LineReader lines(text, error);
    std::vector<std::string> w;
    std::vector<bool> q;
    while (lines.Next(w, q)) {
        const std::string& key = w[0];
        if (key == "DIALOG") {
            if (open) return lines.Fail("DIALOG inside DIALOG");
            long long n[5];
            // Word 0 is the keyword, 1 to 5 are the numbers, 6 the caption and 7 the optional
            // style. The size test must come first, as it guards q[6].
            if (w.size() < 7 || !q[6]) return lines.Fail("DIALOG needs id x y cx cy \"caption\"");
            for (int i = 0; i < 5; ++i)
                if (!ParseNumber(w[1 + i], n[i])) return lines.Fail("bad number");
            DialogTemplate t;
            t.id = static_cast<int>(n[0]);
            t.x = static_cast<int>(n[1]);
            t.y = static_cast<int>(n[2]);
            t.cx = static_cast<int>(n[3]);
            t.cy = static_cast<int>(n[4]);
            t.caption = w[6];
            if (w.size() > 7 && !ParseStyle(w[7], t.style)) return lines.Fail("bad style");
            parsed.push_back(std::move(t));
            open = &parsed.back();
        } else if (key == "FONT") {
            long long size = 0;
            // A later FONT line in the same dialog overwrites an earlier one; without any, the
            // template keeps its defaults.
            if (!open || w.size() < 3 || !ParseNumber(w[1], size)) return lines.Fail("bad FONT");
            open->fontSize = static_cast<int>(size);
            open->fontName = w[2];
        } else if (key == "END") {
            if (!open) return lines.Fail("END without DIALOG");
            open = nullptr;
        } else {
            auto kind = KindNames().find(key);
            if (kind == KindNames().end()) return lines.Fail("unknown item");
            if (!open) return lines.Fail("control outside DIALOG");
            if (w.size() < 7 || !q[6]) return lines.Fail("control needs id x y cx cy \"text\"");
            long long n[5];
            for (int i = 0; i < 5; ++i)
                if (!ParseNumber(w[1 + i], n[i])) return lines.Fail("bad number");
            ControlTemplate c;
            c.kind = kind->second;
            c.id = static_cast<int>(n[0]);
            c.x = static_cast<int>(n[1]);
            c.y = static_cast<int>(n[2]);
            c.cx = static_cast<int>(n[3]);
            c.cy = static_cast<int>(n[4]);
            c.text = w[6];
            if (w.size() > 7 && !ParseStyle(w[7], c.style)) return lines.Fail("bad style");
            // The class is found by position, so a control that needs one must also give a style,
            // if only 0.
            if (w.size() > 8) c.className = w[8];
            open->controls.push_back(std::move(c));
        }
    }
    // The loop ends both at the end of the text and on a line the reader rejects, so this is asked
    // before a missing END is reported.
    if (lines.Failed()) return -1;
    if (open) return lines.Fail("DIALOG without END");
    // Registration waits until the whole text has parsed, so an error in the last line leaves the
    // registry untouched. If an id occurs twice, the later template wins, yet both are counted in
    // the result.
    for (DialogTemplate& t : parsed)
        RegisterDialogTemplate(std::move(t));
    return static_cast<int>(parsed.size());
}

} // namespace win
