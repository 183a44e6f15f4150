// The router of the command language's image-window requests (sub-kind 7 of the
// client's object requests), installed at start-up.
#pragma once

#include <cstdint>
#include <string>

class Arry;
class ImageWindow;
class NewStr;
class Velquo;
struct ClientRequest;

intptr_t RouteImageRequest(Velquo& client, ClientRequest& request);

// GETINFO's object selectors (0, 40 to 60) for index i: list entry i (1-based), the
// list's master (0 with a master), the master dark (-1) or flat (-2); false when
// i names the image on display.
bool AnswerObjectInfo(ImageWindow& view, int32_t s, int32_t i, double& result, NewStr* text,
                      Arry* array);
