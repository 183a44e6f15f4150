// The program's resources: dialog templates, menus, accelerator tables and string
// tables, written in small text formats under resources/<folder>/ and compiled
// into the program, so nothing has to be found at run time. Each folder's
// Register<Folder>Resources() (generated at build time) hands its texts here.
#pragma once

#include <string>

namespace win {

// Registers the resources of one text by the kind its name ends in: ".dlg"
// dialog templates, ".menu" menus, ".accel" accelerator tables, ".str" string
// tables, ".svg" icon drawings (see RegisterSvgIcon). The texts are part of the
// program: a malformed one is a defect of the build, reported with the name and
// line on standard error before the program stops.
void RegisterResourceText(const char* name, const std::string& text);

// Reads string tables and registers their strings; returns the number registered,
// or -1 with a message in `error` (the line) when the text is malformed, in which
// case nothing is registered. The format:
//   STRINGTABLE
//     <id> "<text>"
//   END
// Texts are program text (Windows-1252); "\"", "\\" and "\n" escape inside quotes.
int RegisterStringTables(const std::string& text, std::string* error = nullptr);
// The string of an id, or null when none is registered.
const char* FindResourceString(int id);

} // namespace win
