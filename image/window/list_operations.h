// What the image window's rooms below the list (the files, which open an
// image-list text as a document) ask of its list commands: the list part
// (WindowListCommands) answers, and the lower rooms depend on this interface
// alone instead of on the list room.
#pragma once

#include <cstdint>

class ListOperations {
public:
    // An image-list text read into the list as "Liste importieren" reads it
    // (null: asks for the file): -1 cancelled, else the rows read.
    virtual int32_t ImportImageList(const char* name) = 0;

protected:
    ~ListOperations() = default;
};
