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
bool CmdStackRoomLeft();

// Throws MathError(kCmdNestedTooDeep) when CmdStackRoomLeft() is false.
void CmdCheckNesting();

// The stack a single level may use below an entry point's check, in bytes, for
// a thread whose stack is `stackSize` bytes large.
size_t CmdNestingReserve(size_t stackSize);
