// The interpreter context of one execution (data access, source text, host,
// temporary arrays, expression-tree nodes), the current-context pointer, and the
// request record through which the interpreter asks its host for everything
// outside itself.
#pragma once

#include "cmdlang/cmd_node.h"
#include "cmdlang/window_request_codes.h"

#include <cstdint>
#include <vector>

class Arry;
class DataSetAccess;

// A request to the host. The host answers in `result`; it sets type and result
// to -1 when it does not serve the type.
struct CmdRequest {
    int32_t type = 0;
    intptr_t param1 = 0;
    intptr_t param2 = 0;
    intptr_t param3 = 0;
    int32_t result = 0;
};

// Request types (the host's table).
enum : int32_t {
    kReqExit = 1,
    kReqError = 2,
    kReqExec = 3,
    kReqUserCommand = 4,
    kReqQuit = 5,
    kReqEcho = 6,
    kReqMessageBox = 8,
    kReqDataSet = 9,
    kReqDataSetCopy = 10,
    kReqWindow = 11,
    kReqPlot = 12,
    kReqFit = 13,
    kReqOptics = 14,
    kReqImage = 15,
    kReqDataSetObject = 16,
    kReqWindowNumber = 17,
    kReqTextFile = 18,
    kReqEventInfo = 19,
    kReqPause = 20,
    kReqPrintText = 28,
    kReqPrintArray = 29,
    kReqIf = 35,
    kReqElsIf = 36,
    kReqElse = 37,
    kReqWhile = 38,
    kReqDo = 39,
    kReqBreak = 40,
    kReqContinue = 41,
    kReqForEach = 42,
    kReqChannelLoop = 43,
    kReqFileInfo = 44,
    kReqDelete = 45,
};

// Window operation codes used by the core.
enum : int32_t {
    kOpWindowKind = kWinReqFind,
    kOpWindowName = kWinReqGetTitle,
};

using CmdHostCallback = void (*)(void* host, CmdRequest& request);

// Blocks of expression-tree nodes. Destroying the pool releases the owned strings
// of all its nodes and the blocks.
class CmdNodePool {
public:
    static constexpr int32_t kNodesPerBlock = 19;

    CmdNodePool() = default;
    ~CmdNodePool();
    CmdNodePool(const CmdNodePool&) = delete;
    CmdNodePool& operator=(const CmdNodePool&) = delete;

    // A zeroed node.
    CmdNode* NewNode();

private:
    struct NodeBlock {
        NodeBlock* next;
        int32_t used;
        CmdNode nodes[kNodesPerBlock + 1];
    };
    NodeBlock* firstBlock = nullptr;
    NodeBlock* currentBlock = nullptr;
};

class CmdContext {
public:
    static constexpr int32_t kNodesPerBlock = CmdNodePool::kNodesPerBlock;

    // Empty temporaries and nodes, no host; binds the argument arrays of the
    // symbol table to the access.
    CmdContext(DataSetAccess* access, const char* source);
    // Releases the owned strings of all nodes, the node blocks and every
    // temporary array still registered.
    ~CmdContext();
    CmdContext(const CmdContext&) = delete;
    CmdContext& operator=(const CmdContext&) = delete;

    static CmdContext* Current();
    // Makes the context current and returns the one that was.
    static CmdContext* MakeCurrent(CmdContext* context);

    const char* SetSource(const char* text);
    void SetHost(CmdHostCallback callback, void* host);

    DataSetAccess* Access() const { return access; }
    const char* Source() const { return source; }
    CmdHostCallback Callback() const { return callback; }
    void* Host() const { return host; }

    // Adds the array unless it is registered already.
    void RegisterTemp(Arry* array);
    // Deletes the array and removes it from the temporaries.
    void ReleaseTempArray(Arry* array);
    int32_t TempCount() const { return int32_t(temporaries.size()); }

    // A zeroed node from the context's node blocks (or from the pool in use).
    CmdNode* NewNode() { return pool->NewNode(); }
    // New nodes come from `other` (null: the context's own blocks) until the next
    // call; returns the pool used before. A statement cache parses into its own
    // pools this way, so that its trees outlive the context.
    CmdNodePool* UseNodePool(CmdNodePool* other);

private:
    DataSetAccess* access = nullptr;
    const char* source = nullptr;
    CmdHostCallback callback = nullptr;
    void* host = nullptr;
    std::vector<Arry*> temporaries;
    CmdNodePool nodes;
    CmdNodePool* pool = &nodes;
};

// Keeps a context current for a scope and restores the previous one afterwards.
class CmdContextScope {
public:
    explicit CmdContextScope(CmdContext* context) : previous(CmdContext::MakeCurrent(context)) {}
    ~CmdContextScope() { CmdContext::MakeCurrent(previous); }
    CmdContextScope(const CmdContextScope&) = delete;
    CmdContextScope& operator=(const CmdContextScope&) = delete;

private:
    CmdContext* previous;
};

// The current context's source text (null without context or source).
const char* CurrentSource();
// The current context's data access (null without).
DataSetAccess* CurrentAccess();

// Calls the current context's host ("Diese Funktion ist hier nicht erlaubt!"
// without one) and restores the current context afterwards; a request the host
// does not serve throws "Dieser Befehl ist im aktuellen Kontext nicht verfügbar!"
// except for the error output (type 2).
void SendHostRequest(CmdRequest& request);
// The checks SendHostRequest makes of the host's answer to a request of `type`:
// throws "not available here" when the host refused it.
void CheckHostAnswer(const CmdRequest& request, int32_t type);
// Throws "Diese Funktion ist hier nicht erlaubt!" without a host.
void RequireHost();
// Sends the type with all parameters 0 and returns the answer.
int32_t SendSimpleRequest(int32_t type);

// Request builders of the built-ins.
int32_t ResolveDataSet(CmdValue& result, const CmdValue& value, int32_t mode, intptr_t value2);
int32_t SendDataSetRequest(intptr_t param1, int32_t mode, intptr_t param2, intptr_t param3);
int32_t WindowRequest(CmdRequest& request, int32_t operation, const CmdValue& handle,
                      intptr_t param2, intptr_t param3);
bool ObjectRequest(CmdRequest& request, const CmdValue& handle, int32_t accepted);
bool DataSetObjectRequest(CmdRequest& request, const CmdValue& value, bool mustExist);
bool AnyObjectRequest(CmdRequest& request, const CmdValue& value, bool mustExist, int32_t accepted);
int32_t FitRequest(CmdRequest& request, const CmdValue& handle, int32_t operation, intptr_t param2,
                   intptr_t param3);
int32_t OpticsRequest(CmdRequest& request, const CmdValue& handle, int32_t operation,
                      intptr_t param2, intptr_t param3);
int32_t ImageRequest(CmdRequest& request, const CmdValue& handle, int32_t operation,
                     intptr_t param2, intptr_t param3);

// Arrays and texts of variables that lose them while statements are being
// evaluated may still be operands of the running handlers: they are disposed of
// when the outermost evaluation ends (at once when none runs).
void DisposeVariableArray(Arry* array);
void DisposeVariableText(char* text);
// Counts the evaluations in progress; the last to end disposes of the deferred
// arrays and texts.
class CmdEvalNesting {
public:
    CmdEvalNesting();
    ~CmdEvalNesting();
    CmdEvalNesting(const CmdEvalNesting&) = delete;
    CmdEvalNesting& operator=(const CmdEvalNesting&) = delete;
};

// Change notes to the current data access (nothing without access).
void NoteArrayChanged(const CmdValue& value, bool strict);
void NoteFieldChanged(const Arry* array);
void NoteDataSetChanged(int32_t index);
