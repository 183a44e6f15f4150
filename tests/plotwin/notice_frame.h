// A parent window for the diagram window tests that counts the change notices
// (wParam 0, lParam 1) its child sends.
#pragma once

#include "plotwin/diag_window.h"

class NoticeFrame : public win::Window {
public:
    using win::Window::Window;
    VQ_DECLARE_RESPONSE_TABLE(NoticeFrame);
    int notices = 0;
    win::LRESULT EvChanged(win::WPARAM wp, win::LPARAM lp);
};
