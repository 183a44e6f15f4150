// The parts of the client's window walk that find windows, fill lists and pass
// notices on by the window's kind.
#pragma once

#include <cstdint>
#include <string>

class DMDIChild;
class Velquo;
struct WindowQuery;

// True when the code was one of the finders' (the window's own Query is not asked).
bool QueryFinders(Velquo& client, DMDIChild& window, WindowQuery& query);
// Title comparison of the modes 0 to 7 (even modes without regard to case).
bool TitleMatches(const std::string& title, const char* text, int32_t mode);
