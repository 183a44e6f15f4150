// The requests through which scripts talk to the user and to the file system
// (message boxes, input dialogs, the echo switch, pauses, the list of selected
// files, file information and deletion): their type codes and the layouts their
// parameters point to, for the built-ins that send them and the hosts that serve
// them.
#pragma once

#include <cstdint>

enum : int32_t {
    kReqClear = 7,          // clear the output
    kReqInputNumbers = 21,  // p1 CmdInputTexts*, p2 double** targets, p3 count
    kReqInputArray = 22,    // p1 CmdInputTexts*, p3 Arry*
    kReqInputDataSet = 23,  // p1 CmdInputTexts*, p3 d2DSet*
    kReqInputString = 24,   // p1 CmdInputTexts*, p3 NewStr* edited in place
    kReqSelectedFile = 25,  // p1 index from 0, p2 NewStr* that receives the name
    kReqSelectedCount = 26, // answer: the number of selected files
    kReqSelectFiles = 27,   // p2 names, each followed by a zero byte, then one more
    // The file and pipe dialogs: p1 NewStr* with the name, p2 the title; the
    // result field holds the option word.
    kReqOpenDialog = 30,
    kReqSaveDialog = 31,
    kReqPipeDialog = 32,
};

// Modes of the text request (type 18, in its result field).
enum : int32_t {
    kTextReadLines = 0,
    kTextReadBytes = 1,
    kTextReadPipe = 2,
    kTextWriteFile = 3,
    kTextWritePipe = 4,
};

// The texts of an input dialog: the title, the hint (null: none) and up to ten
// prompts (null: none), in the order the dialog shows its fields. The result field
// of an input request is preset to the script's go-on flag: on Cancel without it
// the host stops the running command file after the statement.
struct CmdInputTexts {
    static constexpr int32_t kMaxPrompts = 10;
    const char* title = "";
    const char* hint = nullptr;
    const char* prompts[kMaxPrompts] = {};
};

// The result-field bits of a message-box request (type 8): bit 0 go on after
// Cancel, bit 1 the box is owned by the command window (else it has no owner and
// stays on top). p1 text, p2 caption, p3 style: buttons and default button in the
// low bits, the icon code (1 stop, 2 question, 3 exclamation, 4 information) times
// 16. The answer is the id of the pressed button (1 OK, 2 Cancel, 3 Abort, 4
// Retry, 5 Ignore, 6 Yes, 7 No).
enum : int32_t {
    kMsgBoxGoOn = 1,
    kMsgBoxOwned = 2,
};

// File information (type 44): p1 NewStr* holding the name (at least 16 bytes of
// room), p2 the code. The host answers 0 on failure. Code 1: the full path
// replaces the name; 2: p3 becomes a pointer to the file-name part of the full
// path written into the string; 3 to 8: a double at the start of the string's
// buffer (3 size in bytes, 4 creation, 5 last access, 6 last write time as day
// numbers, 7 attributes, 8 file type).
// Deletion (type 45): p1 the name, p2 the mode (0 to the trash, else at once);
// the answer 1 when the file is gone because of this request, else 0.
