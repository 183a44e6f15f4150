// Qt's own dialogs (font, print) as the program shows them: German names for
// the font styles the font system reports in English, and one mnemonic per
// control where the translated texts share a letter.
#pragma once

class QFontDialog;
class QWidget;

namespace win {

// Prepares a font dialog built with QFontDialog::DontUseNativeDialog before it
// is shown: its style list and style field show German names (the dialog goes
// on working with the font system's own), the fields above the family and
// style lists take the keys by Tab (a typed letter picks the next entry that
// begins with it), and a letter that two of its labels or buttons use as
// mnemonic moves to a free letter of the later one.
void GermanizeFontDialog(QFontDialog& dialog);

// Moves a mnemonic letter that two labels, buttons or group boxes of the
// window use to a free letter of the later one (in creation order).
void MakeMnemonicsDistinct(QWidget& window);

// From now on every dialog of Qt's own (print, page set-up, font, colour) gets
// distinct letters each time it shows, whoever made it. Calling it again
// changes nothing.
void PrepareQtDialogsWhenShown();

} // namespace win
