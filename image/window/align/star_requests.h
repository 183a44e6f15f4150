// The star requests of the command language to image windows: FINDSTARS
// measures the stars of a window's image into a table, MATCHSTARS matches a
// table against the window's master stars or, without a window, two tables.
#pragma once

#include <cstdint>

class ImageDocument;
struct ClientRequest;

// Answers requests 1040, 1041 (ADDSTARS paints a table's stars) and 1042 (1042 also without a
// window, on window id 0) with the result in Value, `doc` being the image window the request
// names (null: none); false for any other request or without the window it needs.
bool AnswerStarRequest(ImageDocument* doc, ClientRequest& request);
