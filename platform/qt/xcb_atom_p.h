// The X server's number of an atom name, for the parts of the platform layer
// that talk to the X server on connections of their own.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace win {

// The atom of `name` (made when the server has none yet); XCB_ATOM_NONE when
// the server does not answer.
inline xcb_atom_t XcbAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace win
