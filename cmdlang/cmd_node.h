// CmdNode, one node of an expression tree, and the node kinds.
#pragma once

#include "cmdlang/cmd_value.h"

#include <cstdint>

// Node kinds; binary operator nodes carry their operator's precedence (4 to 16).
enum : int32_t {
    kNodeDeclaredVar = 2, // variable declared in the same statement
    kNodeComma = 3,
    kNodeAssign = 4,
    kNodePrint = 5,
    kNodePrefix = 17, // "~" or "!"
    kNodeIndex = 18,
    kNodeSymbol = 19, // keyword, predefined variable, omitted argument
    kNodeVariable = 21,
    kNodeUserCall = 22,
    kNodeCall = 23,
    kNodeLiteral = 24,
    kNodeConstant = 25,
    kNodeComponent = 26,
    kNodeParameter = 28,
};

struct CmdNode {
    int32_t kind;
    // Symbol position; negative for object-notation calls and declaration calls.
    int32_t symbol;
    CmdValue value;
    CmdNode* left;
    CmdNode* right;
    // Longest chain of nested evaluations below this node (comma lists, which
    // are walked without recursion, add nothing).
    int32_t depth;
    // kNodeListLink (cmd_parser.h) for the commas of argument and index lists.
    int32_t flags;
};
