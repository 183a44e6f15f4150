// How deep the interpreter may run inside itself. Every road on which a running
// statement makes the interpreter run again (EXEC of a command file or text,
// EVAL, a source nested in the command window, a number field evaluated while a
// statement waits) passes one of the entry points, which ask here before they
// go one level deeper: a text that calls itself ends with the language's error
// instead of running the thread out of stack.
#pragma once

#include <cstddef>

// The error of a run that nested too deep (a MathError).
extern const char kCmdNestedTooDeep[];

// Whether the calling thread's stack still has room for one more level: the
// stack left below the caller is more than the reserve a statement may need
// (CmdNestingReserve).
// `extra`: room asked for beyond that (an entry point that starts a whole level
// below it asks for kCmdLevelRoom).
bool CmdStackRoomLeft(size_t extra = 0);

// What one level of a nested command file or text takes of the stack between its
// entry point and its first statement's check, with room to spare (measured: a
// few kB).
inline constexpr size_t kCmdLevelRoom = 64 * 1024;

// Throws MathError(kCmdNestedTooDeep) when CmdStackRoomLeft(extra) is false.
void CmdCheckNesting(size_t extra = 0);

// The stack a single level may use below an entry point's check, in bytes, for
// a thread whose stack is `stackSize` bytes large.
size_t CmdNestingReserve(size_t stackSize);
