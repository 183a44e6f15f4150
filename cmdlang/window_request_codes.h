// The codes of the window requests (request type kReqWindow) that the command
// language's window functions send and the client answers.
#pragma once

#include <cstdint>

enum : int32_t {
    kWinReqFind = 18,
    kWinReqIsValid = 1000,
    kWinReqClose = 1001,
    kWinReqGetTitle = 1002,
    kWinReqSetTitle = 1003,
    kWinReqToolTip = 1004,
    kWinReqShow = 1005,
    kWinReqSetPos = 1006,
    kWinReqSetSize = 1007,
    kWinReqSetColour = 1008,
    kWinReqPaste = 1029,
    kWinReqAxis = 1045,
    kWinReqAxisTitle = 1046,
};

// FIND's flags beside the handle-type index in the low byte: search by caption,
// every kind that shows diagrams.
enum : int32_t { kWinFindByCaption = 0x100, kWinFindDiagramKinds = 0x200 };
