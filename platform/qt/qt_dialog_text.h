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
// mnemonic moves to a free letter of the later one. A second call changes
// nothing; PrepareQtDialogsWhenShown makes the call for every font dialog.
void GermanizeFontDialog(QFontDialog& dialog);

// Moves a mnemonic letter that two labels, buttons or group boxes of the
// window use to a free letter of the later one (in creation order).
void MakeMnemonicsDistinct(QWidget& window);

// Orders Tab through the shown controls of a window as a person reads it:
// groups as a whole, in rows from the top, left to right within a row. A
// control Qt builds of several widgets (a box, a spin box, a list) is one stop;
// a group that hands the keys to a part inside it (a button box, a tab widget)
// stops doing so, and its parts are stops of their own.
void SetReadingTabOrder(QWidget& window);

// Gives each drop-down box of the window (not an editable one) at least the
// width its widest entry needs beside the arrow, since the German entries of
// Qt's dialogs are longer than the boxes Qt made for them.
void WidenBoxesToTheirEntries(QWidget& window);

// From now on every dialog of Qt's own (print, page set-up, font, colour, file,
// message box) gets distinct letters each time it shows, whoever made it, and a
// font dialog is germanized. All but the file dialog and the message boxes also
// get boxes as wide as their entries and Tab in reading order as they show, and
// Tab again whenever a part of them comes into view. Calling it again changes
// nothing.
void PrepareQtDialogsWhenShown();

} // namespace win
