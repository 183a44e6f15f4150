// The recursive-descent parser: one function per grammar level, one function for
// every binary operator driven by the table of precedence levels.
#include "cmdlang/cmd_parser.h"

#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_symbols.h"
#include "core/strings/new_str.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The binary operator levels from the loosest to the tightest binding; each entry
// is the precedence (= token class) of the operators parsed on that level. The
// assignment (4) and the list (3) are parsed above them, the prefix operators
// (17) and the postfix forms (18) below.
constexpr int32_t kBinaryLevels[] = {6, 7, 8, 9, 10, 11, 12, 14, 15, 16};
// Ten levels, so ParseBinary(0) to ParseBinary(9) handle operators and ParseBinary(10) hands over
// to ParsePrefix.
constexpr int32_t kLevelCount = int32_t(sizeof(kBinaryLevels) / sizeof(kBinaryLevels[0]));

// Searches just the operator section of the symbol table, so a function or variable of the same
// spelling is not found here.
int32_t OperatorPosition(const char* name) {
    const CmdSections& s = CmdSymbolTable::Sections();
    return CmdSymbolTable::Find(name, s.ops, s.ope);
}

int32_t FunctionPosition(const char* name) {
    const CmdSections& s = CmdSymbolTable::Sections();
    return CmdSymbolTable::Find(name, s.sfs, s.sfe);
}

struct OperatorPositions {
    int32_t plus = OperatorPosition("+");
    int32_t minus = OperatorPosition("-");
    int32_t times = OperatorPosition("*");
    int32_t divide = OperatorPosition("/");
    int32_t comma = OperatorPosition(",");
    int32_t index = OperatorPosition("[");
    int32_t assign = FunctionPosition("ASSIGN");
    int32_t set = FunctionPosition("SET");
};

// The positions are looked up on the first call and kept from then on, so the built-in operators
// and functions must be in the symbol table, at their final places, before the first parse.
const OperatorPositions& Ops() {
    static const OperatorPositions positions;
    return positions;
}

// Accepts null. A negated number does not show up here: ParsePrefix folds the sign into the
// constant, so a + -5 stays a sum with the constant -5.
bool IsNegation(const CmdNode* n) {
    return n && n->kind == kNodeCall && n->symbol == CmdSymbolTable::kNegate;
}

bool IsLiteral(const CmdNode* n) {
    return n && n->kind == kNodeLiteral;
}

bool TokenIs(const CmdToken& t, const char* text) {
    return std::strcmp(t.text, text) == 0;
}

// Counts one level of operand nesting for the lifetime of a parsing call.
class NestingGuard {
public:
    // Holds a reference to the parser's counter; the destructor undoes the increment on whichever
    // return path the parsing function takes, so error exits need no bookkeeping. Copying is
    // deleted because a copy would decrement twice.
    explicit NestingGuard(int32_t& counter) : counter(counter) { ++counter; }
    ~NestingGuard() { --counter; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int32_t& counter;
};

} // namespace

// Needs a current context, which supplies the node. The parser does not free nodes, not even those
// dropped on an error or by a rewrite. The depth is not set here: the caller sets it to 1 for a
// leaf or calls Measure once the children are attached.
CmdNode* CmdParser::NewNode(int32_t kind, int32_t symbol) {
    CmdContext* context = CmdContext::Current();
    CmdNode* node = context->NewNode();
    node->kind = kind;
    node->symbol = symbol;
    return node;
}

// The children must have been measured already. In a + b * c the leaves have depth 1, the product
// 2 and the sum 3. Long chains count too, although they need no nesting while parsing: 1+1+...
// with 1000 terms has depth 1000 and passes, one more term fails.
bool CmdParser::Measure(CmdNode* node) {
    const int32_t below =
        std::max(node->left ? node->left->depth : 0, node->right ? node->right->depth : 0);
    // Argument and index lists are walked by the evaluator without recursion;
    // every other node (comma expressions included) is one level deeper.
    const bool listLink = node->kind == kNodeComma && (node->flags & kNodeListLink);
    // The arguments of f(a,b,c) therefore have depth 1 together and the call has depth 2, so a
    // long argument list does not use up the depth limit.
    node->depth = listLink ? below : below + 1;
    if (node->depth > kMaxTreeDepth) {
        SetError(kSynTooLong);
        return false;
    }
    return true;
}

CmdNode* CmdParser::Constant(double value) {
    CmdNode* node = NewNode(kNodeConstant, 1);
    node->value.SetNumber(value);
    node->depth = 1;
    return node;
}

// A placeholder for a position left blank in an argument or index list. It keeps the elements
// after it at their own positions.
CmdNode* CmdParser::Omitted() {
    CmdNode* node = NewNode(kNodeSymbol, CmdSymbolTable::kOmitted);
    node->value.SetEmpty(kCmdOmitted);
    node->depth = 1;
    return node;
}

CmdNode* CmdParser::Negation(CmdNode* operand) {
    CmdNode* node = NewNode(kNodeCall, CmdSymbolTable::kNegate);
    node->right = operand;
    return Measure(node) ? node : nullptr;
}

// A single element is returned bare, without a comma node; three become ((a,b),c). The link flag
// keeps f(a,b), two arguments, apart from f((a,b)), one argument that is a comma expression and
// whose comma node ParseList leaves unflagged.
CmdNode* CmdParser::AppendToList(CmdNode* list, CmdNode* element) {
    if (!list) return element;
    CmdNode* node = NewNode(kNodeComma, Ops().comma);
    node->flags = kNodeListLink;
    node->left = list;
    node->right = element;
    return Measure(node) ? node : nullptr;
}

// Builds one operator node and moves negations out of its operands on the way, which saves nodes
// at run time. Both operands must be non-null. The rewrites reuse the operand nodes and simply
// drop the negation nodes around them.
CmdNode* CmdParser::Binary(int32_t kind, int32_t symbol, CmdNode* left, CmdNode* right) {
    const OperatorPositions& op = Ops();
    // a + (-b) → a - b, a - (-b) → a + b.
    if ((symbol == op.plus || symbol == op.minus) && IsNegation(right) &&
        !IsLiteral(right->right)) {
        right = right->right;
        symbol = symbol == op.plus ? op.minus : op.plus;
    }
    // (-a) + b → b - a.
    if (symbol == op.plus && IsNegation(left)) {
        // The symbol may come from the rewrite above: (-a) - (-b) first becomes (-a) + b and then
        // b - a. By contrast (-a) + (-b) becomes (-a) - b and stops there, because the symbol is
        // no longer a plus.
        CmdNode* a = left->right;
        left = right;
        right = a;
        symbol = op.minus;
    }
    // For products and quotients the sign moves outside: (-a) * (-b) gives a * b, and a / (-b)
    // gives -(a / b). In (-a) * b * c the negation made for the first product is taken off again
    // for the second, leaving a single one around the whole product.
    bool negate = false;
    if (symbol == op.times || symbol == op.divide) {
        const bool leftNeg = IsNegation(left) && !IsLiteral(left->right);
        const bool rightNeg = IsNegation(right) && !IsLiteral(right->right);
        if (leftNeg && rightNeg) {
            left = left->right;
            right = right->right;
        } else if (rightNeg) {
            right = right->right;
            negate = true;
        } else if (leftNeg) {
            left = left->right;
            negate = true;
        }
    }
    CmdNode* node = NewNode(kind, symbol);
    node->left = left;
    node->right = right;
    if (!Measure(node)) return nullptr;
    // The outer negation is one more level and is measured in turn, so it can still exceed the
    // depth limit after the product itself passed.
    return negate ? Negation(node) : node;
}

// Resets the nesting counter and the reusable flag but neither the error nor the recorded
// declarations; those last until Finish or the destructor settles them.
CmdNode* CmdParser::ParseExpression() {
    nesting = 0;
    reusable = true;
    return ParseList();
}

// Stops before a comma or an assignment sign, which stays unread for the caller.
CmdNode* CmdParser::ParseNoAssign() {
    nesting = 0;
    reusable = true;
    return ParseBinary(0);
}

// Reads expressions up to the first token that is not a comma and pushes that token back, so the
// caller decides whether a closing parenthesis or the end of the text belongs there.
CmdNode* CmdParser::ParseList() {
    CmdNode* list = ParseAssignment();
    while (list) {
        NextToken();
        if (error) return nullptr;
        if (!TokenIs(token, ",")) {
            PushBack();
            return list;
        }
        CmdNode* element = ParseAssignment();
        if (!element) return nullptr;
        CmdNode* node = NewNode(kNodeComma, token.symbol ? token.symbol : Ops().comma);
        node->symbol = Ops().comma;
        // This comma has no link flag, so each further expression in the list makes the tree one
        // level deeper.
        node->left = list;
        node->right = element;
        list = Measure(node) ? node : nullptr;
    }
    // Reached when an operand or Measure failed; the error is already set.
    return nullptr;
}

// Right-associative through its recursion: a = b = c becomes a = (b = c). It shares the nesting
// counter with ParsePrefix, so a pair of parentheses costs two levels: 99 nested pairs reach
// exactly 200 and pass, the hundredth is refused.
CmdNode* CmdParser::ParseAssignment() {
    NestingGuard guard(nesting);
    if (nesting > kMaxNesting) {
        SetError(kSynTooDeep);
        return nullptr;
    }
    CmdNode* left = ParseBinary(0);
    if (!left) return nullptr;
    NextToken();
    if (error) return nullptr;
    if (token.tokenClass != kNodeAssign) {
        PushBack();
        return left;
    }
    // Saved now because parsing the right side overwrites `token`.
    const int32_t symbol = token.symbol;
    CmdNode* right = ParseAssignment();
    if (!right) return nullptr;
    CmdNode* node = NewNode(kNodeAssign, symbol);
    node->left = left;
    node->right = right;
    return Measure(node) ? node : nullptr;
}

// Operands come from the next tighter level and the loop adds operators of its own level on the
// right, so a - b - c becomes (a - b) - c. An operator of another class is pushed back for a
// looser level to pick up; a lone operand passes through all ten levels this way.
CmdNode* CmdParser::ParseBinary(int32_t level) {
    if (level >= kLevelCount) return ParsePrefix();
    CmdNode* tree = ParseBinary(level + 1);
    while (tree) {
        NextToken();
        if (error) return nullptr;
        if (token.tokenClass != kBinaryLevels[level]) {
            PushBack();
            return tree;
        }
        const int32_t symbol = token.symbol;
        CmdNode* right = ParseBinary(level + 1);
        if (!right) return nullptr;
        tree = Binary(kBinaryLevels[level], symbol, tree, right);
    }
    return nullptr;
}

// Signs and prefix operators bind tighter than the binary operators, while postfix forms bind
// tighter still: -a[1] negates the element, and -a * b has -a as its left operand.
CmdNode* CmdParser::ParsePrefix() {
    NestingGuard guard(nesting);
    if (nesting > kMaxNesting) {
        SetError(kSynTooDeep);
        return nullptr;
    }
    NextToken();
    if (error) return nullptr;
    if (token.tokenClass == kNodePrefix) {
        const int32_t symbol = token.symbol;
        CmdNode* operand = ParsePrefix();
        if (!operand) return nullptr;
        CmdNode* node = NewNode(kNodePrefix, symbol);
        node->right = operand;
        // The operand was parsed, and if possible folded, first, so a row of prefix operators
        // before a constant folds from the inside out. The handler gets a separate argument value;
        // when it throws or yields something other than a number, the node keeps its operand for
        // evaluation later.
        if (operand->kind == kNodeConstant) {
            // Folded at once; a handler that fails leaves the operator node.
            try {
                CmdValue result;
                CmdValue argument = operand->value;
                CmdSymbolTable::At(symbol).handler(result, symbol, &argument, 1);
                if (result.type == kCmdNumber) {
                    node->kind = kNodeConstant;
                    node->value = result;
                    // Without the child, Measure gives the folded node depth 1 like any other
                    // constant.
                    node->right = nullptr;
                }
            } catch (...) {
            }
        }
        return Measure(node) ? node : nullptr;
    }
    // Class 14 is also that of the binary plus and minus. At this point an operand is expected, so
    // the token can only be a sign.
    if (token.tokenClass == 14 && TokenIs(token, "-")) {
        CmdNode* operand = ParsePrefix();
        if (!operand) return nullptr;
        if (operand->kind == kNodeConstant && operand->value.type == kCmdNumber) {
            // Flips the sign bit in place, so 5 becomes -5 and 0 becomes -0.0. The node was made a
            // moment ago for this operand alone, so nothing else sees the change.
            operand->value.number = std::bit_cast<double>(
                std::bit_cast<uint64_t>(operand->value.number) ^ (uint64_t{1} << 63));
            return operand;
        }
        return Negation(operand);
    }
    // A leading plus leaves no node in the tree.
    if (token.tokenClass == 14 && TokenIs(token, "+")) return ParsePrefix();
    PushBack();
    CmdNode* primary = ParsePrimary();
    return primary ? ParsePostfix(primary) : nullptr;
}

// Each round wraps the tree built so far, so a[1].f(2)[3] indexes a, calls f on the result and
// indexes what that returns.
CmdNode* CmdParser::ParsePostfix(CmdNode* tree) {
    while (tree) {
        if (Accept('.')) {
            NextToken();
            if (error) return nullptr;
            if (token.tokenClass != kTokFunction && token.tokenClass != kTokUserFunction) {
                SetError(kSynNoObjectCall);
                return nullptr;
            }
            // The tree so far becomes the object, which ParseCall puts in front of the written
            // arguments.
            tree = ParseCall(token.tokenClass, token.symbol, tree);
            continue;
        }
        if (!Accept('[')) return tree;
        // An index list; empty positions (a[] included) mean whole dimensions.
        CmdNode* list = nullptr;
        for (;;) {
            CmdNode* element;
            // The character is only looked at, so the comma or bracket is still there for
            // NextToken below. a[,2] gives an omitted element and 2, a[1,] gives 1 and an omitted
            // element.
            const char c = PeekChar();
            if (c == ',' || c == ']') {
                element = Omitted();
            } else {
                element = ParseAssignment();
                if (!element) return nullptr;
            }
            list = AppendToList(list, element);
            if (!list) return nullptr;
            NextToken();
            if (error) return nullptr;
            if (TokenIs(token, ",")) continue;
            if (TokenIs(token, "]")) break;
            SetError(kSynCloseExpected);
            return nullptr;
        }
        CmdNode* node = NewNode(kNodeIndex, Ops().index);
        node->left = tree;
        node->right = list;
        tree = Measure(node) ? node : nullptr;
    }
    return nullptr;
}

// Parses one operand without its signs or postfix forms. On success the returned node has its
// depth set, as the callers' Measure relies on it.
CmdNode* CmdParser::ParsePrimary() {
    NextToken();
    if (error) return nullptr;
    switch (token.tokenClass) {
    case kNodePrint: {
        const int32_t symbol = token.symbol;
        // The operand is a whole assignment expression, so binary operators and an assignment that
        // follow belong to what is printed.
        CmdNode* operand = ParseAssignment();
        if (!operand) return nullptr;
        CmdNode* node = NewNode(kNodePrint, symbol);
        node->right = operand;
        return Measure(node) ? node : nullptr;
    }
    case kTokConstant: {
        const CmdSymbol& entry = CmdSymbolTable::At(token.symbol);
        if (entry.value.type == kCmdNumber) {
            // A value folded into the tree: the tree is only as lasting as it.
            if (!CmdSymbolTable::IsFixedConstant(token.symbol)) reusable = false;
            CmdNode* node = Constant(entry.value.number);
            // The position is kept beside the copied value, so the node still tells which named
            // constant it came from.
            node->symbol = token.symbol;
            return node;
        }
        // A constant that is not a number is not copied into the tree; the node refers to its
        // table entry by position.
        CmdNode* node = NewNode(kNodeSymbol, token.symbol);
        node->depth = 1;
        return node;
    }
    case kTokNumber:
        return Constant(token.number);
    case kTokVariable: {
        CmdNode* node = NewNode(kNodeVariable, token.symbol);
        node->depth = 1;
        return node;
    }
    case kTokUserFunction:
    case kTokFunction:
        return ParseCall(token.tokenClass, token.symbol, nullptr);
    case kTokString: {
        CmdNode* node = NewNode(kNodeLiteral, token.symbol);
        // The node records where the literal stands in the source, not its characters.
        node->value.SetLiteral(token.literalPos);
        node->depth = 1;
        return node;
    }
    case kTokComponent: {
        CmdNode* node = NewNode(kNodeComponent, CmdSymbolTable::kComponentRef);
        // The first letter becomes an index: X gives 0, Y gives 1 and Z gives 2.
        node->value.SetComponentRef(token.dataSet, int16_t(token.text[0] - 'X'));
        node->depth = 1;
        return node;
    }
    default:
        break;
    }
    // Parentheses leave no node of their own: (a) is the same tree as a, which is also how Binary
    // gets to see the negation in b * (-a).
    if (TokenIs(token, "(")) {
        CmdNode* list = ParseList();
        if (!list) return nullptr;
        NextToken();
        if (error) return nullptr;
        if (!TokenIs(token, ")")) {
            SetError(kSynCloseExpected);
            return nullptr;
        }
        return list;
    }
    PushBack();
    SetError(kSynUnknownSymbol);
    return nullptr;
}

// Builds a call node whose right child is the argument list. With an object, that object is the
// first list element and the symbol is stored negated, which marks the object form. `symbol` must
// therefore not be 0.
CmdNode* CmdParser::ParseCall(int32_t tokenClass, int32_t symbol, CmdNode* object) {
    const CmdSymbol& entry = CmdSymbolTable::At(symbol);
    const int16_t flags = entry.Flags();
    if ((flags & kCmdDeclaration) && !object) {
        // The answer depends on which names exist, and Reusable already requires those to be
        // unchanged, so the reusable flag stays as it is.
        if (std::strcmp(entry.name, "ISDEF") == 0) return ParseIsDef();
        // Declarations act while parsing: their statements are parsed every time.
        reusable = false;
        if (std::strcmp(entry.name, "UNDEF") == 0) return ParseUndef();
        return ParseDeclaration(std::strcmp(entry.name, "HANDLE") == 0);
    }
    NextToken();
    if (error) return nullptr;
    if (!TokenIs(token, "(")) {
        SetError(kSynOpenExpected);
        return nullptr;
    }
    // A negative count means any number of arguments: nothing is checked or filled up. Otherwise
    // the object takes one of the places, so a function of three takes two in the parentheses.
    int32_t expected = entry.count;
    if (object) {
        if (!(flags & kCmdObjectCall)) {
            SetError(kSynNoObjectCall);
            return nullptr;
        }
        if (expected > 0) --expected;
    } else if (!(flags & kCmdPlainCall)) {
        SetError(kSynObjectOnly);
        return nullptr;
    }
    CmdNode* list = object;
    int32_t written = 0;
    if (!Accept(')')) {
        for (;;) {
            CmdNode* element;
            const char c = PeekChar();
            if (c == ',' || c == ')') {
                element = Omitted();
            } else {
                element = ParseAssignment();
                if (!element) return nullptr;
            }
            // `written` advances only for a fixed count. With two expected, the third argument
            // makes it 3 and is refused.
            if (expected >= 0 && ++written > expected) {
                SetError(kSynCloseExpected);
                return nullptr;
            }
            list = AppendToList(list, element);
            if (!list) return nullptr;
            NextToken();
            if (error) return nullptr;
            if (TokenIs(token, ",")) continue;
            if (TokenIs(token, ")")) break;
            SetError(kSynCloseExpected);
            return nullptr;
        }
    }
    // Fills a fixed argument list to its full length: with three expected, f(,2) yields omitted,
    // 2, omitted, and f() yields three omitted ones.
    for (; expected >= 0 && written < expected; ++written) {
        list = AppendToList(list, Omitted());
        if (!list) return nullptr;
    }
    CmdNode* node = NewNode(tokenClass, object ? -symbol : symbol);
    node->right = list;
    return Measure(node) ? node : nullptr;
}

// Answers while parsing and leaves just a constant 1 or 0 in the tree. The parentheses are
// optional, but an opening one must be closed.
CmdNode* CmdParser::ParseIsDef() {
    const bool parenthesis = Accept('(');
    NextToken();
    if (error) {
        SetError(kSynBadName);
        return nullptr;
    }
    double defined = 1;
    if (token.tokenClass == kTokEnd) {
        SetError(kSynNameExpected);
        return nullptr;
    }
    if (token.tokenClass == kTokName) {
        // The tokeniser found no meaning for the name. Tokens other than this and a string count
        // as defined.
        defined = 0;
    } else if (token.tokenClass == kTokString) {
        NewStr content;
        DecodeLiteral(CurrentSource(), token.literalPos, content);
        const int32_t length = content.Length();
        defined = 0;
        // An empty or overlong string stays undefined and is not copied into the buffer.
        if (length > 0 && length <= CmdSymbolTable::kMaxNameLength) {
            char name[CmdSymbol::kNameSize] = {};
            for (int32_t i = 0; i < length; ++i) {
                const char c = content.Text()[i];
                name[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
            }
            // A component reference is a letter followed by digits alone: X12 qualifies, XA does
            // not. A single X is no component and is left to the table search.
            bool component = (name[0] == 'X' || name[0] == 'Y' || name[0] == 'Z') && length > 1;
            for (int32_t i = 1; component && i < length; ++i)
                component = name[i] >= '0' && name[i] <= '9';
            const CmdSections& s = CmdSymbolTable::Sections();
            if (component || CmdSymbolTable::Find(name, s.ops, s.sfe)) defined = 1;
        }
    }
    if (parenthesis) {
        NextToken();
        if (error) return nullptr;
        if (!TokenIs(token, ")")) {
            SetError(kSynCloseExpected);
            return nullptr;
        }
    }
    return Constant(defined);
}

// Frees the variable at once, before the rest of the text is parsed. The tree gets 1 if there was
// a variable and 0 for another token, which is not an error.
CmdNode* CmdParser::ParseUndef() {
    NextToken();
    if (error) {
        SetError(kSynBadName);
        return nullptr;
    }
    if (token.tokenClass == kTokEnd) {
        SetError(kSynNameExpected);
        return nullptr;
    }
    if (token.tokenClass == kTokVariable) {
        CmdSymbolTable::FreeVariable(token.symbol);
        return Constant(1);
    }
    return Constant(0);
}

// Each variable is created or reset as soon as its name is read, so it exists before its
// initialiser is parsed. The result is a variable node or an initialising call per name, joined by
// unflagged commas in the written order.
CmdNode* CmdParser::ParseDeclaration(bool handle) {
    const int16_t type = handle ? kCmdNoHandle : kCmdNumRef;
    CmdNode* list = nullptr;
    for (;;) {
        NextToken();
        if (error) {
            SetError(kSynBadName);
            return nullptr;
        }
        int32_t position = 0;
        int32_t kind = kNodeVariable;
        if (token.tokenClass == kTokEnd) {
            SetError(kSynNameExpected);
            return nullptr;
        }
        if (token.tokenClass == kTokVariable) {
            position = token.symbol;
            // Must come before SetEmpty, because it saves the value that SetEmpty overwrites.
            Declare(position, true);
            CmdSymbolTable::At(position).value.SetEmpty(type);
        } else if (token.tokenClass == kTokName ||
                   (ownNamesFirst && CmdSymbolTable::IsFixedConstant(token.symbol))) {
            // A positive result is the new position, 0 means a full table and a negative one a
            // name that is too long.
            position = CmdSymbolTable::NewVariable(token.text, type);
            if (position == 0) {
                SetError(kSynTableFull);
                return nullptr;
            }
            if (position < 0) {
                SetError(kSynNameTooLong);
                return nullptr;
            }
            Declare(position, false);
            kind = kNodeDeclaredVar;
        } else {
            SetError(kSynNameInUse);
            return nullptr;
        }
        CmdNode* variable = NewNode(kind, position);
        variable->depth = 1;
        CmdNode* initialiser = nullptr;
        NextToken();
        if (error) return nullptr;
        if (token.tokenClass == kNodeAssign && TokenIs(token, "=")) {
            // Stops at a comma, so in A = 1, B = 2 the second part is the next declaration. A(1)
            // is accepted as another spelling of A = 1.
            initialiser = ParseAssignment();
            if (!initialiser) return nullptr;
        } else if (TokenIs(token, "(")) {
            initialiser = ParseAssignment();
            if (!initialiser) return nullptr;
            NextToken();
            if (error) return nullptr;
            if (!TokenIs(token, ")")) {
                SetError(kSynCloseExpected);
                return nullptr;
            }
        } else {
            PushBack();
        }
        CmdNode* declaration = variable;
        if (initialiser) {
            // The initialiser becomes an object-form call, marked by the negated symbol as in
            // ParseCall, with the variable as first argument and the value as second.
            declaration = NewNode(kNodeCall, -(handle ? Ops().set : Ops().assign));
            declaration->right = AppendToList(variable, initialiser);
            if (!declaration->right || !Measure(declaration)) return nullptr;
        }
        if (!list) {
            list = declaration;
        } else {
            CmdNode* node = NewNode(kNodeComma, Ops().comma);
            node->left = list;
            node->right = declaration;
            list = Measure(node) ? node : nullptr;
            if (!list) return nullptr;
        }
        NextToken();
        if (error) return nullptr;
        if (!TokenIs(token, ",")) {
            PushBack();
            return list;
        }
    }
}

// The name is stored with the position because the position may be freed, or hold another name, by
// the time Settle runs.
void CmdParser::Declare(int32_t position, bool existed) {
    Declared& d = declared.emplace_back();
    d.position = position;
    d.existed = existed;
    const CmdSymbol& entry = CmdSymbolTable::At(position);
    std::memcpy(d.name, entry.name, sizeof d.name);
    // The previous value moves here whole; the entry is reset without releasing it.
    if (existed) d.previous = entry.value;
}

void CmdParser::Settle(bool keep) {
    // Latest first: a name declared twice gets back what it had before the first.
    for (auto d = declared.rbegin(); d != declared.rend(); ++d) {
        // Guards against touching a foreign entry: a position whose name has changed is neither
        // restored nor freed.
        const bool same =
            std::strncmp(CmdSymbolTable::At(d->position).name, d->name, sizeof d->name) == 0;
        if (keep || !same) {
            // Kept, or the name went meanwhile (UNDEF): the old value is released.
            if (d->existed) {
                d->previous.ReleaseString();
                d->previous.ReleaseVariable();
            }
        } else if (d->existed) {
            // The reset value owns nothing.
            CmdSymbolTable::At(d->position).value = d->previous;
        } else {
            // Undoes a new variable. If it was redeclared in the same text, the later record has
            // already put its value back, and this one then removes the entry.
            CmdSymbolTable::FreeVariable(d->position);
        }
    }
    // Makes a second Settle do nothing, so the destructor is harmless after Finish.
    declared.clear();
}

// Checks for leftovers only without an earlier error, so the first error is the one reported. In
// "1 2" the 2 is pushed back as no operator and is found here.
bool CmdParser::Finish() {
    if (error == kSynNone && !AtEnd()) SetError(kSynOperatorExpected);
    Settle(error == kSynNone);
    return error == kSynNone;
}

CmdParser::~CmdParser() {
    Settle(error == kSynNone);
}

bool CmdParser::FormatSyntaxError(NewStr& message, const char* quoted) const {
    if (error == kSynNone) return false;
    const char* t = quoted ? quoted : text.c_str();
    const int32_t length = int32_t(std::strlen(t));
    // The token's offset refers to the parsed text, so `quoted` should be the same statement; the
    // clamp keeps a shorter one from being read past its end.
    const int32_t p = std::min(tokenStart, length);
    const char* prefix = "";
    const char* context = t;
    int32_t width = p + 10;
    // Up to offset 60 the quote starts at the beginning and runs ten characters past the token's
    // start. Beyond that a window is shown: for offset 100 it covers characters 60 to 109, with
    // "..." in front.
    if (p + 10 > 70) {
        prefix = "...";
        context = t + std::max(0, p - 40);
        width = 50;
    }
    message.AssignFmtV(width + 200, "\nSyntaxfehler:  %s%.*s...   <<--  %s", prefix, int(width),
                       context, SyntaxErrorText(error));
    return true;
}
