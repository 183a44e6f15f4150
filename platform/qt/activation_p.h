// Activation of the windows of modal runs, shared by the dialog's own run and
// the run over the main window.
#pragma once

class QWidget;

namespace win {

// Raises and activates a shown top-level widget at once, as the system does
// for a dialog that starts a modal run: the window takes the keys before the
// run's loop deals its first event, also a dialog opened from inside another
// one.
void ActivateNow(QWidget* window);

// A modal run of the window begins: it is activated now when it is shown
// (else ActivateNow follows when it shows). RunEnded: the run is over (the
// window may be gone); when it ran inside another run, the keys go back at once
// to its owner's window, or to the window of that run when the owner waits for
// it, unless a shown window has them.
void ModalRunStarted(QWidget* window);
void ModalRunEnded(QWidget* window, QWidget* owner);

// From now on a window that a modal run holds disabled does not keep the
// activation the window system gives it when it is clicked: the innermost
// modal run's window takes it back, as a disabled window never becomes the
// active one on Windows, and the keys typed meanwhile go on to it. The keys
// typed after such a click thus reach the dialog, not a window that drops them.
void KeepActivationOffDisabledWindows();

} // namespace win
