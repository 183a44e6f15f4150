/*
 * Turns a statement tree made of plain number work into a short list of postfix steps and runs
 * that list on a small stack of doubles. Compile takes an assignment to a variable or a WHILE, IF
 * or ELSIF with one condition, and Emit walks the operand tree, giving up at the first node it
 * cannot express. Steps hold symbol positions rather than variable values, so one program can run
 * again each time a loop goes round, with Run reading the current values from CmdSymbolTable.
 * Those positions are good only while the symbol names are unchanged, which
 * CmdStatementCache::Execute checks by generation before calling Run.
 */
#include "cmdlang/cmd_number_program.h"

#include "cmdlang/builtins/builtin_handlers.h"
#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_node.h"
#include "cmdlang/cmd_parser.h"
#include "cmdlang/cmd_symbols.h"

#include <cmath>

namespace {

// Tests only the handler, not the type the variable holds now; that can change between runs, so
// Run and Ready check it each time.
bool IsNumberVariable(const CmdNode* node) {
    return node && !node->left && !node->right && node->symbol > 0 &&
           CmdSymbolTable::At(node->symbol).handler == BuiltinVariable;
}

bool IsNumberLiteral(const CmdNode* node) {
    return (node->kind == kNodeLiteral || node->kind == kNodeConstant) &&
           node->value.type == kCmdNumber;
}

// The built-in functions whose value for a number argument is the plain
// function of it (what their handlers compute for a number).
double (*NumberFunction(CmdHandler handler))(double) {
    struct Entry {
        CmdHandler handler;
        double (*function)(double);
    };
    static const Entry kFunctions[] = {
        {BuiltinSQRT, [](double x) { return std::sqrt(x); }},
        {BuiltinEXP, [](double x) { return std::exp(x); }},
        {BuiltinLN, [](double x) { return std::log(x); }},
        {BuiltinLOG, [](double x) { return std::log10(x); }},
        {BuiltinSIN, [](double x) { return std::sin(x); }},
        {BuiltinCOS, [](double x) { return std::cos(x); }},
        {BuiltinTAN, [](double x) { return std::tan(x); }},
        {BuiltinATAN, [](double x) { return std::atan(x); }},
    };
    for (const Entry& e : kFunctions)
        if (e.handler == handler) return e.function;
    // Null makes Emit refuse the whole statement, so a function outside the table is never
    // approximated here.
    return nullptr;
}

} // namespace

// A false return leaves the steps added so far in place; Compile discards them by setting count
// back to 0.
bool CmdNumberProgram::Add(const Step& step) {
    if (count >= kMaxSteps) return false;
    steps[count++] = step;
    return true;
}

// Appends the steps of a subtree in postfix order, so that running them leaves exactly one value
// on the stack. For b + 2 * c the steps are push b, push 2, push c, multiply, add, and the three
// pushes are emitted at depths 0, 1 and 2. The depth check keeps each push inside Run's stack of
// kMaxDepth + 1 values.
bool CmdNumberProgram::Emit(const CmdNode* node, int32_t depth) {
    // depth: values already waiting on the stack; node->depth bounds the recursion.
    if (!node || depth >= kMaxDepth || node->depth > kMaxSteps) return false;
    if (IsNumberLiteral(node)) return Add({kPushNumber, 0, 0, node->value.number});
    // Literals are taken before this test, so they pass whatever their symbol. Object-notation and
    // declaration calls have negative positions and must not reach the table look-up below.
    if (node->symbol <= 0) return false;
    const CmdHandler handler = CmdSymbolTable::At(node->symbol).handler;
    if (handler == OpNegate) {
        // Unary minus is a call of the negation entry with its one operand.
        const CmdNode* operand = node->left ? node->left : node->right;
        if ((node->left && node->right) ||
            (operand && operand->kind == kNodeComma && (operand->flags & kNodeListLink)))
            return false;
        return Emit(operand, depth) && Add({kNegate, 0, 0, 0});
    }
    if (node->kind == kNodeCall && !node->left && node->right &&
        !(node->right->kind == kNodeComma && (node->right->flags & kNodeListLink))) {
        // A call of one argument: the argument's value, then the function.
        if (double (*f)(double) = NumberFunction(handler))
            return Emit(node->right, depth) && Add({kFunction, 0, 0, 0, f});
        return false;
    }
    // These kinds are refused before the handler is compared, so that none of them is taken for a
    // plain variable or a binary operator.
    if (node->kind == kNodeCall || node->kind == kNodeUserCall || node->kind == kNodeIndex ||
        node->kind == kNodeComma || node->kind == kNodeAssign || node->kind == kNodeComponent ||
        node->kind == kNodeDeclaredVar)
        return false;
    if (IsNumberVariable(node)) return Add({kPushVariable, 0, node->symbol, 0});
    struct Binary {
        CmdHandler handler;
        Op op;
        uint8_t relation;
    };
    static const Binary kBinary[] = {{OpAdd, kAdd, 0},    {OpSub, kSub, 0},    {OpMul, kMul, 0},
                                     {OpDiv, kDiv, 0},    {OpEq, kCompare, 0}, {OpNe, kCompare, 1},
                                     {OpLt, kCompare, 2}, {OpGt, kCompare, 3}, {OpLe, kCompare, 4},
                                     {OpGe, kCompare, 5}};
    for (const Binary& b : kBinary) {
        if (handler != b.handler) continue;
        if (!node->left || !node->right) return false;
        // The operands' stack depth: the left value waits while the right one is
        // computed.
        return Emit(node->left, depth) && Emit(node->right, depth + 1) &&
               Add({b.op, b.relation, 0, 0});
    }
    return false;
}

bool CmdNumberProgram::Compile(const CmdNode* tree) {
    count = 0;
    target = 0;
    request = 0;
    simple = false;
    bool ok = false;
    if (!tree) {
        ok = false;
    } else if (tree->kind == kNodeAssign && tree->symbol > 0 &&
               CmdSymbolTable::At(tree->symbol).handler == OpAssign &&
               IsNumberVariable(tree->left)) {
        // A position above 0 marks an assignment; Run and Ready read target 0 as a condition.
        target = tree->left->symbol;
        ok = Emit(tree->right, 0);
    } else if (tree->kind == kNodeCall && tree->symbol > 0 && !tree->left && tree->right &&
               !(tree->right->kind == kNodeComma && (tree->right->flags & kNodeListLink))) {
        const CmdHandler handler = CmdSymbolTable::At(tree->symbol).handler;
        request = handler == BuiltinWHILE   ? kReqWhile
                  : handler == BuiltinIF    ? kReqIf
                  : handler == BuiltinELSIF ? kReqElsIf
                                            : 0;
        // The request must not be 0 for a condition, because Execute takes a request of 0 from Run
        // as a finished assignment.
        ok = request != 0 && Emit(tree->right, 0);
    }
    if (!ok) count = 0;
    // True for shapes such as x + 1: push x, push 1, add. The range tests depend on the order of
    // the Op values, with the two pushes first and kNegate excluded by name.
    simple = count == 3 && steps[0].op <= kPushVariable && steps[1].op <= kPushVariable &&
             steps[2].op > kPushVariable && steps[2].op <= kCompare && steps[2].op != kNegate;
    return ok;
}

namespace {

// The value of a push step (a number names no variable): false when its variable
// no longer holds a number.
template <typename Step> inline bool Operand(const Step& s, double& value) {
    if (s.variable == 0) {
        value = s.number;
        return true;
    }
    const CmdValue& v = CmdSymbolTable::At(s.variable).value;
    if (v.type != kCmdNumRef) return false;
    value = v.number;
    return true;
}

} // namespace

// Applies a two-operand step; ops other than the four arithmetic ones are treated as a comparison.
// With relation 2, operands 3 and 5 give 1.0, and 5 and 3 give 0.0.
[[gnu::always_inline]] inline double CmdNumberProgram::Binary(const Step& s, double a, double b) {
    switch (s.op) {
    case kAdd:
        return a + b;
    case kSub:
        return a - b;
    case kMul:
        return a * b;
    case kDiv:
        return a / b;
    default:
        break;
    }
    bool r = false;
    switch (s.relation) {
    case 0:
        r = a == b;
        break;
    case 1:
        r = a != b;
        break;
    case 2:
        r = a < b;
        break;
    case 3:
        r = a > b;
        break;
    case 4:
        r = a <= b;
        break;
    default:
        r = a >= b;
        break;
    }
    return r ? 1.0 : 0.0;
}

// Makes the same type checks as Run without computing or storing anything, and also answers false
// for a program that did not compile.
bool CmdNumberProgram::Ready() const {
    if (count == 0) return false;
    for (int32_t i = 0; i < count; ++i)
        if (steps[i].op == kPushVariable &&
            CmdSymbolTable::At(steps[i].variable).value.type != kCmdNumRef)
            return false;
    return !target || CmdSymbolTable::At(target).value.type == kCmdNumRef;
}

// Needs a program that Compile accepted. Every false return comes before the variable or the
// output arguments are written, so the caller can still run the statement the ordinary way without
// doing anything twice.
bool CmdNumberProgram::Run(double& condition, int32_t& requestType) const {
    double result;
    if (simple) {
        // One operator between two operands, the commonest statement of a loop:
        // the same arithmetic without the stack.
        double a, b;
        if (!Operand(steps[0], a) || !Operand(steps[1], b)) return false;
        result = Binary(steps[2], a, b);
    } else {
        double stack[kMaxDepth + 1];
        int32_t top = -1;
        for (int32_t i = 0; i < count; ++i) {
            const Step& s = steps[i];
            switch (s.op) {
            case kPushNumber:
                stack[++top] = s.number;
                break;
            case kPushVariable: {
                const CmdValue& v = CmdSymbolTable::At(s.variable).value;
                if (v.type != kCmdNumRef) return false;
                stack[++top] = v.number;
                break;
            }
            case kNegate:
                stack[top] = -stack[top];
                break;
            case kFunction:
                stack[top] = s.function(stack[top]);
                break;
            default:
                // The right operand is on top and the left one below it: for 7 - 2 the stack holds
                // 7, 2, and the result 5 replaces the 7.
                --top;
                stack[top] = Binary(s, stack[top], stack[top + 1]);
                break;
            }
        }
        result = stack[top];
    }
    // The store comes after the whole right side is computed, so x = x + 1 reads the old x. The
    // target's type is checked here because it may not occur among the steps.
    if (target) {
        CmdValue& v = CmdSymbolTable::At(target).value;
        if (v.type != kCmdNumRef) return false;
        v.number = result;
        requestType = 0;
        return true;
    }
    condition = result;
    requestType = request;
    return true;
}
