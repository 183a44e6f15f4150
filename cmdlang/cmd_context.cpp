// Interpreter contexts, the current-context pointer, the host request protocol and
// the request builders of the built-ins.
#include "cmdlang/cmd_context.h"

#include "cmdlang/cmd_symbols.h"
#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"

#include <algorithm>
#include <cstring>

namespace {

// Not owned: MakeCurrent sets it and a context that dies while current clears it. It is one
// pointer for the whole process, so whoever changes it puts the previous value back.
CmdContext* gCurrent = nullptr;

const char kNotAllowed[] = "Diese Funktion ist hier nicht erlaubt!";
const char kNotAvailable[] = "Dieser Befehl ist im aktuellen Kontext nicht verfügbar!";
const char kWrongKind[] = "Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!";

// Arrays and texts given up by variables while evaluations run.
int32_t gEvalDepth = 0;
// Filled while gEvalDepth is above 0 and emptied by DisposeDeferred. Entries are not checked for
// duplicates, so a pointer must be handed over once; twice would delete it twice.
std::vector<Arry*> gDeferredArrays;
std::vector<char*> gDeferredTexts;

void DisposeDeferred() {
    // Deleting may not re-enter, but take the lists first to stay safe.
    std::vector<Arry*> arrays;
    std::vector<char*> texts;
    // After the swaps the shared lists are empty, so a disposal set off by one of the deletes
    // cannot change the vectors being walked here.
    arrays.swap(gDeferredArrays);
    texts.swap(gDeferredTexts);
    for (Arry* a : arrays)
        delete a;
    for (char* t : texts)
        NewStr::FreeDetached(t);
}

} // namespace

// --- Contexts ----------------------------------------------------------------------

CmdContext::CmdContext(DataSetAccess* dataAccess, const char* sourceText)
    : access(dataAccess), source(sourceText) {
    CmdSymbolTable::BindArgumentArrays(access);
}

// Deleting a block does not free the strings, because CmdValue is trivially destructible; they are
// released by hand first. Nodes from `used` on were not handed out and are skipped.
CmdNodePool::~CmdNodePool() {
    for (NodeBlock* block = firstBlock; block;) {
        for (int32_t i = 0; i < block->used; ++i)
            block->nodes[i].value.ReleaseString();
        // Read before the delete, since the link lives inside the block.
        NodeBlock* next = block->next;
        delete block;
        block = next;
    }
}

// Nodes are handed out from fixed blocks that do not move, so node pointers stay valid until the
// pool dies. With 19 nodes to a block, the 20th call finds used == 19 and chains a second block.
CmdNode* CmdNodePool::NewNode() {
    if (!currentBlock || currentBlock->used >= kNodesPerBlock) {
        NodeBlock* block = new NodeBlock{};
        block->next = nullptr;
        block->used = 0;
        if (currentBlock) {
            currentBlock->next = block;
        } else {
            firstBlock = block;
        }
        currentBlock = block;
    }
    CmdNode* node = &currentBlock->nodes[currentBlock->used++];
    *node = CmdNode{};
    return node;
}

// The arrays go first; the context's own node pool is a member and is destroyed after this body. A
// pool lent through UseNodePool is left alone. The previous context is not restored here, that is
// up to whoever made this one current.
CmdContext::~CmdContext() {
    for (Arry* a : temporaries)
        delete a;
    temporaries.clear();
    if (gCurrent == this) gCurrent = nullptr;
}

CmdContext* CmdContext::Current() {
    return gCurrent;
}

CmdContext* CmdContext::MakeCurrent(CmdContext* context) {
    CmdContext* previous = gCurrent;
    gCurrent = context;
    return previous;
}

// Keeps the pointer without copying, so the text must outlive its use as source. A nested run puts
// the returned pointer back when it ends.
const char* CmdContext::SetSource(const char* text) {
    const char* previous = source;
    source = text;
    return previous;
}

void CmdContext::SetHost(CmdHostCallback hostCallback, void* hostObject) {
    callback = hostCallback;
    host = hostObject;
}

void CmdContext::RegisterTemp(Arry* array) {
    if (!array) return;
    // A second entry for the same array would make the destructor delete it twice.
    if (std::find(temporaries.begin(), temporaries.end(), array) != temporaries.end()) return;
    temporaries.push_back(array);
}

// An array that is not registered is left undeleted, as its owner is someone else. The last entry
// fills the gap, so the order of the temporaries is not kept.
void CmdContext::ReleaseTempArray(Arry* array) {
    auto it = std::find(temporaries.begin(), temporaries.end(), array);
    if (it == temporaries.end()) return;
    *it = temporaries.back();
    temporaries.pop_back();
    delete array;
}

CmdNodePool* CmdContext::UseNodePool(CmdNodePool* other) {
    // Null stands for the context's own blocks in both directions, so passing the returned value
    // back restores the earlier state.
    CmdNodePool* previous = pool == &nodes ? nullptr : pool;
    pool = other ? other : &nodes;
    return previous;
}

const char* CurrentSource() {
    return gCurrent ? gCurrent->Source() : nullptr;
}

DataSetAccess* CurrentAccess() {
    return gCurrent ? gCurrent->Access() : nullptr;
}

// --- Requests ----------------------------------------------------------------------

void SendHostRequest(CmdRequest& request) {
    CmdContext* context = CmdContext::Current();
    if (!context || !context->Callback()) throw AnyError(kNotAllowed);
    // Saved before the call because a refusing host overwrites type with -1, and the check needs
    // the type that was asked for.
    const int32_t type = request.type;
    // The host may run nested executions that make other contexts current.
    context->Callback()(context->Host(), request);
    CmdContext::MakeCurrent(context);
    CheckHostAnswer(request, type);
}

void CheckHostAnswer(const CmdRequest& request, int32_t type) {
    // Both fields must be -1: a served request may answer -1 in result while its type stays
    // intact. An unserved error output passes, so reporting an error does not raise another.
    if (request.type == -1 && request.result == -1 && type != kReqError)
        throw AnyError(kNotAvailable);
}

void RequireHost() {
    CmdContext* context = CmdContext::Current();
    if (!context || !context->Callback()) throw AnyError(kNotAllowed);
}

int32_t SendSimpleRequest(int32_t type) {
    CmdRequest request;
    request.type = type;
    SendHostRequest(request);
    return request.result;
}

int32_t SendDataSetRequest(intptr_t param1, int32_t mode, intptr_t param2, intptr_t param3) {
    CmdRequest request;
    request.type = kReqDataSet;
    request.param1 = param1;
    request.param2 = param2;
    request.param3 = param3;
    // The mode travels in the result field, which the host then overwrites with its answer.
    request.result = mode;
    SendHostRequest(request);
    return request.result;
}

// Settles what it can without the host. With mode 0 and value2 0, a valid index 3 returns 3 at
// once; with mode 1 or 2 an invalid index returns -1. Everything else is sent on. The result
// already holds the index in these cases, even when -1 comes back.
int32_t ResolveDataSet(CmdValue& result, const CmdValue& value, int32_t mode, intptr_t value2) {
    const int32_t index = value.DataSetIndex(0);
    if (index < 0) GetDataSet(index); // rejects with the language's message
    result.SetDataSet(index);
    DataSetAccess* access = CurrentAccess();
    const bool exists = access && access->IsValidIndex(index);
    if (mode == 0 && exists && value2 == 0) return index;
    if ((mode == 1 || mode == 2) && !exists) return -1;
    return SendDataSetRequest(index, mode, value2, 0);
}

int32_t WindowRequest(CmdRequest& request, int32_t operation, const CmdValue& handle,
                      intptr_t param2, intptr_t param3) {
    request.type = kReqWindow;
    request.param1 = handle.HandleNumber();
    request.param2 = param2;
    request.param3 = param3;
    request.result = operation;
    SendHostRequest(request);
    return request.result;
}

// Fills in type and param1 and sends nothing; the caller adds the operation and sends. `accepted`
// has one bit per handle type, counted from kCmdDataView: 5 (bits 0 and 2) takes the first and
// third types and throws for the second. With 0 every window handle passes, and another value
// gives false instead of an error.
bool ObjectRequest(CmdRequest& request, const CmdValue& handle, int32_t accepted) {
    const int32_t number = handle.HandleNumber();
    if (!handle.IsWindowHandle()) {
        if (accepted == 0) return false;
        throw MathError(kWrongKind);
    }
    const int32_t bit = 1 << (handle.type - kCmdDataView);
    if (accepted != 0 && !(accepted & bit)) throw MathError(kWrongKind);
    // Indexed by the distance from kCmdDataView, so the entries must follow the order of the
    // handle types, and a further type needs its own entry.
    static const int32_t kTypes[] = {kReqWindow, kReqPlot, kReqFit, kReqOptics, kReqImage};
    request.type = kTypes[handle.type - kCmdDataView];
    request.param1 = number;
    return true;
}

bool DataSetObjectRequest(CmdRequest& request, const CmdValue& value, bool mustExist) {
    const int32_t index = value.DataSetIndex(0);
    if (mustExist) {
        GetDataSet(index);
    } else {
        DataSetAccess* access = CurrentAccess();
        if (!(access && access->IsValidIndex(index))) {
            if (index < 0) GetDataSet(index);
            // An index not yet valid is offered to the host with mode 0; a negative answer gives
            // false and leaves the caller's request unfilled.
            if (SendDataSetRequest(index, 0, 0, 0) < 0) return false;
        }
    }
    request.type = kReqDataSetObject;
    request.param1 = index;
    return true;
}

bool AnyObjectRequest(CmdRequest& request, const CmdValue& value, bool mustExist,
                      int32_t accepted) {
    // `accepted` has no effect on data sets, and `mustExist` none on window handles.
    if (value.type == kCmdDataSet) return DataSetObjectRequest(request, value, mustExist);
    return ObjectRequest(request, value, accepted);
}

namespace {

int32_t KindRequest(CmdRequest& request, const CmdValue& handle, int16_t handleType,
                    int32_t requestType, int32_t operation, intptr_t param2, intptr_t param3) {
    // Checked before the request is touched, so a handle of the wrong type leaves it as it was.
    if (handle.type != handleType) throw MathError(kWrongKind);
    request.type = requestType;
    request.param1 = handle.index;
    request.param2 = param2;
    request.param3 = param3;
    request.result = operation;
    SendHostRequest(request);
    return request.result;
}

} // namespace

int32_t FitRequest(CmdRequest& request, const CmdValue& handle, int32_t operation, intptr_t param2,
                   intptr_t param3) {
    return KindRequest(request, handle, kCmdFit, kReqFit, operation, param2, param3);
}

int32_t OpticsRequest(CmdRequest& request, const CmdValue& handle, int32_t operation,
                      intptr_t param2, intptr_t param3) {
    return KindRequest(request, handle, kCmdOptics, kReqOptics, operation, param2, param3);
}

int32_t ImageRequest(CmdRequest& request, const CmdValue& handle, int32_t operation,
                     intptr_t param2, intptr_t param3) {
    return KindRequest(request, handle, kCmdImage, kReqImage, operation, param2, param3);
}

// --- Deferred disposal -------------------------------------------------------------

void DisposeVariableArray(Arry* array) {
    if (!array) return;
    // A running handler may still hold this array as an operand, so deletion waits for the
    // outermost evaluation.
    if (gEvalDepth > 0) {
        gDeferredArrays.push_back(array);
        return;
    }
    delete array;
}

void DisposeVariableText(char* text) {
    if (!text) return;
    if (gEvalDepth > 0) {
        gDeferredTexts.push_back(text);
        return;
    }
    NewStr::FreeDetached(text);
}

CmdEvalNesting::CmdEvalNesting() {
    ++gEvalDepth;
}

CmdEvalNesting::~CmdEvalNesting() {
    // A nested run takes the depth from 1 to 2 and back to 1, which frees nothing; the outer end
    // reaches 0 and disposes. The depth is already 0 by then, so variables given up during the
    // disposal are freed at once.
    if (--gEvalDepth == 0 && !(gDeferredArrays.empty() && gDeferredTexts.empty()))
        DisposeDeferred();
}

// --- Change notes ------------------------------------------------------------------

void NoteArrayChanged(const CmdValue& value, bool strict) {
    DataSetAccess* access = CurrentAccess();
    if (!access) return;
    // A reference is always some data set's candidate; a temporary array or a
    // variable can change a data set only through a block it shares.
    const Arry* array = nullptr;
    // An element reference reports the array it points into, not a value of its own.
    if (value.type == kCmdElemRef) {
        array = value.owner;
    } else if (value.type == kCmdArrayRef) {
        array = value.array;
    } else if ((value.type == kCmdTempArray || value.type == kCmdArrayVar) && strict &&
               value.array && value.array->IsShared()) {
        array = value.array;
    }
    // Reached with null for values that cannot touch a data set, for unshared arrays, and for
    // temporaries and variables when `strict` is false.
    if (!array) return;
    access->FlagArrayModified(array);
}

void NoteFieldChanged(const Arry* array) {
    if (DataSetAccess* access = CurrentAccess()) access->FlagArrayModified(array);
}

void NoteDataSetChanged(int32_t index) {
    if (DataSetAccess* access = CurrentAccess()) access->FlagModified(index);
}
