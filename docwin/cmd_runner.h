// Statement execution of the command window without any window: the sources
// (command files and typed texts), their cutting into logical lines and
// statements, the block structure of conditionals and loops that the
// interpreter reports through its host requests, echo control and the result
// codes of a run. The command window supplies output and dialogs through
// CmdRunnerHost; tests supply a recording one.
#pragma once

#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_eval.h"
#include "docwin/pump_clock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class DataSetAccess;

enum class FileRead { kDone, kCannotOpen, kReadFailed, kTooLarge };
// The most a whole-file read takes in: the text of a command file or of a
// string read from a file that is longer (or still grows past it while it is
// read) is refused, never taken in without end.
inline constexpr int64_t kMaxWholeFileBytes = int64_t(256) << 20;
inline constexpr const char* kWholeFileTooLarge =
    "Die Datei ist größer als 256 MB und wird nicht eingelesen!";
// Reads a whole file (program path) into `content`; at most kMaxWholeFileBytes.
FileRead ReadWholeFile(const std::string& name, std::string& content);
// The message of a failed whole-file read: that of a file too large, else
// `otherwise`.
const char* WholeFileReadText(FileRead read, const char* otherwise);
// Reads a command file as program text (Windows-1252): a file written as UTF-8,
// told by its byte-order mark or by non-ASCII characters that are all well-formed
// UTF-8, is converted, so that its umlauts print as written and the mark is no
// unknown character in its first statement.
FileRead ReadCommandFile(const std::string& name, std::string& content);

// Result codes of a line and of a run beyond those of ExecuteCommandText.
enum : int32_t {
    kRunBraceExpected = -1,
    kRunUnpaired = -3,
    kRunDoWithoutWhile = -5,
    kRunEnded = -105,
};

// What the statement runner needs from the window it runs in.
class CmdRunnerHost {
public:
    virtual ~CmdRunnerHost() = default;
    // Appends output text (line feeds become line ends).
    virtual void AppendOutput(const char* text) = 0;
    // Appends `count` copies of a text whose line ends are all "\r\n", as
    // AppendOutput of them one after another would. A host that keeps only the
    // end of its text may work out what stays without writing the rest.
    virtual void AppendRepeated(const std::string& text, int64_t count) {
        for (int64_t k = 0; k < count; ++k)
            AppendOutput(text.c_str());
    }
    virtual void NewLine() = 0;
    virtual void ShowPrompt() = 0;
    virtual void ErrorBox(const char* text) = 0;
    virtual void FileErrorBox(const char* name, const char* text) = 0;
    // The question for a line that did not fit; true goes on.
    virtual bool AskLongLine(const char* question, const char* caption) = 0;
    // Lets waiting messages through.
    virtual void Pump() {}
    // Whether Pump may have anything to do now: a host with a pump clock lets the
    // runner skip the call between the clock's ticks.
    bool PumpDue() const { return waitState_ > 0 || !pumpClock_ || pumpClock_->Due(); }
    // Whether the host has a pump clock (a host without one, such as a runner
    // without a window, is pumped after every line).
    bool HasPumpClock() const { return pumpClock_ != nullptr; }
    // Shows the window again when it is minimized or hidden.
    virtual void Restore() {}
    virtual void Activate() {}
    // Before each executed statement (the window stops redrawing meanwhile).
    virtual void BeginStatement() {}
    // 0 no wait; above 0 while a PAUSE or an ownerless message box is pending.
    // A field, not a call: the runner looks at it after every piece of a line.
    int32_t WaitState() const { return waitState_; }
    // Whether a new source may start now (the busy check).
    virtual bool MayStart() { return true; }
    // The requests the runner does not answer itself; the default refuses.
    virtual void HandleRequest(CmdRequest& request) {
        request.type = -1;
        request.result = -1;
    }
    // Called after a run that executed EXIT, when the run may close the window.
    virtual void CloseAfterExit() {}
    // Before every wait and at the end of each run.
    virtual void FlushDataChanges() {}
    // When a run returns (also a nested one).
    virtual void RunFinished() {}

protected:
    int32_t waitState_ = 0;
    const PumpClock* pumpClock_ = nullptr;
};

struct CmdSource;

// One logical line of a source, cut once into its statements: a loop that comes
// back to it runs the pieces again without reading or cutting the text anew.
struct CmdLine {
    struct Piece {
        int32_t start = 0;     // where the piece begins, leading blanks and '@' included
        int32_t pos = 0;       // where its statement begins
        int32_t end = 0;       // where its statement ends, at the terminator
        char terminator = 0;   // ';', '{', '}', '/' (a comment) or 0 (the line's end)
        bool hidden = false;   // an '@' before the statement hides its echo
        std::string statement; // without trailing blanks
    };
    std::string text;
    std::vector<Piece> pieces;
    // Where the source stands after the line.
    int32_t next = 0;
    bool eof = false;
    bool fail = false;
    // The kept line that starts at `next`, once it is known.
    CmdLine* following = nullptr;
    // The source that keeps the line unchanged until it ends (none for a line
    // read into a scratch buffer).
    const CmdSource* keeper = nullptr;

    bool empty() const { return text.empty(); }
    // Cuts `text` into `pieces`.
    void Cut();
};

// One source being read: a file's content or a private copy of a typed text,
// read from a position as a stream would be (end of text and read failure
// included).
struct CmdSource {
    std::string text;
    // The command file's name; empty for a typed text.
    std::string name;
    int32_t pos = 0;
    bool eof = false;
    bool fail = false;
    int32_t linePos = 0;
    // The parsed statements by their offset in this source: a loop read again
    // from its restart offset runs them without parsing them again.
    CmdStatementCache statements;
    // Lines met again after a jump back, by their offset, and how far the source
    // was read so far; the line just read when it was not kept.
    std::unordered_map<int32_t, std::unique_ptr<CmdLine>> lines;
    int32_t reached = -1;
    CmdLine scratch;
    CmdLine* last = nullptr;
    static constexpr uint32_t kRestarts = 8;
    struct Restart {
        int32_t pos = -1;
        CmdLine* line = nullptr;
    } restarts[kRestarts];
    // Runs and statements that still use the source; a source closed meanwhile
    // lives on until they are done.
    int32_t inUse = 0;

    explicit CmdSource(std::string content) : text(std::move(content)) {}
    void SeekLine(int32_t position);
    bool Good() const { return !eof && !fail; }
};

// A step of a loop body run as one block: a kept number program (an assignment,
// or an IF or ELSIF condition that goes to `jump` when false), or without a
// program a jump to `jump`; a jump with a `mark` notes that the pass entered
// that branch (for the echo of an echoed loop).
struct KeptStep {
    const CmdNumberProgram* program = nullptr;
    int32_t jump = -1;
    int32_t mark = -1;
};

// A piece of such a loop as the block structure sees it: a statement (a kept
// number program or a bare ELSE), a brace, a separator or the end of a line,
// with the line and piece it comes from (for a line end the comment that ends
// the line, if any).
struct KeptToken {
    enum Kind { kStatement, kElse, kOpen, kClose, kSemicolon, kLineEnd } kind;
    const CmdNumberProgram* program = nullptr;
    const CmdLine* line = nullptr;
    const CmdLine::Piece* piece = nullptr;
};

// What an echoed loop shows of one pass, in order: a text (a statement or a
// brace) shown when the pass entered the branch `guard` (0: the loop's body), a
// comment shown when the line echoed something before it, and line ends.
struct KeptEcho {
    enum Kind { kText, kComment, kLineEnd } kind;
    int32_t guard = 0;
    std::string text;
};

// The block record of the statement structure.
struct CmdBlock {
    enum Kind : int32_t { kNone = 0, kIf = 1, kDo = 3, kWhile = 4, kLoop = 5 };
    enum Flag : uint32_t {
        kCondition = 0x08,
        kExecuting = 0x10,
        kBranchTaken = 0x20,
        kBusy = 0x40,
    };

    int32_t kind = kNone;
    int32_t state = 0;
    int32_t restartPos = -1;
    uint32_t flags = kExecuting;
    void* loopState = nullptr;
    int32_t loopKind = 0;

    bool ExpectsBody() const { return state == 2 || state == 5; }
    bool Executing() const { return (flags & kExecuting) != 0; }
    bool IsLoop() const { return kind == kDo || kind == kWhile || kind == kLoop; }
};

class CmdRunner {
public:
    static constexpr int32_t kLineBuffer = 4001;
    // Passes of a loop run as one block between two pumps of a host without a
    // pump clock.
    static constexpr int32_t kPassesBetweenPumps = 4096;

    CmdRunner(CmdRunnerHost* host, DataSetAccess* access);
    ~CmdRunner();
    CmdRunner(const CmdRunner&) = delete;
    CmdRunner& operator=(const CmdRunner&) = delete;

    // Runs a command text; false when there is none or the busy check refuses.
    bool RunText(const char* text, bool quiet);
    // Opens a command file as the new current source; false (with the file error
    // box) when it cannot be opened.
    bool OpenSource(const char* name);
    int32_t RunSources(bool closeAfterExit, bool quiet);
    // The result of the last run that ended (RunText gives only whether it ran).
    int32_t LastResult() const { return lastResult_; }
    int32_t ExecuteLine(const CmdLine& line, bool echo);
    // Reads one logical line of the source into `line` and cuts it.
    static void ReadLogicalLine(CmdSource& source, CmdLine& line);
    // The next logical line of the source: a kept one when the source was read
    // there before, else one read into the source's scratch line.
    static const CmdLine& NextLine(CmdSource& source) {
        // A loop's body goes on from one kept line to the kept line after it.
        CmdLine* const before = source.last;
        if (before && before->following && before->next == source.pos && source.Good() &&
            source.pos <= source.reached) {
            CmdLine* const line = before->following;
            source.linePos = source.pos;
            source.pos = line->next;
            source.eof = line->eof;
            source.fail = line->fail;
            source.last = line;
            return *line;
        }
        return FindLine(source);
    }
    static const CmdLine& FindLine(CmdSource& source);

    // Ends every source, the interrupted ones too.
    void CloseAllSources();
    bool Running() const { return current_ != nullptr; }

    bool Echo() const { return echo_; }
    void SetEcho(bool on) { echo_ = on; }
    bool ExitRequested() const { return exitRequested_; }
    void ClearExitRequest() { exitRequested_ = false; }
    bool Stopped() const { return stop_; }
    void Stop() { stop_ = true; }
    // Whether a line is being executed.
    bool Busy() const { return busy_; }
    const CmdBlock& Block() const { return block_; }
    int32_t BlockDepth() const { return int32_t(stack_.size()); }

    // The interpreter's host callback (host data: the runner).
    static void HostCallback(void* runner, CmdRequest& request);
    void HandleRequest(CmdRequest& request);
    // Starts the answer of the statement being run on the line below its echo;
    // for output that reaches the window by another way than the runner, such
    // as printed arrays.
    void BeginAnswer();

private:
    void PushSource(std::string content);
    bool PopSource();
    // Ends a source, or keeps it aside while a run or statement still uses it.
    void Retire(std::unique_ptr<CmdSource> source);
    void Release(CmdSource* source);
    void ClearRecord(CmdBlock& record);
    // -1 when a DO body is not followed by its WHILE. A statement outside any
    // block statement leaves a cleared record as it is, without a call.
    int32_t Advance() {
        if (block_.state == 0 && block_.kind == CmdBlock::kNone && block_.restartPos == -1 &&
            !block_.loopState)
            return 0;
        return AdvanceState();
    }
    int32_t AdvanceState();
    void BreakOrContinue(bool isBreak);
    bool Pop();
    void UnwindAll();
    // The loop step at the closing brace of a FOREACH or channel loop; true when
    // another pass follows.
    bool NextLoopPass(CmdBlock& record);
    void OutputDotLine(const std::string& line);
    // At the closing brace of a WHILE loop that goes on: runs further passes of a
    // loop whose condition and body are all kept number programs (assignments,
    // and IF, ELSIF and ELSE blocks of number conditions) as one block,
    // without cutting, looking up or bookkeeping anything per statement, until
    // the condition fails or messages are due (for a host without a pump clock,
    // after kPassesBetweenPumps passes). Returns with the runner in the
    // state of the loop's jump back, so the ordinary run goes on from there.
    // With `echo` each pass shows what the ordinary path would show of it:
    // every statement and brace it runs, line by line.
    void RunKeptPasses(CmdSource& source, int32_t restart, const CmdLine& last, size_t closing,
                       bool echo);
    // The echo of a statement and the answers it gives: an answer starts on a
    // line of its own below the echo, and the next echo below the answer.
    void AppendEcho(const char* text);
    // Ends the output line of the echo or answer that is open.
    void EndEchoLine();
    void AppendAnswer(const char* text);

    CmdRunnerHost* host_;
    DataSetAccess* access_;
    std::unique_ptr<CmdSource> current_;
    std::vector<std::unique_ptr<CmdSource>> sources_;
    std::vector<std::unique_ptr<CmdSource>> retired_;
    CmdBlock block_;
    std::vector<CmdBlock> stack_;
    bool echo_ = true;
    bool exitRequested_ = false;
    // Set by EXIT, QUIT, a stop from outside and every failure; cleared at the
    // start of each line.
    bool stop_ = false;
    bool busy_ = false;
    int32_t lastResult_ = 0;
    // The body steps of the loop RunKeptPasses runs and the loop's pieces read
    // for them (kept for their room).
    std::vector<KeptStep> keptBody_;
    std::vector<KeptToken> keptTokens_;
    std::vector<int32_t> keptGuards_;
    std::vector<KeptEcho> keptEcho_;
    std::vector<uint8_t> keptEntered_;
    std::string keptOutput_;
    // The echo of the last pass built and the branches it entered: a pass that
    // enters the same ones shows the same text.
    std::vector<uint8_t> keptPassEntered_;
    std::string keptPassEcho_;
    bool keptPassBuilt_ = false;
    // The line is open behind that echo.
    bool keptPassLineOpen_ = false;
    // Passes in a row that showed that echo again behind the last one written
    // out, handed over as one repeated text.
    int64_t keptRepeats_ = 0;
    std::string keptRepeatUnit_;
    static constexpr size_t kEchoChunk = 8192;
    // The line of the output ends in an echo, or in an answer below an echo.
    bool echoOpen_ = false;
    bool answerOpen_ = false;
};
