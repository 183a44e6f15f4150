// The information request of an image file, as the file-information dialog
// asks for it: the header and the file's description.
#pragma once

#include "core/strings/new_str.h"
#include "image/io/image_file_iter.h"

#include <string>

// The text of a failed information request; "" when it gave the information.
inline std::string InfoError(const std::string& path) {
    ImageFileIter reader(nullptr, nullptr);
    NewStr info;
    reader.infoText = &info;
    if (reader.OpenInfo(path.c_str(), 0, 1)) return "";
    return reader.HasError() ? reader.ErrorText() : "(ohne Meldung)";
}
