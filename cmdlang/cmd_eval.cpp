// The tree walker that calls the handlers, and the entry points that parse, run
// and report statements and number-field expressions.
#include "cmdlang/cmd_eval.h"

#include "cmdlang/cmd_number_program.h"

#include "cmdlang/builtins/builtin_handlers.h"
#include "cmdlang/builtins/colour_functions.h"
#include "cmdlang/cmd_nesting.h"
#include "cmdlang/cmd_parser.h"
#include "cmdlang/cmd_symbols.h"
#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

namespace {

constexpr int32_t kInPlaceOperands = 5;
static_assert(std::is_trivially_destructible_v<CmdValue>,
              "operands are never destroyed one by one");

struct LogicPositions {
    int32_t andPos;
    int32_t orPos;
    LogicPositions() {
        const CmdSections& s = CmdSymbolTable::Sections();
        andPos = CmdSymbolTable::Find("&&", s.ops, s.ope);
        orPos = CmdSymbolTable::Find("||", s.ops, s.ope);
    }
};

const LogicPositions& Logic() {
    static const LogicPositions positions;
    return positions;
}

bool IsListLink(const CmdNode* n) {
    return n->kind == kNodeComma && (n->flags & kNodeListLink);
}

int32_t ListLength(const CmdNode* n) {
    int32_t k = 1;
    for (; IsListLink(n); n = n->left)
        ++k;
    return k;
}

// Releases the owned strings of the operands however the handler ends.
class OperandRelease {
public:
    OperandRelease(CmdValue* values, int32_t n) : values(values), n(n) {}
    ~OperandRelease() {
        for (int32_t i = 0; i < n; ++i)
            values[i].ReleaseString();
    }
    OperandRelease(const OperandRelease&) = delete;
    OperandRelease& operator=(const OperandRelease&) = delete;

private:
    CmdValue* values;
    int32_t n;
};

void ReleaseResult(CmdValue& value) {
    value.ReleaseTemp();
    value.ReleaseString();
}

bool HasData(const Arry* a) {
    return a && a->Descriptors() && a->Data() && a->NumDims() > 0;
}

const char kNeedFieldOrNumber[] =
    "Hier wird ein Feld geeigneter Größe oder ein Zahlenwert erwartet!";

} // namespace

void EvalExpressionTree(CmdValue& result, const CmdNode* node) {
    if (node->kind == kNodeLiteral || node->kind == kNodeConstant || node->kind == kNodeParameter) {
        result.Assign(node->value);
        return;
    }
    const int32_t symbol = std::abs(node->symbol);
    const CmdHandler handler = CmdSymbolTable::At(symbol).handler;
    if (!handler) {
        result.Assign(node->value);
        return;
    }
    if (node->kind == kNodeComponent) {
        result.Assign(node->value);
    } else {
        result.SetNumber(0);
    }
    const bool listed =
        node->kind == kNodeUserCall || node->kind == kNodeCall || node->kind == kNodeIndex;
    const int32_t count =
        (node->left ? 1 : 0) + (node->right ? (listed ? ListLength(node->right) : 1) : 0);
    // Only the operands in use are set up (as numbers 0): clearing the whole
    // in-place array on every node costs more than the handlers of simple nodes.
    alignas(CmdValue) unsigned char local[kInPlaceOperands * sizeof(CmdValue)];
    std::unique_ptr<CmdValue[]> allocated;
    CmdValue* args;
    if (count > kInPlaceOperands) {
        allocated = std::make_unique<CmdValue[]>(size_t(count));
        args = allocated.get();
    } else {
        for (int32_t i = 0; i < count; ++i)
            new (local + size_t(i) * sizeof(CmdValue)) CmdValue();
        args = std::launder(reinterpret_cast<CmdValue*>(local));
    }
    OperandRelease release(args, count);
    if (node->left) {
        EvalExpressionTree(args[0], node->left);
        const LogicPositions& logic = Logic();
        if (count == 2 && (symbol == logic.andPos || symbol == logic.orPos) && args[0].IsNumber()) {
            const double x = args[0].Number();
            if (symbol == logic.andPos ? x == 0 : x != 0) {
                result.Assign(args[0]);
                return;
            }
        }
    }
    if (node->right) {
        const CmdNode* n = node->right;
        int32_t i = count - 1;
        if (listed) {
            for (; IsListLink(n); n = n->left)
                EvalExpressionTree(args[i--], n->right);
        }
        EvalExpressionTree(args[i], n);
    }
    handler(result, node->symbol, args, count);
}

namespace {

// Parses the statement into the current context's node pool; a syntax error
// gives null, kCmdSyntaxError and its message.
const CmdNode* ParseStatement(CmdParser& parser, const char* text, NewStr& message, int32_t& code) {
    parser.SetText(text, 0);
    const CmdNode* tree = parser.ParseExpression();
    if (!parser.Finish()) {
        parser.FormatSyntaxError(message, text);
        code = kCmdSyntaxError;
        return nullptr;
    }
    return tree;
}

// Whether the thread's stack has room for one more statement; when not, the
// statement fails with the nesting error as a mathematical error.
bool RoomForStatement(NewStr& message, int32_t& code) {
    if (CmdStackRoomLeft()) return true;
    message.Assign(kCmdNestedTooDeep);
    code = kCmdMathError;
    return false;
}

// Runs body, turning what it throws into a code and its message.
template <class Body> int32_t RunGuarded(NewStr& message, Body&& body) {
    int32_t code = kCmdOk;
    try {
        body();
    } catch (const MathError& e) {
        code = kCmdMathError;
        message.Assign(e.Message());
    } catch (const ArryError& e) {
        code = kCmdArrayError;
        message.Assign(e.Message());
    } catch (const AnyError& e) {
        code = kCmdOtherError;
        message.Assign(e.Message());
    } catch (...) {
        code = kCmdOtherError;
        message.Assign("Ausnahmefehler");
    }
    return code;
}

// Evaluates a statement's tree in the current context: 0, or the code of the
// failure with its message.
int32_t EvaluateStatement(const CmdNode* tree, NewStr& message) {
    CmdValue value;
    const int32_t code = RunGuarded(message, [&] { EvalExpressionTree(value, tree); });
    ReleaseResult(value);
    return code;
}

// A message goes to the host's error output (request 2) when a callback was given,
// and to the caller's text when one was given.
void ReportStatement(const NewStr& message, CmdHostCallback callback, NewStr* messageOut) {
    if (!message.IsEmpty() && callback) {
        CmdRequest request;
        request.type = kReqError;
        request.param1 = reinterpret_cast<intptr_t>(message.Text());
        try {
            SendHostRequest(request);
        } catch (...) {
            // The error output never fails the statement a second time.
        }
    }
    if (messageOut) messageOut->Assign(message.Text());
}

} // namespace

int32_t ExecuteCommandText(const char* text, DataSetAccess* access, CmdHostCallback callback,
                           void* host, bool nested, NewStr* messageOut) {
    if (!text) text = "";
    CmdContext* previous = CmdContext::Current();
    std::unique_ptr<CmdContext> own;
    CmdContext* context = previous;
    const char* previousSource = nullptr;
    // Nested runs need a context to nest in; without one they run as a new one.
    const bool reuse = nested && previous;
    if (reuse) {
        previousSource = context->SetSource(text);
    } else {
        own = std::make_unique<CmdContext>(access, text);
        own->SetHost(callback, host);
        context = own.get();
        CmdContext::MakeCurrent(context);
    }

    int32_t code = kCmdOk;
    NewStr message;
    {
        CmdEvalNesting evaluating;
        CmdParser parser;
        const CmdNode* tree =
            RoomForStatement(message, code) ? ParseStatement(parser, text, message, code) : nullptr;
        if (tree) code = EvaluateStatement(tree, message);
    }
    ReportStatement(message, callback, messageOut);

    if (reuse) {
        context->SetSource(previousSource);
    } else {
        own.reset();
        CmdContext::MakeCurrent(previous);
    }
    return code;
}

namespace {

CmdRequest ConditionRequest(double x, int32_t requestType) {
    CmdRequest request;
    request.type = requestType;
    // NaN counts as true: only an exact 0 is false.
    request.param1 = x != 0 ? 1 : 0;
    return request;
}

// Throws the error of a condition the host did not take.
void CheckConditionAnswer(const CmdRequest& request, int32_t requestType) {
    CheckHostAnswer(request, requestType);
    if (request.result == 0) throw AnyError("Bedingte Ausführung in diesem Kontext nicht möglich!");
}

bool ConditionTaken(const CmdRequest& request) {
    return request.result != 0 && !(request.type == -1 && request.result == -1);
}

} // namespace

// --- Kept statement trees ------------------------------------------------------------

struct CmdStatementCache::Entry {
    std::string text;
    // A kept text found equal to `text` once: the same address is the same text.
    const char* keptText = nullptr;
    uint64_t generation = 0;
    CmdNodePool nodes;
    const CmdNode* tree = nullptr;
    // The tree as a number program when it is one (empty otherwise).
    CmdNumberProgram program;
};

CmdStatementCache::CmdStatementCache() = default;
CmdStatementCache::~CmdStatementCache() = default;

void CmdStatementCache::DropAll() {
    for (auto& item : entries)
        Drop(std::move(item.second));
    entries.clear();
    ResetFront();
}

void CmdStatementCache::ResetFront() {
    for (FrontSlot& slot : front)
        slot = FrontSlot{};
}

void CmdStatementCache::Drop(std::unique_ptr<Entry> entry) {
    // A statement running now may be evaluating this tree (a nested run through
    // the same cache): it is freed once the outermost run ends.
    if (running > 0) retired.push_back(std::move(entry));
}

CmdStatementCache::Entry* CmdStatementCache::Find(int64_t offset, const char* text, bool textKept) {
    FrontSlot& slot = front[uint64_t(offset) % kFrontSize];
    Entry* found = slot.offset == offset ? slot.entry : nullptr;
    if (!found) {
        auto it = entries.find(offset);
        if (it == entries.end()) return nullptr;
        found = it->second.get();
        slot = FrontSlot{offset, found};
    }
    Entry& e = *found;
    if (e.generation != CmdSymbolTable::NameGeneration()) {
        // Names changed since the parse: the tree may name other entries now.
        auto it = entries.find(offset);
        Drop(std::move(it->second));
        entries.erase(it);
        ResetFront();
        return nullptr;
    }
    if (e.keptText != text) {
        const size_t length = e.text.size();
        if (std::strncmp(e.text.data(), text, length) != 0 || text[length] != 0) return nullptr;
        if (textKept) e.keptText = text;
    }
    slot.keptText = e.keptText;
    slot.generation = e.generation;
    slot.program = e.program.Empty() ? nullptr : &e.program;
    return &e;
}

const CmdNumberProgram* CmdStatementCache::KeptProgram(int64_t offset, const char* text) {
    if (offset > reached || !text) return nullptr;
    const Entry* entry = Find(offset, text, true);
    return entry && !entry->program.Empty() ? &entry->program : nullptr;
}

bool CmdStatementCache::KeptElse(int64_t offset, const char* text) {
    if (offset > reached || !text) return false;
    const Entry* entry = Find(offset, text, true);
    const CmdNode* tree = entry ? entry->tree : nullptr;
    return tree && tree->symbol > 0 && !tree->left && !tree->right &&
           CmdSymbolTable::At(tree->symbol).handler == BuiltinELSE;
}

// What the statement's light first part found and did, for the rest.
struct CmdStatementCache::Pending {
    int64_t offset;
    const char* text;
    DataSetAccess* access;
    CmdHostCallback callback;
    void* host;
    NewStr* messageOut;
    Entry* entry;
    bool again;
    bool ranAsProgram;
    // A condition of IF, WHILE and the like that the host takes needs no context
    // either; one it refuses is sent no second time: its answer gives the error.
    bool answered;
    double condition;
    int32_t conditionRequest;
    CmdRequest answer;
};

int32_t CmdStatementCache::ExecuteLookup(int64_t offset, const char* text, DataSetAccess* access,
                                         CmdHostCallback callback, void* host, NewStr* messageOut,
                                         bool textKept) {
    if (!text) text = "";
    // A statement first met as the source goes forward is parsed for this one run
    // only; meeting it again (a jump back) makes it worth keeping.
    const bool again = offset <= reached;
    if (!again) reached = offset;
    Entry* entry = nullptr;
    if (again) {
        // A loop's statement met again at the same address is in its front slot.
        const FrontSlot& slot = front[uint64_t(offset) % kFrontSize];
        entry = slot.offset == offset && slot.entry->keptText == text &&
                        slot.entry->generation == CmdSymbolTable::NameGeneration()
                    ? slot.entry
                    : Find(offset, text, textKept);
    }
    double condition = 0;
    int32_t conditionRequest = 0;
    bool ranAsProgram = false;
    if (entry && !entry->program.Empty()) {
        ranAsProgram = entry->program.Run(condition, conditionRequest);
        // An assignment of numbers needs no context: nothing it does can fail.
        if (ranAsProgram && conditionRequest == 0) {
            if (messageOut) messageOut->Assign(NewStr().Text());
            return kCmdOk;
        }
    }
    return Continue(offset, text, access, callback, host, messageOut, entry, again, ranAsProgram,
                    condition, conditionRequest);
}

int32_t CmdStatementCache::Continue(int64_t offset, const char* text, DataSetAccess* access,
                                    CmdHostCallback callback, void* host, NewStr* messageOut,
                                    Entry* entry, bool again, bool ranAsProgram, double condition,
                                    int32_t conditionRequest) {
    CmdRequest answer{};
    bool answered = false;
    if (ranAsProgram && callback) {
        CmdContext* outer = CmdContext::Current();
        answer = ConditionRequest(condition, conditionRequest);
        callback(host, answer);
        // The host may run nested executions that make other contexts current.
        CmdContext::MakeCurrent(outer);
        if (ConditionTaken(answer)) {
            if (messageOut) messageOut->Assign(NewStr().Text());
            return kCmdOk;
        }
        answered = true;
    }
    Pending pending{offset, text,  access,       callback, host,      messageOut,
                    entry,  again, ranAsProgram, answered, condition, conditionRequest,
                    answer};
    return ExecuteRest(pending);
}

// Kept out of Execute, so that a kept program's pass needs no more than its own
// few registers.
[[gnu::noinline]] int32_t CmdStatementCache::ExecuteRest(Pending& p) {
    const char* const text = p.text;
    DataSetAccess* const access = p.access;
    const CmdHostCallback callback = p.callback;
    void* const host = p.host;
    NewStr* const messageOut = p.messageOut;
    const int64_t offset = p.offset;
    const bool again = p.again;
    const bool ranAsProgram = p.ranAsProgram;
    const double condition = p.condition;
    const int32_t conditionRequest = p.conditionRequest;
    Entry* entry = p.entry;
    bool& answered = p.answered;
    CmdRequest& answer = p.answer;
    CmdContext* previous = CmdContext::Current();
    int32_t code = kCmdOk;
    ++running;
    {
        CmdContext context(access, text);
        context.SetHost(callback, host);
        CmdContext::MakeCurrent(&context);
        NewStr message;
        {
            CmdEvalNesting evaluating;
            std::unique_ptr<Entry> unkept;
            const CmdNode* once = nullptr;
            const bool room = RoomForStatement(message, code);
            if (!room) {
                // Neither parsed nor run: the statement fails with the nesting error.
            } else if (!entry && !again) {
                CmdParser parser;
                once = ParseStatement(parser, text, message, code);
            } else if (!entry) {
                unkept = std::make_unique<Entry>();
                entry = unkept.get();
                const uint64_t generation = CmdSymbolTable::NameGeneration();
                context.UseNodePool(&entry->nodes);
                CmdParser parser;
                entry->tree = ParseStatement(parser, text, message, code);
                context.UseNodePool(nullptr);
                if (code == kCmdOk && parser.Reusable() &&
                    generation == CmdSymbolTable::NameGeneration()) {
                    if (entries.size() >= kMaxEntries) DropAll();
                    entry->text = text;
                    entry->generation = generation;
                    entry->program.Compile(entry->tree);
                    std::unique_ptr<Entry>& slot = entries[offset];
                    if (slot) Drop(std::move(slot));
                    slot = std::move(unkept);
                    ResetFront();
                }
            }
            if (!room) {
                // Failed above.
            } else if (ranAsProgram) {
                // The condition's request goes to the host as the tree would send it.
                CmdValue value;
                value.SetNumber(condition);
                code = RunGuarded(message, [&] {
                    if (answered) {
                        CheckConditionAnswer(answer, conditionRequest);
                        return;
                    }
                    CmdValue result;
                    EvalCondition(result, value, conditionRequest);
                });
            } else if (const CmdNode* tree = entry ? entry->tree : once) {
                code = EvaluateStatement(tree, message);
            }
            // An entry not kept lives in `unkept` until here.
        }
        ReportStatement(message, callback, messageOut);
    }
    CmdContext::MakeCurrent(previous);
    if (--running == 0) retired.clear();
    return code;
}

const char* EvalScalarExpression(const char* text, DataSetAccess* access, void* out,
                                 int32_t length) {
    // One per thread: the text stays valid until this thread's next call.
    thread_local NewStr message;
    if (!text) text = "";
    const char* start = text;
    while (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n')
        ++start;
    if (*start == '=') ++start;
    const int32_t skipped = int32_t(start - text);

    const char* failure = nullptr;
    CmdContext* previous = CmdContext::Current();
    {
        CmdContext context(access, length < 0 ? nullptr : start);
        CmdContext::MakeCurrent(&context);
        CmdEvalNesting evaluating;
        CmdValue value;
        try {
            CmdCheckNesting();
            CmdParser parser;
            parser.SetText(start, length < 0 ? -length - skipped : 0);
            const CmdNode* tree = parser.ParseNoAssign();
            if (!parser.Finish()) {
                parser.FormatSyntaxError(message, start);
                failure = message.Text();
            } else if (tree) {
                EvalExpressionTree(value, tree);
                if (!out) {
                    // Only checked: the caller keeps no result.
                } else if (length > 0) {
                    Arry& target = *static_cast<Arry*>(out);
                    if (value.IsArray() && HasData(value.array)) {
                        if (target.Descriptors()) {
                            try {
                                target.CopyElements(*value.array);
                            } catch (const ArryError&) {
                                throw AnyError(kNeedFieldOrNumber);
                            }
                        } else {
                            target.Copy(*value.array, 0);
                        }
                    } else if (value.IsNumber()) {
                        if (!target.Descriptors()) target.SetLength(1);
                        CmdFillArray(target, value.Number());
                    } else {
                        throw AnyError(kNeedFieldOrNumber);
                    }
                } else {
                    const bool scalar =
                        value.IsNumber() ||
                        (value.IsArray() && HasData(value.array) && value.array->Count() == 1);
                    if (!scalar) throw AnyError("Das Ergebnis ist kein skalarer Zahlenwert!");
                    *static_cast<double*>(out) = value.Number();
                }
            }
        } catch (const AnyError& e) {
            message.Assign(e.Message());
            failure = message.Text();
        } catch (...) {
            message.Assign("Ausnahmefehler");
            failure = message.Text();
        }
        ReleaseResult(value);
    }
    CmdContext::MakeCurrent(previous);
    return failure;
}

void EvalCondition(CmdValue& result, const CmdValue& value, int32_t requestType) {
    const double x = value.Number();
    CmdRequest request = ConditionRequest(x, requestType);
    SendHostRequest(request);
    CheckConditionAnswer(request, requestType);
    result.SetNumber(x);
}

// --- Channel loops -----------------------------------------------------------------

void ChannelLoopState::Load() {
    if (!colours || !loop) return;
    loop->CopyConstruct(*colours, kArryDouble, 0);
    if (wide) {
        ColorGetChannel16(*loop, channel);
    } else {
        ColorGetChannel8(*loop, channel);
    }
}

void ChannelLoopState::Store() {
    if (!colours || !loop || !HasData(loop)) return;
    if (wide) {
        ColorSetChannel16(*colours, *loop, channel);
    } else {
        ColorSetChannel8(*colours, *loop, channel);
    }
}

bool ChannelLoopState::Next() {
    for (int32_t c = channel + 1; c <= 3; ++c) {
        if (mask & (1 << c)) {
            channel = c;
            if (channelVar) *channelVar = c;
            return true;
        }
    }
    return false;
}
