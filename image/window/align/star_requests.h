// The star requests of the command language to image windows: FINDSTARS
// measures the stars of a window's image into a table, MATCHSTARS matches a
// table against the window's master stars or, without a window, two tables.
#pragma once

#include <cstdint>

class Velquo;
struct ClientRequest;

// Answers requests 1040, 1041 (ADDSTARS paints a table's stars) and 1042 (1042 also without a
// window, on window id 0) with the result in Value; false for any other request or another window.
bool AnswerStarRequest(Velquo& client, ClientRequest& request);
