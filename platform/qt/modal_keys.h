// Where the keys went when a control lost them.
#pragma once

namespace win {

class Window;

// Whether the control has just lost the keys without the person moving on to
// another control: a modal window opened over its window (a message box, a
// dialog of a modal run) and took them, or its window is going away. The
// person comes back to the control when that window closes, or is done with
// it. A control that checks its input as the keys leave it checks nothing
// then, or the box its own check shows, or a cancelled dialog, would make it
// complain again.
bool FocusLeftWithoutMovingOn(const Window& control);

} // namespace win
