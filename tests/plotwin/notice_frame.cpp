// The notice-counting parent window of the diagram window tests.
#include "notice_frame.h"

VQ_DEFINE_RESPONSE_TABLE(NoticeFrame, win::Window,
                         win::OnMessage<&NoticeFrame::EvChanged>(WM_CHANGESTATE));

win::LRESULT NoticeFrame::EvChanged(win::WPARAM wp, win::LPARAM lp) {
    if (wp == 0 && lp == 1) ++notices;
    return 0;
}
