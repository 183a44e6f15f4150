// Helpers on file names and paths in program text. Both "/" and "\" separate path
// parts. Windows device names (COM1, LPT1) and pipe names (\\server\pipe\name) have
// no meaning on this system: they are ordinary names and nothing treats them
// specially.
#pragma once

#include <cstdint>
#include <string>

class NewStr;

// Whether the character separates path parts.
constexpr bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

// The text after the last '.' of the last path part; the end of the text when that
// part has no dot. Null for null.
const char* FileExtension(const char* path);
// The text after the last '.' anywhere in the text; the end of the text when there
// is none. Null for null.
const char* FindExtension(const char* name);
// The text after the last separator; the whole text when there is none.
const char* FindFileNamePart(const char* path);
// The last path part of a path as a text of its own (the whole path without a
// separator).
std::string LastPathPart(const std::string& path);
// FileExtension (path) equals ext (given without its dot), ignoring case.
bool HasExtension(const char* path, const char* ext);
// The extension of the last path part is one of the nullptr-terminated list,
// ignoring case; false for an empty extension.
bool HasExtensionIn(const char* path, const char* const* list);
// Not empty and without the wildcards '*' and '?'.
bool IsPlainFileName(const char* name);
// Always false here: there are no reserved device names, "LPT1" is a file name.
bool IsDeviceName(const char* name);
// Always false here: a path beginning with two separators is an ordinary path.
bool IsNamedPipe(const char* path);
// Stores the directory part (the text before the file-name part, without its
// trailing separator unless withSlash is set) in `dir` and returns the file-name
// part; a path without a separator gives an empty directory. Null for null.
const char* SplitDirectory(const char* path, NewStr& dir, bool withSlash);
// Appends ext (given with its dot) to the name unless the name is empty, no ext is
// given or the name contains a '.' anywhere; returns the name, null for an empty
// name.
const char* AddDefaultExt(NewStr& name, const char* ext);
