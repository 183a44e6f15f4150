// The drop handle of WM_DROPFILES: the names of the files of one drop (program
// text, in the order they were dropped) and the point of the drop. It travels as
// the message's wParam and lives until the handler of the message returns.
#pragma once

#include "platform/base/win_types.h"

#include <string>
#include <utility>
#include <vector>

namespace win {

struct DropHandle {
    DropHandle(std::vector<std::string> droppedNames = {}, POINT at = {})
        : names(std::move(droppedNames)), point(at) {}

    std::vector<std::string> names;
    POINT point; // client coordinates of the window that received the drop
};

inline WPARAM DropHandleToWParam(const DropHandle& drop) {
    return reinterpret_cast<WPARAM>(&drop);
}
// Null for a message that carries no drop.
inline const DropHandle* DropHandleFromWParam(WPARAM wParam) {
    return reinterpret_cast<const DropHandle*>(wParam);
}

} // namespace win
