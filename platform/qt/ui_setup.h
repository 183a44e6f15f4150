// The start-up of the user interface: what the program's main and the test main
// both do once the QApplication exists.
#pragma once

namespace win {

// Loads Qt's German translations (Debian's qt6-translations-l10n), so that every
// text Qt makes itself (file dialogs, standard buttons, context menus of edits)
// is German like the program's own, and makes the dialog font the application's
// font, so that message boxes, menus and Qt's dialogs share it with the dialogs,
// makes the desktop's clipboard the one win::Clipboard uses, and gives Qt's
// own dialogs distinct letters as they show; the style lets no widget glide
// (the main window's layout places its bars at once).
// Returns false when the translations are not installed (Qt's texts stay
// English). Calling it again changes nothing.
bool SetupUserInterface();

} // namespace win
