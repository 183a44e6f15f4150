// A kept statement tree made of number variables, number literals, the four
// arithmetic operators, negation, the comparisons and the built-in functions of one
// number that are a plain function of it (SQRT, EXP, SIN, ...), ending in an assignment to a
// number variable or in an IF, ELSIF or WHILE condition, also as a flat program
// over a stack of doubles. Loops of such statements are what scripts spend their
// time in; the program gives the same result as the tree without the generic
// evaluation's per-node operand records and handler calls.
#pragma once

#include <cstdint>

struct CmdNode;
struct CmdValue;

class CmdNumberProgram {
public:
    // False when the tree is not of the kind above (the tree is then run as is).
    bool Compile(const CmdNode* tree);
    bool Empty() const { return count == 0; }

    // Runs the program. False when a variable it reads or writes no longer holds
    // a plain number: nothing was changed then, and the tree must run instead.
    // A condition statement leaves its value in `condition` and its request type
    // in `requestType` (the caller sends it); an assignment stores its number.
    bool Run(double& condition, int32_t& requestType) const;
    // Whether Run would run now: every variable it reads or writes holds a plain
    // number. Programs only store numbers into numbers, so a row of them that is
    // ready stays ready while nothing else runs between them.
    bool Ready() const;
    // 0 for an assignment, else the request type of its condition.
    int32_t RequestType() const { return target ? 0 : request; }

private:
    enum Op : uint8_t {
        kPushNumber,
        kPushVariable,
        kAdd,
        kSub,
        kMul,
        kDiv,
        kNegate,
        kCompare,
        kFunction
    };
    struct Step {
        Op op;
        uint8_t relation;                     // kCompare: 0 ==, 1 !=, 2 <, 3 >, 4 <=, 5 >=
        int32_t variable;                     // kPushVariable: symbol position
        double number;                        // kPushNumber
        double (*function)(double) = nullptr; // kFunction: applied to the top value
    };
    static constexpr int32_t kMaxSteps = 32;
    static constexpr int32_t kMaxDepth = 16;

    bool Emit(const CmdNode* node, int32_t depth);
    // A binary step's result (an arithmetic operator or a comparison).
    static double Binary(const Step& step, double a, double b);
    bool Add(const Step& step);

    Step steps[kMaxSteps];
    int32_t count = 0;
    // The variable assigned, or 0 for a condition.
    int32_t target = 0;
    int32_t request = 0;
    // Two pushes and one binary step.
    bool simple = false;
};
