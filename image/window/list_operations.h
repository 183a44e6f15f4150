// What the image window's rooms below the list (the files, which open an
// image-list text as a document) ask of its list commands: the list part
// (WindowListCommands) answers, and the lower rooms depend on this interface
// alone instead of on the list room.
#pragma once

#include <cstdint>

class xdfile;

class ListOperations {
public:
    // An image-list text read into the list as "Liste importieren" reads it
    // (null: asks for the file): -1 cancelled, else the rows read.
    virtual int32_t ImportImageList(const char* name) = 0;
    // An image-list record of a container read into the list, kept beside the
    // entries already there when the person answers so: null when read, an
    // empty text when the person cancelled, else the error.
    virtual const char* ReadListRecord(xdfile& file, int32_t ordinal) = 0;

protected:
    ~ListOperations() = default;
};
