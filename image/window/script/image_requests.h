// The router of the command language's image-window requests (sub-kind 7 of the
// client's object requests), installed at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class Arry;
class ImageList;
class ImageSettings;
class NewStr;
class Velquo;
struct ClientRequest;
struct MasterFrame;

intptr_t RouteImageRequest(Velquo& client, ClientRequest& request);

// What GETINFO tells of the objects of a window besides its image.
struct ObjectInfoSource {
    ImageList& list;
    const ImageSettings& settings; // what the entries' files are read with
    uint32_t formatWord;           // the window's, for an entry that names none
    MasterFrame* dark;             // the master dark and flat (null: none)
    MasterFrame* flat;
    // The window's default description, asked for only when selector 0 needs it.
    std::function<std::string()> defaultDescription;
};

// GETINFO's object selectors (0, 40 to 60) for index i: list entry i (1-based), the
// list's master (0 with a master), the master dark (-1) or flat (-2); false when
// i names the image on display.
bool AnswerObjectInfo(const ObjectInfoSource& view, int32_t s, int32_t i, double& result,
                      NewStr* text, Arry* array);
