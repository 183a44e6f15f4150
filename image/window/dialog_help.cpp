/*
 * Ties a dialog to its help topic: the number is stored as a property of its Qt widget, and an F1
 * key press opens that topic.
 */
#include "image/window/dialog_help.h"

#include "platform/base/win_constants.h"
#include "platform/qt/help.h"
#include "platform/qt/window.h"
#include "uikit/dialogs/help_services.h"

#include <QWidget>

void MarkDialogHelpTopic(win::Window& dialog, int32_t topic) {
    if (QWidget* w = dialog.Widget()) w->setProperty(win::kHelpTopicProperty, topic);
}

bool OpenDialogHelpOnF1(win::Window& dialog, const win::MSG& msg, int32_t topic) {
    if (msg.message != win::WM_KEYDOWN || msg.wParam != win::VK_F1) return false;
    ShowHelpOnId(&dialog, topic);
    return true;
}
