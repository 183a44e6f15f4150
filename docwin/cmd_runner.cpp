// The statement runner of the command window.
#include "docwin/cmd_runner.h"

#include "cmdlang/cmd_eval.h"
#include "cmdlang/data_set_access.h"
#include "core/arrays/arry_scalar_op.h"
#include "platform/files/native_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace {

constexpr const char* kBraceExpected = "\r\n'{' erwartet";
constexpr const char* kUnpairedClose = "\r\nUngepaartes '}'";
constexpr const char* kUnpairedOpen = "\r\nUngepaartes '{'";
constexpr const char* kDoWithoutWhile = "do {...} ohne while()";
constexpr const char* kCannotOpen = "Kann Befehlsdatei nicht öffnen!";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

void StripTrailing(std::string& s) {
    while (!s.empty() && IsBlank(s.back()))
        s.pop_back();
}

// Reads one physical line onto the end of `line`; returns the bytes consumed from
// the stream, line end included.
int32_t ReadPhysical(std::istream& in, std::string& line) {
    // The characters come straight from the stream's buffer: the stream's own
    // get() costs a guard object per character, a good part of a short line.
    // The end of the text sets the stream's state as get() and peek() do.
    using Traits = std::char_traits<char>;
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return 0;
    }
    std::streambuf* buffer = in.rdbuf();
    int32_t consumed = 0;
    while (int32_t(line.size()) < CmdRunner::kLineBuffer) {
        const int c = buffer->sbumpc();
        if (c == Traits::eof()) {
            in.setstate(std::ios::eofbit | std::ios::failbit);
            break;
        }
        ++consumed;
        if (c == '\n' || c == '\r') {
            const int next = buffer->sgetc();
            if (next == Traits::eof()) {
                in.setstate(std::ios::eofbit);
            } else if ((next == '\n' || next == '\r') && next != c) {
                buffer->sbumpc();
                ++consumed;
            }
            break;
        }
        if (c == 0 || c == 26) break;
        line.push_back(char(c));
    }
    return consumed;
}

// The position of the first "//" outside double quotes, npos when none.
size_t CommentStart(const std::string& s) {
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') quoted = !quoted;
        if (!quoted && s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') return i;
    }
    return std::string::npos;
}

// Where a continued line is cut: its final backslash, or a backslash followed only
// by blanks and a comment; npos when the line does not continue.
size_t ContinuationCut(const std::string& s) {
    if (s.empty()) return std::string::npos;
    if (s.back() == '\\') return s.size() - 1;
    size_t p = CommentStart(s);
    if (p == std::string::npos) return p;
    while (p > 0 && IsBlank(s[p - 1]))
        --p;
    if (p > 0 && s[p - 1] == '\\') return p - 1;
    return std::string::npos;
}

// The end of the statement starting at `pos`: the first ";", "{", "}" or "//"
// outside double quotes (a doubled quote stays inside), or the line's end.
size_t StatementEnd(const std::string& line, size_t pos, char& terminator) {
    const size_t n = line.size();
    terminator = 0;
    while (pos < n) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            while (pos < n) {
                if (line[pos] == '"') {
                    if (pos + 1 < n && line[pos + 1] == '"') {
                        pos += 2;
                        continue;
                    }
                    break;
                }
                ++pos;
            }
            if (pos < n) ++pos;
            continue;
        }
        if (c == ';' || c == '{' || c == '}') {
            terminator = c;
            return pos;
        }
        if (c == '/' && pos + 1 < n && line[pos + 1] == '/') {
            terminator = '/';
            return pos;
        }
        ++pos;
    }
    return pos;
}

void FreeLoopState(CmdBlock& record) {
    if (!record.loopState) return;
    if (record.loopKind == 0) {
        delete static_cast<ForEachState*>(record.loopState);
    } else {
        delete static_cast<ChannelLoopState*>(record.loopState);
    }
    record.loopState = nullptr;
}

} // namespace

FileRead ReadWholeFile(const std::string& name, std::string& content) {
    content.clear();
    const int fd = win::OpenFile(name, O_RDONLY);
    if (fd < 0) return FileRead::kCannotOpen;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            ::close(fd);
            content.clear();
            return FileRead::kReadFailed;
        }
        if (got == 0) break;
        content.append(buffer, size_t(got));
    }
    ::close(fd);
    return FileRead::kDone;
}

void CmdSource::SeekLine(int32_t position) {
    stream->clear();
    stream->seekg(position);
}

CmdRunner::CmdRunner(CmdRunnerHost* host, DataSetAccess* access) : host_(host), access_(access) {}

CmdRunner::~CmdRunner() {
    CloseAllSources();
    UnwindAll();
}

void CmdRunner::PushSource(std::unique_ptr<std::istream> stream) {
    if (current_) sources_.push_back(std::move(current_));
    current_ = std::make_unique<CmdSource>();
    current_->stream = std::move(stream);
}

bool CmdRunner::PopSource() {
    current_.reset();
    if (sources_.empty()) return false;
    current_ = std::move(sources_.back());
    sources_.pop_back();
    return true;
}

void CmdRunner::CloseAllSources() {
    current_.reset();
    sources_.clear();
}

bool CmdRunner::RunText(const char* text, bool quiet) {
    if (!text || !host_->MayStart()) return false;
    PushSource(std::make_unique<std::istringstream>(std::string(text)));
    RunSources(true, quiet);
    return true;
}

bool CmdRunner::OpenSource(const char* name) {
    if (!name || !*name || !host_->MayStart()) return false;
    // The file's content is read at once: a loop seeks back in it, and another
    // program writing the file meanwhile cannot shift the offsets under a run.
    std::string content;
    if (ReadWholeFile(name, content) != FileRead::kDone) {
        host_->FileErrorBox(name, kCannotOpen);
        return false;
    }
    PushSource(std::make_unique<std::istringstream>(std::move(content)));
    return true;
}

void CmdRunner::ReadLogicalLine(CmdSource& source, std::string& line) {
    line.clear();
    std::istream& in = *source.stream;
    const std::streampos start = in.tellg();
    source.linePos = start < 0 ? source.linePos : int32_t(start);
    int32_t consumed = ReadPhysical(in, line);
    for (;;) {
        StripTrailing(line);
        if (line.empty() || consumed >= kLineBuffer) return;
        const size_t cut = ContinuationCut(line);
        if (cut == std::string::npos) return;
        line.resize(cut);
        // Padding keeps every character at its offset in the stream, so that the
        // restart offsets of loops stay valid.
        line.resize(size_t(consumed), ' ');
        const int32_t more = ReadPhysical(in, line);
        if (more == 0) {
            StripTrailing(line);
            return;
        }
        consumed += more;
    }
}

void CmdRunner::OutputDotLine(const std::string& line) {
    size_t i = 1;
    while (i < line.size() && line[i] == '.') {
        host_->NewLine();
        ++i;
    }
    std::string text = line.substr(i);
    if (!text.empty() && text.front() == '"') {
        text.erase(0, 1);
        if (!text.empty() && text.back() == '"') text.pop_back();
    }
    std::string out;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\\' || k + 1 >= text.size()) {
            out.push_back(text[k]);
            continue;
        }
        const char e = text[k + 1];
        if (e == 'n' || e == 'r') {
            // "\r\n" and "\n\r" give one line end.
            const char other = e == 'n' ? 'r' : 'n';
            k += 1;
            if (k + 2 < text.size() && text[k + 1] == '\\' && text[k + 2] == other) k += 2;
            out.push_back('\n');
        } else if (e == 't') {
            out.push_back('\t');
            ++k;
        } else if (e == '\\') {
            out.push_back('\\');
            ++k;
        } else {
            out.push_back('\\');
        }
    }
    host_->AppendOutput(out.c_str());
}

int32_t CmdRunner::RunSources(bool closeAfterExit, bool quiet) {
    if (access_) access_->ClearModified();
    const bool savedEcho = echo_;
    if (quiet) echo_ = false;
    int32_t result = 0;
    std::string line;
    while (current_ && result >= 0) {
        ReadLogicalLine(*current_, line);
        std::istream& in = *current_->stream;
        if (line.empty() && in.eof()) {
            if (PopSource()) {
                if (quiet) echo_ = savedEcho;
                lastResult_ = result;
                host_->RunFinished();
                return result;
            }
            result = kRunEnded;
            break;
        }
        if (line.empty() && in.fail()) {
            result = kRunEnded;
            break;
        }
        if (int32_t(line.size()) >= kLineBuffer) {
            char question[256];
            std::snprintf(question, sizeof question,
                          "Die Zeile:\n '%.50s...'\nenthält mehr als %d Zeichen und kann deshalb "
                          "nicht korrekt ausgeführt werden!\nSoll die Ausführung trotzdem "
                          "fortgesetzt werden?",
                          line.c_str(), kLineBuffer - 1);
            if (!host_->AskLongLine(question, "Zeile in Befehlsdatei zu lang:")) {
                result = kRunEnded;
                break;
            }
        }
        if (line[0] == '.') {
            if (block_.Executing()) OutputDotLine(line);
        } else {
            result = ExecuteLine(line, echo_);
            if (exitRequested_) break;
        }
        host_->Pump();
    }
    host_->FlushDataChanges();
    if (exitRequested_) {
        if (closeAfterExit) {
            CloseAllSources();
            host_->CloseAfterExit();
        }
        if (quiet) echo_ = savedEcho;
        lastResult_ = result;
        host_->RunFinished();
        return result;
    }
    CloseAllSources();
    const bool failed = result < 0 && result != kRunEnded;
    if (!failed) {
        if (stop_) {
            UnwindAll();
            result = kRunEnded;
        } else if (stack_.empty()) {
            if (block_.ExpectsBody()) {
                host_->AppendOutput(kBraceExpected);
                result = kRunBraceExpected;
            }
        } else {
            UnwindAll();
            host_->AppendOutput(kUnpairedOpen);
            result = kRunUnpaired;
        }
    }
    if (!echo_ && result != kRunEnded && !line.empty()) {
        host_->AppendOutput("\r\n in Zeile: ");
        host_->AppendOutput(line.c_str());
        host_->Activate();
    }
    if (!quiet || echo_ || (result < 0 && result != kRunEnded)) {
        host_->NewLine();
        host_->ShowPrompt();
        host_->Restore();
    }
    if (quiet) echo_ = savedEcho;
    lastResult_ = result;
    host_->RunFinished();
    return result;
}

int32_t CmdRunner::ExecuteLine(const std::string& line, bool echo) {
    stop_ = false;
    busy_ = true;
    const bool lineEcho = echo && !(line.size() > 0 && line[0] == '@');
    bool echoed = false;
    int32_t result = 0;
    bool failed = false;
    const size_t n = line.size();
    size_t pos = 0;
    const int32_t linePos = current_ ? current_->linePos : 0;

    auto fail = [&](int32_t code) {
        result = code;
        failed = true;
    };
    auto loopBack = [&](int32_t position) {
        if (current_) current_->SeekLine(position);
    };

    while (!failed) {
        const size_t start = pos;
        bool statementEcho = lineEcho;
        while (pos < n && (IsBlank(line[pos]) || line[pos] == '@')) {
            if (line[pos] == '@') statementEcho = false;
            ++pos;
        }
        if (pos >= n) break;
        char terminator = 0;
        const size_t end = StatementEnd(line, pos, terminator);
        std::string statement = line.substr(pos, end - pos);
        StripTrailing(statement);
        const bool executing = block_.Executing();

        if (!statement.empty()) {
            if (block_.ExpectsBody()) {
                host_->AppendOutput(kBraceExpected);
                fail(kRunBraceExpected);
                break;
            }
            if (executing) {
                if (statementEcho) {
                    std::string shown;
                    for (size_t k = start; k < pos; ++k)
                        if (line[k] != '@') shown.push_back(line[k]);
                    shown += statement;
                    if (terminator == ';') shown += ";";
                    if (terminator == '/') shown += line.substr(end);
                    host_->AppendOutput(shown.c_str());
                    echoed = true;
                }
                host_->BeginStatement();
                int32_t code;
                if (current_) {
                    const std::shared_ptr<CmdStatementCache> statements = current_->statements;
                    code = statements->Execute(linePos + int64_t(pos), statement.c_str(), access_,
                                               &CmdRunner::HostCallback, this);
                } else {
                    code = ExecuteCommandText(statement.c_str(), access_, &CmdRunner::HostCallback,
                                              this, false);
                }
                host_->EndStatement();
                if (code < 0) {
                    fail(code);
                    break;
                }
                if (stop_) {
                    fail(kRunEnded);
                    break;
                }
                if (block_.state == 1) {
                    if (block_.kind == CmdBlock::kDo || block_.kind == CmdBlock::kWhile)
                        block_.restartPos = linePos + int32_t(pos);
                    if (block_.kind == CmdBlock::kLoop) block_.restartPos = linePos + int32_t(end);
                } else if (block_.state == 11 && (block_.flags & CmdBlock::kCondition)) {
                    const int32_t restart = block_.restartPos;
                    ClearRecord(block_);
                    loopBack(restart);
                    break;
                }
            }
            if (Advance() < 0) {
                host_->ErrorBox(kDoWithoutWhile);
                fail(kRunDoWithoutWhile);
                break;
            }
        }

        // A comment after statements of the line is echoed with them.
        if (statement.empty() && terminator == '/' && echoed && statementEcho && executing)
            host_->AppendOutput(line.c_str() + start);
        pos = terminator == '/' ? n : (terminator ? end + 1 : end);

        while (host_->WaitState() > 0) {
            host_->Pump();
            if (stop_) {
                UnwindAll();
                fail(kRunEnded);
                break;
            }
        }
        if (failed) break;

        if (terminator == '}' && !block_.ExpectsBody()) {
            if (statementEcho && block_.Executing()) {
                host_->AppendOutput("}");
                echoed = true;
            }
            if (!Pop()) {
                host_->AppendOutput(kUnpairedClose);
                fail(kRunUnpaired);
                break;
            }
            if (block_.kind == CmdBlock::kWhile && (block_.flags & CmdBlock::kCondition) &&
                block_.Executing()) {
                const int32_t restart = block_.restartPos;
                Advance();
                loopBack(restart);
                break;
            }
            if (block_.kind == CmdBlock::kLoop && block_.loopState && block_.Executing()) {
                if (NextLoopPass(block_)) {
                    Advance();
                    loopBack(block_.restartPos);
                    break;
                }
                ClearRecord(block_);
            }
            if (Advance() < 0) {
                host_->ErrorBox(kDoWithoutWhile);
                fail(kRunDoWithoutWhile);
                break;
            }
        }

        if (block_.ExpectsBody() && (terminator == ';' || terminator == '}')) {
            host_->AppendOutput(kBraceExpected);
            fail(kRunBraceExpected);
            break;
        }

        if (terminator == '{') {
            const bool outerExecuting = block_.Executing();
            CmdBlock inner;
            inner.flags = block_.flags;
            if (block_.ExpectsBody() && outerExecuting) {
                inner.flags =
                    (inner.flags & ~CmdBlock::kExecuting) |
                    ((block_.flags & CmdBlock::kCondition) ? uint32_t(CmdBlock::kExecuting) : 0u);
            }
            stack_.push_back(block_);
            block_ = inner;
            if (statementEcho && outerExecuting) {
                host_->AppendOutput("{");
                echoed = true;
            }
        }
    }

    if (failed) {
        UnwindAll();
        stop_ = true;
        host_->Restore();
    }
    if (echoed) host_->NewLine();
    busy_ = false;
    return result;
}

void CmdRunner::ClearRecord(CmdBlock& record) {
    FreeLoopState(record);
    record.kind = CmdBlock::kNone;
    record.state = 0;
    record.restartPos = -1;
}

bool CmdRunner::Pop() {
    if (stack_.empty()) return false;
    FreeLoopState(block_);
    block_ = stack_.back();
    stack_.pop_back();
    return true;
}

void CmdRunner::UnwindAll() {
    while (Pop()) {
    }
    FreeLoopState(block_);
    block_ = CmdBlock();
}

void CmdRunner::BreakOrContinue(bool isBreak) {
    if (stack_.empty()) return;
    ClearRecord(block_);
    block_.flags &= ~CmdBlock::kExecuting;
    for (size_t i = stack_.size(); i-- > 0;) {
        CmdBlock& record = stack_[i];
        if (record.IsLoop() || i == 0) {
            if (isBreak) {
                if (record.kind == CmdBlock::kDo) {
                    record.state = 7;
                } else {
                    ClearRecord(record);
                }
            }
            return;
        }
        ClearRecord(record);
        record.flags &= ~CmdBlock::kExecuting;
    }
}

int32_t CmdRunner::Advance() {
    switch (block_.state) {
    case 1:
        block_.state = 2;
        return 0;
    case 2:
        if (block_.kind == CmdBlock::kIf) {
            block_.state = 3;
        } else if (block_.kind == CmdBlock::kDo) {
            block_.state = 10;
        } else if (block_.kind != CmdBlock::kLoop) {
            ClearRecord(block_);
        }
        return 0;
    case 4:
        block_.state = 5;
        return 0;
    case 6:
        BreakOrContinue(true);
        return 0;
    case 7:
        block_.flags &= ~CmdBlock::kExecuting;
        block_.state = 8;
        return 0;
    case 8:
        block_.flags |= CmdBlock::kExecuting;
        ClearRecord(block_);
        return 0;
    case 9:
        BreakOrContinue(false);
        return 0;
    case 10:
        return -1;
    default:
        ClearRecord(block_);
        return 0;
    }
}

bool CmdRunner::NextLoopPass(CmdBlock& record) {
    if (record.loopKind == 1) {
        auto* state = static_cast<ChannelLoopState*>(record.loopState);
        state->Store();
        if (!state->Next()) return false;
        if (state->channelVar) *state->channelVar = state->channel;
        state->Load();
        return true;
    }
    auto* state = static_cast<ForEachState*>(record.loopState);
    if (!state->array || !state->cursor.ptr) return false;
    const int32_t type = state->array->Type();
    double* element = state->vars[state->dims];
    if (element) ArryConvertScalar(element, kArryDouble, state->cursor.ptr, type);
    if (!state->cursor.Next()) return false;
    for (int32_t d = 0; d < state->dims; ++d)
        if (state->vars[d]) *state->vars[d] = state->cursor.axes[d].index;
    if (element) ArryConvertScalar(state->cursor.ptr, type, element, kArryDouble);
    return true;
}

void CmdRunner::HostCallback(void* runner, CmdRequest& request) {
    static_cast<CmdRunner*>(runner)->HandleRequest(request);
}

void CmdRunner::HandleRequest(CmdRequest& request) {
    const bool condition = request.param1 != 0;
    auto setCondition = [&](bool on) {
        if (on) {
            block_.flags |= CmdBlock::kCondition;
        } else {
            block_.flags &= ~CmdBlock::kCondition;
        }
    };
    auto startLoop = [&](int32_t loopKind) {
        FreeLoopState(block_);
        block_.kind = CmdBlock::kLoop;
        block_.state = 1;
        block_.flags |= CmdBlock::kCondition;
        block_.loopState = reinterpret_cast<void*>(request.param1);
        block_.loopKind = loopKind;
    };
    switch (request.type) {
    case kReqExit:
        exitRequested_ = true;
        stop_ = true;
        request.result = 1;
        return;
    case kReqError:
        host_->Restore();
        if (request.param1) host_->AppendOutput(reinterpret_cast<const char*>(request.param1));
        request.result = 1;
        return;
    case kReqQuit:
        stop_ = true;
        request.result = 1;
        return;
    case kReqEcho:
        request.result = echo_ ? 1 : 0;
        if (request.param1 >= 0) echo_ = request.param1 != 0;
        return;
    case kReqPrintText:
        if (request.param1) host_->AppendOutput(reinterpret_cast<const char*>(request.param1));
        request.result = 1;
        return;
    case kReqIf:
        block_.kind = CmdBlock::kIf;
        block_.state = 1;
        if (condition) {
            block_.flags |= CmdBlock::kBranchTaken | CmdBlock::kCondition;
        } else {
            block_.flags &= ~(CmdBlock::kBranchTaken | CmdBlock::kCondition);
        }
        request.result = 1;
        return;
    case kReqElsIf:
        if (block_.state != 3) {
            request.result = 0;
            return;
        }
        block_.kind = CmdBlock::kIf;
        block_.state = 1;
        if (block_.flags & CmdBlock::kBranchTaken) {
            setCondition(false);
        } else {
            setCondition(condition);
            if (condition) block_.flags |= CmdBlock::kBranchTaken;
        }
        request.result = 1;
        return;
    case kReqElse:
        if (block_.state != 3) {
            request.result = 0;
            return;
        }
        block_.state = 4;
        setCondition((block_.flags & CmdBlock::kBranchTaken) == 0);
        request.result = 1;
        return;
    case kReqWhile:
        if (block_.kind == CmdBlock::kDo) {
            if (block_.state != 10) {
                request.result = 0;
                return;
            }
            block_.state = 11;
        } else {
            block_.kind = CmdBlock::kWhile;
            block_.state = 1;
        }
        setCondition(condition);
        request.result = 1;
        return;
    case kReqDo:
        block_.kind = CmdBlock::kDo;
        block_.state = 1;
        setCondition(true);
        request.result = 1;
        return;
    case kReqBreak:
        block_.state = 6;
        request.result = 1;
        return;
    case kReqContinue:
        block_.state = 9;
        request.result = 1;
        return;
    case kReqForEach:
        startLoop(0);
        request.result = 1;
        return;
    case kReqChannelLoop:
        startLoop(1);
        request.result = 1;
        return;
    default:
        host_->HandleRequest(request);
        return;
    }
}
