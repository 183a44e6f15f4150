// Evaluation of expression trees and the two entry points through which the rest
// of the program runs command-language text, with the loop states handed to the
// host by FOREACH and the channel loops.
#pragma once

#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_number_program.h"
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry_cursor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class Arry;
class DataSetAccess;
class NewStr;

// Result codes of ExecuteCommandText.
enum : int32_t {
    kCmdOk = 0,
    kCmdMathError = -1,
    kCmdArrayError = -2,
    kCmdOtherError = -3,
    kCmdSyntaxError = -4,
};

// Evaluates a node into `result` (which should hold no owned string).
void EvalExpressionTree(CmdValue& result, const CmdNode* node);

// Runs one statement. Nested: in the current context with its access and host,
// only the source text replaced for the run. Otherwise in a new context with the
// access, callback and host. A message is sent to the host (request 2) when a
// callback was given. Returns 0 or one of the negative codes above; `message`,
// when given, receives the message (empty on success).
int32_t ExecuteCommandText(const char* text, DataSetAccess* access, CmdHostCallback callback,
                           void* host, bool nested, NewStr* message = nullptr);

// Statement trees kept by the source offset they were read from, for a host that
// runs loops by reading its source again from a saved offset: a statement whose
// text at that offset is unchanged runs its kept tree again instead of being
// parsed anew. Trees whose parsing acted (declarations) or folded a value that
// can change are never kept, and any change of a symbol name makes the kept trees
// parse again. Only a statement met again at an offset the source has already
// reached (a loop going round) is kept, so a file that runs straight through
// pays nothing for the keeping. At most kMaxEntries trees are kept.
class CmdStatementCache {
public:
    static constexpr size_t kMaxEntries = 4096;

    CmdStatementCache();
    ~CmdStatementCache();
    CmdStatementCache(const CmdStatementCache&) = delete;
    CmdStatementCache& operator=(const CmdStatementCache&) = delete;

    // Runs the statement that starts at `offset` of the host's source exactly as
    // ExecuteCommandText(text, access, callback, host, false, message) does.
    // `textKept`: the caller keeps `text` unchanged at this address as long as the
    // cache lives, so a tree once found for it needs no compare of the text again.
    int32_t Execute(int64_t offset, const char* text, DataSetAccess* access,
                    CmdHostCallback callback, void* host, NewStr* message = nullptr,
                    bool textKept = false) {
        // A loop's kept number statement met again at the same address runs here,
        // without a call: an assignment ends with it, a condition goes on to its
        // request.
        if (offset <= reached && !message && text) {
            const FrontSlot& slot = front[uint64_t(offset) % kFrontSize];
            if (slot.offset == offset && slot.program && slot.keptText == text &&
                slot.generation == CmdSymbolTable::NameGeneration()) {
                double condition = 0;
                int32_t request = 0;
                if (slot.program->Run(condition, request)) {
                    if (request == 0) return kCmdOk;
                    return Continue(offset, text, access, callback, host, nullptr, slot.entry, true,
                                    true, condition, request);
                }
            }
        }
        return ExecuteLookup(offset, text, access, callback, host, message, textKept);
    }
    // The number program of the statement at `offset` when it was met before
    // and is kept under the kept text `text` with today's names; null otherwise.
    const CmdNumberProgram* KeptProgram(int64_t offset, const char* text);
    // Whether the statement at `offset` was met before, is kept under the kept
    // text `text` with today's names and is a bare ELSE.
    bool KeptElse(int64_t offset, const char* text);
    size_t Size() const { return entries.size(); }

private:
    struct Entry;
    struct Pending;
    Entry* Find(int64_t offset, const char* text, bool textKept);
    // Execute from the look-up of the statement on.
    int32_t ExecuteLookup(int64_t offset, const char* text, DataSetAccess* access,
                          CmdHostCallback callback, void* host, NewStr* message, bool textKept);
    // After the light part: a condition program's request, or the rest.
    int32_t Continue(int64_t offset, const char* text, DataSetAccess* access,
                     CmdHostCallback callback, void* host, NewStr* messageOut, Entry* entry,
                     bool again, bool ranAsProgram, double condition, int32_t conditionRequest);
    // Everything but a kept number program run without a context.
    int32_t ExecuteRest(Pending& pending);
    // Frees a tree no longer kept, or keeps it until the outermost run ends.
    void Drop(std::unique_ptr<Entry> entry);
    // Forgets every kept tree.
    void DropAll();

    // The map's entries by offset modulo kFrontSize: a loop's statements are found
    // without hashing. Reset whenever an entry leaves the map.
    static constexpr size_t kFrontSize = 64;
    // Beside the entry, what the inline part of Execute needs of it: the text
    // address it is known by, its names' generation and its number program.
    struct FrontSlot {
        int64_t offset = -1;
        Entry* entry = nullptr;
        const char* keptText = nullptr;
        uint64_t generation = 0;
        const CmdNumberProgram* program = nullptr;
    };
    void ResetFront();

    std::unordered_map<int64_t, std::unique_ptr<Entry>> entries;
    FrontSlot front[kFrontSize];
    // Trees dropped while statements run, freed when the outermost run ends.
    std::vector<std::unique_ptr<Entry>> retired;
    int32_t running = 0;
    // The furthest offset run so far: a statement at or before it is met again.
    int64_t reached = -1;
};

// Evaluates an expression typed into a number field: leading blanks and one "="
// are skipped. length > 0: `out` is an Arry* receiving an array or a filled
// number; otherwise `out` is a double*. A negative length limits the text to
// -length characters and gives a context without source text. Returns null on
// success, else the error text (valid until the calling thread's next call).
// Never throws.
const char* EvalScalarExpression(const char* text, DataSetAccess* access, void* out,
                                 int32_t length);

// The common body of IF (35), ELSIF (36) and WHILE (38).
void EvalCondition(CmdValue& result, const CmdValue& value, int32_t requestType);

// The state of a FOREACH loop, owned by the host once sent (request 42).
struct ForEachState {
    ArrNdCursor cursor;
    int32_t dims = 0;
    // 0 .. dims-1: index variables of the dimensions; dims: the element variable.
    double* vars[Arry::kMaxDims + 1] = {};
    Arry* array = nullptr;
};

// The state of a channel loop, owned by the host once sent (request 43).
struct ChannelLoopState {
    int32_t mask = 7;
    int32_t wide = 0;
    Arry* colours = nullptr;
    int32_t channel = 0;
    double* channelVar = nullptr;
    Arry* loop = nullptr;

    // The loop array becomes the colour array's values of the current channel.
    void Load();
    // Writes the loop array's values back into the current channel.
    void Store();
    // Advances to the next channel of the mask (up to 3); false when none is left.
    bool Next();
};
