// The statement runner of the command window.
#include "docwin/cmd_runner.h"

#include "cmdlang/cmd_eval.h"
#include "cmdlang/data_set_access.h"
#include "core/errors/any_error.h"
#include "core/arrays/arry_scalar_op.h"
#include "platform/files/native_path.h"
#include "platform/qt/end_signals.h"
#include "platform/text/codepage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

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

// Reads one physical line of the source onto the end of `line`; returns the
// bytes consumed, line end included. The source's end sets its state as a
// stream's get() and peek() would.
int32_t ReadPhysical(CmdSource& source, std::string& line) {
    if (!source.Good()) {
        source.fail = true;
        return 0;
    }
    const char* text = source.text.data();
    const int32_t n = int32_t(source.text.size());
    int32_t at = source.pos;
    // The ordinary characters up to the line's end or the buffer's size at once.
    const int32_t room = CmdRunner::kLineBuffer - int32_t(line.size());
    const int32_t limit = room > 0 && n - at > room ? at + room : n;
    int32_t k = at;
    while (k < limit) {
        const char c = text[k];
        if (c == '\n' || c == '\r' || c == 0 || c == 26) break;
        ++k;
    }
    line.append(text + at, size_t(k - at));
    int32_t consumed = k - at;
    at = k;
    if (int32_t(line.size()) < CmdRunner::kLineBuffer) {
        if (at >= n) {
            source.eof = source.fail = true;
        } else {
            const char c = text[at++];
            ++consumed;
            if (c == '\n' || c == '\r') {
                if (at >= n) {
                    source.eof = true;
                } else if ((text[at] == '\n' || text[at] == '\r') && text[at] != c) {
                    ++at;
                    ++consumed;
                }
            }
        }
    }
    source.pos = at;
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
    struct stat st {};
    if (::fstat(fd, &st) == 0 && int64_t(st.st_size) > kMaxWholeFileBytes) {
        ::close(fd);
        return FileRead::kTooLarge;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            content.clear();
            return FileRead::kReadFailed;
        }
        if (got == 0) break;
        // A file that another program still writes may grow past the bound.
        if (int64_t(content.size()) + got > kMaxWholeFileBytes) {
            ::close(fd);
            content.clear();
            content.shrink_to_fit();
            return FileRead::kTooLarge;
        }
        content.append(buffer, size_t(got));
    }
    ::close(fd);
    return FileRead::kDone;
}

const char* WholeFileReadText(FileRead read, const char* otherwise) {
    return read == FileRead::kTooLarge ? kWholeFileTooLarge : otherwise;
}

namespace {

// True when the text holds bytes above 127 and every one of them belongs to a
// well-formed UTF-8 sequence (shortest form, no surrogates, at most U+10FFFF).
// Windows-1252 text with umlauts practically never passes: a letter such as
// "ö" (0xF6) is no lead byte followed by the continuation bytes it asks for.
bool IsUtf8WithNonAscii(std::string_view text) {
    bool nonAscii = false;
    for (size_t i = 0; i < text.size();) {
        const size_t length = win::Utf8SequenceLength(text, i);
        if (length == 0) return false;
        nonAscii = nonAscii || length > 1;
        i += length;
    }
    return nonAscii;
}

} // namespace

FileRead ReadCommandFile(const std::string& name, std::string& content) {
    const FileRead read = ReadWholeFile(name, content);
    if (read != FileRead::kDone) return read;
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const bool marked = content.starts_with(kByteOrderMark);
    const std::string_view text =
        std::string_view(content).substr(marked ? kByteOrderMark.size() : 0);
    if (marked || IsUtf8WithNonAscii(text)) content = win::Utf8ToCp1252(text);
    return read;
}

void CmdSource::SeekLine(int32_t position) {
    eof = false;
    fail = position < 0 || position > int32_t(text.size());
    if (!fail) pos = position;
}

void CmdLine::Cut() {
    pieces.clear();
    const size_t n = text.size();
    size_t pos = 0;
    for (;;) {
        Piece piece;
        piece.start = int32_t(pos);
        while (pos < n && (IsBlank(text[pos]) || text[pos] == '@')) {
            if (text[pos] == '@') piece.hidden = true;
            ++pos;
        }
        if (pos >= n) break;
        const size_t end = StatementEnd(text, pos, piece.terminator);
        piece.pos = int32_t(pos);
        piece.end = int32_t(end);
        piece.statement = text.substr(pos, end - pos);
        StripTrailing(piece.statement);
        pieces.push_back(std::move(piece));
        const char terminator = pieces.back().terminator;
        pos = terminator == '/' ? n : (terminator ? end + 1 : end);
    }
}

CmdRunner::CmdRunner(CmdRunnerHost* host, DataSetAccess* access) : host_(host), access_(access) {}

CmdRunner::~CmdRunner() {
    CloseAllSources();
    UnwindAll();
}

void CmdRunner::PushSource(std::string content) {
    if (current_) sources_.push_back(std::move(current_));
    current_ = std::make_unique<CmdSource>(std::move(content));
}

void CmdRunner::Retire(std::unique_ptr<CmdSource> source) {
    if (source && source->inUse > 0) retired_.push_back(std::move(source));
}

void CmdRunner::Release(CmdSource* source) {
    if (!source || --source->inUse > 0 || retired_.empty()) return;
    std::erase_if(retired_, [](const std::unique_ptr<CmdSource>& s) { return s->inUse <= 0; });
}

bool CmdRunner::PopSource() {
    Retire(std::move(current_));
    if (sources_.empty()) return false;
    current_ = std::move(sources_.back());
    sources_.pop_back();
    return true;
}

void CmdRunner::CloseAllSources() {
    Retire(std::move(current_));
    for (std::unique_ptr<CmdSource>& source : sources_)
        Retire(std::move(source));
    sources_.clear();
}

bool CmdRunner::RunText(const char* text, bool quiet) {
    if (!text || !host_->MayStart()) return false;
    PushSource(std::string(text));
    RunSources(true, quiet);
    return true;
}

bool CmdRunner::OpenSource(const char* name) {
    if (!name || !*name || !host_->MayStart()) return false;
    // The file's content is read at once: a loop seeks back in it, and another
    // program writing the file meanwhile cannot shift the offsets under a run.
    std::string content;
    if (const FileRead read = ReadCommandFile(name, content); read != FileRead::kDone) {
        host_->FileErrorBox(name, WholeFileReadText(read, kCannotOpen));
        return false;
    }
    PushSource(std::move(content));
    current_->name = name;
    return true;
}

void CmdRunner::ReadLogicalLine(CmdSource& source, CmdLine& logical) {
    std::string& line = logical.text;
    line.clear();
    // A source at its end has no position to start from (as a stream's tellg()).
    if (source.Good()) {
        source.linePos = source.pos;
    } else {
        source.fail = true;
    }
    int32_t consumed = ReadPhysical(source, line);
    for (;;) {
        StripTrailing(line);
        if (line.empty() || consumed >= kLineBuffer) break;
        const size_t cut = ContinuationCut(line);
        if (cut == std::string::npos) break;
        line.resize(cut);
        // Padding keeps every character at its offset in the source, so that the
        // restart offsets of loops stay valid.
        line.resize(size_t(consumed), ' ');
        const int32_t more = ReadPhysical(source, line);
        if (more == 0) {
            StripTrailing(line);
            break;
        }
        consumed += more;
    }
    logical.Cut();
    logical.next = source.pos;
    logical.eof = source.eof;
    logical.fail = source.fail;
    logical.following = nullptr;
}

const CmdLine& CmdRunner::FindLine(CmdSource& source) {
    CmdLine* before = source.last;
    source.last = nullptr;
    if (source.Good() && source.pos <= source.reached) {
        // Read here before: the kept line, found from the one before it when the
        // source goes on in order.
        CmdLine* line =
            before && before->following && before->next == source.pos ? before->following : nullptr;
        // A loop's restart is found again through a few slots by position.
        CmdSource::Restart& restart = source.restarts[uint32_t(source.pos) % CmdSource::kRestarts];
        if (!line && restart.pos == source.pos) line = restart.line;
        if (!line) {
            std::unique_ptr<CmdLine>& slot = source.lines[source.pos];
            if (!slot) {
                slot = std::make_unique<CmdLine>();
                const int32_t start = source.pos;
                ReadLogicalLine(source, *slot);
                slot->keeper = &source;
                source.pos = start;
            }
            line = slot.get();
            if (before && before->next == source.pos) before->following = line;
            restart = {source.pos, line};
        }
        source.linePos = source.pos;
        source.pos = line->next;
        source.eof = line->eof;
        source.fail = line->fail;
        source.last = line;
        return *line;
    }
    if (source.Good()) source.reached = std::max(source.reached, source.pos);
    ReadLogicalLine(source, source.scratch);
    return source.scratch;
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

void CmdRunner::AppendEcho(const char* text) {
    if (answerOpen_) host_->NewLine();
    answerOpen_ = false;
    host_->AppendOutput(text);
    echoOpen_ = true;
}

void CmdRunner::BeginAnswer() {
    if (!echoOpen_) return;
    host_->NewLine();
    echoOpen_ = false;
    answerOpen_ = true;
}

void CmdRunner::AppendAnswer(const char* text) {
    BeginAnswer();
    host_->AppendOutput(text);
    const size_t length = std::strlen(text);
    if (answerOpen_ && length > 0 && text[length - 1] == '\n') answerOpen_ = false;
}

namespace {

// "in Befehlsdatei: name, Zeile n" for the line that begins at `start` of a
// file's source (its first line is line 1).
std::string FileLineText(const CmdSource& source, int32_t start) {
    const size_t end = std::min(source.text.size(), size_t(std::max(start, 0)));
    const auto breaks =
        std::count(source.text.begin(), source.text.begin() + std::ptrdiff_t(end), '\n');
    return "\r\n in Befehlsdatei: " + source.name + ", Zeile " + std::to_string(breaks + 1);
}

} // namespace

int32_t CmdRunner::RunSources(bool closeAfterExit, bool quiet) {
    if (access_) access_->ClearModified();
    const bool savedEcho = echo_;
    if (quiet) echo_ = false;
    int32_t result = 0;
    // The line being run belongs to its source, which a nested run may close:
    // the source is held until the next line or the end of the run.
    struct Held {
        CmdRunner& runner;
        CmdSource* source = nullptr;
        void Take(CmdSource* s) {
            if (s == source) return;
            ++s->inUse;
            runner.Release(std::exchange(source, s));
        }
        ~Held() { runner.Release(source); }
    } held{*this};
    static const CmdLine kNoLine;
    const CmdLine* current = &kNoLine;
    // Where the current line begins in its source, for naming it after a failure.
    int32_t currentStart = 0;
    while (current_ && result >= 0) {
        held.Take(current_.get());
        current = &NextLine(*current_);
        currentStart = current_->linePos;
        const CmdLine& line = *current;
        const CmdSource& in = *current_;
        if (line.empty() && in.eof) {
            if (PopSource()) {
                if (quiet) echo_ = savedEcho;
                lastResult_ = result;
                host_->RunFinished();
                return result;
            }
            result = kRunEnded;
            break;
        }
        if (line.empty() && in.fail) {
            result = kRunEnded;
            break;
        }
        if (int32_t(line.text.size()) >= kLineBuffer) {
            char question[256];
            std::snprintf(question, sizeof question,
                          "Die Zeile:\n '%.50s...'\nenthält mehr als %d Zeichen und kann deshalb "
                          "nicht korrekt ausgeführt werden!\nSoll die Ausführung trotzdem "
                          "fortgesetzt werden?",
                          line.text.c_str(), kLineBuffer - 1);
            if (!host_->AskLongLine(question, "Zeile in Befehlsdatei zu lang:")) {
                result = kRunEnded;
                break;
            }
        }
        if (line.text[0] == '.') {
            if (block_.Executing()) OutputDotLine(line.text);
        } else {
            result = ExecuteLine(line, echo_);
            if (exitRequested_) break;
        }
        // A failed line ends every level of the run at once: waiting input
        // is left for the prompt instead of becoming a source the end closes.
        if (result >= 0 && host_->PumpDue()) host_->Pump();
        // A program that ends from outside runs no further line.
        if (win::Ending()) {
            stop_ = true;
            result = kRunEnded;
            break;
        }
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
    if (!echo_ && result != kRunEnded && !current->empty()) {
        host_->AppendOutput("\r\n in Zeile: ");
        host_->AppendOutput(current->text.c_str());
        host_->Activate();
    }
    // A command file's failure names the file and the line, which the echo and
    // the line's text alone do not tell in a file of many alike lines.
    if (result < 0 && result != kRunEnded && held.source && !held.source->name.empty())
        host_->AppendOutput(FileLineText(*held.source, currentStart).c_str());
    if (!quiet || echo_ || (result < 0 && result != kRunEnded)) {
        host_->NewLine();
        host_->ShowPrompt();
        host_->Restore();
    }
    // A run that failed shows its error in front of the windows it made.
    if (result < 0 && result != kRunEnded) host_->Activate();
    if (quiet) echo_ = savedEcho;
    lastResult_ = result;
    host_->RunFinished();
    return result;
}

namespace {

// What the echo shows of a statement: its leading blanks without the '@', the
// statement, and its ';' or the comment that follows it.
std::string EchoText(const std::string& line, const CmdLine::Piece& piece) {
    std::string shown;
    for (int32_t k = piece.start; k < piece.pos; ++k)
        if (line[size_t(k)] != '@') shown.push_back(line[size_t(k)]);
    shown += piece.statement;
    if (piece.terminator == ';') shown += ";";
    if (piece.terminator == '/') shown += line.substr(size_t(piece.end));
    return shown;
}

} // namespace

void CmdRunner::EndEchoLine() {
    if (echoOpen_ || answerOpen_) host_->NewLine();
    echoOpen_ = answerOpen_ = false;
}

int32_t CmdRunner::ExecuteLine(const CmdLine& cut, bool echo) {
    stop_ = false;
    busy_ = true;
    const std::string& line = cut.text;
    const bool lineEcho = echo && !(line.size() > 0 && line[0] == '@');
    bool echoed = false;
    int32_t result = 0;
    bool failed = false;
    const int32_t linePos = current_ ? current_->linePos : 0;
    // RunSources holds the line's source while the line runs (a nested run's
    // error closes every source).
    CmdSource* const lineSource = current_.get();

    auto fail = [&](int32_t code) {
        result = code;
        failed = true;
    };
    auto loopBack = [&](int32_t position) {
        if (current_) current_->SeekLine(position);
    };

    for (const CmdLine::Piece& piece : cut.pieces) {
        if (failed) break;
        const size_t start = size_t(piece.start);
        const size_t pos = size_t(piece.pos);
        const size_t end = size_t(piece.end);
        const char terminator = piece.terminator;
        const std::string& statement = piece.statement;
        const bool statementEcho = lineEcho && !piece.hidden;
        const bool executing = block_.Executing();

        if (!statement.empty()) {
            if (block_.ExpectsBody()) {
                host_->AppendOutput(kBraceExpected);
                fail(kRunBraceExpected);
                break;
            }
            if (executing) {
                if (statementEcho) {
                    AppendEcho(EchoText(line, piece).c_str());
                    echoed = true;
                }
                host_->BeginStatement();
                int32_t code;
                if (CmdSource* source = current_.get()) {
                    // A source other than the line's (a nested run changed it) is
                    // held while the statement runs.
                    const bool other = source != lineSource;
                    if (other) ++source->inUse;
                    // A kept line's statements stay where they are: the cache
                    // knows them by address without comparing their text.
                    code = source->statements.Execute(linePos + int64_t(pos), statement.c_str(),
                                                      access_, &CmdRunner::HostCallback, this,
                                                      nullptr, cut.keeper == source);
                    if (other) Release(source);
                } else {
                    code = ExecuteCommandText(statement.c_str(), access_, &CmdRunner::HostCallback,
                                              this, false);
                }
                if (code < 0) {
                    fail(win::Ending() ? kRunEnded : code);
                    break;
                }
                if (stop_ || win::Ending()) {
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
            AppendEcho(line.c_str() + start);

        while (host_->WaitState() > 0) {
            host_->Pump();
            if (stop_ || win::Ending()) {
                UnwindAll();
                fail(kRunEnded);
                break;
            }
        }
        if (failed) break;

        if (terminator == '}' && !block_.ExpectsBody()) {
            if (statementEcho && block_.Executing()) {
                AppendEcho("}");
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
                if (lineSource && lineSource == current_.get() && cut.keeper == lineSource)
                    RunKeptPasses(*lineSource, restart, cut, size_t(&piece - cut.pieces.data()),
                                  echo);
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
                AppendEcho("{");
                echoed = true;
            }
        }
    }

    if (failed) {
        UnwindAll();
        stop_ = true;
        host_->Restore();
    }
    EndEchoLine();
    busy_ = false;
    return result;
}

namespace {

// Reads a loop body of kept tokens into steps that run it: an assignment runs,
// a condition (IF, ELSIF) runs and goes to its `jump` when false, a step
// without a program goes to its `jump`. Only what the runner's block records
// would run the same way is taken: anything else (BREAK, nested loops, a
// statement between a condition and its brace, an ELSE without its IF) makes
// the whole loop go the ordinary way.
class KeptBodyReader {
public:
    // With `guards` (one per token) each token gets the branch whose execution
    // it belongs to (0: the loop's body), and each branch's body starts with a
    // step that marks it entered.
    KeptBodyReader(const std::vector<KeptToken>& tokens, std::vector<KeptStep>& steps,
                   std::vector<int32_t>* guards)
        : tokens_(tokens), steps_(steps), guards_(guards) {}

    // The body from token `i` (after its opening brace) to its closing brace:
    // the closing brace's index, or -1 when the body is not of the kind above.
    // `branch` is the body's branch.
    int32_t Body(size_t i, int32_t depth, int32_t branch) {
        if (depth > kMaxDepth) return -1;
        while (i < tokens_.size()) {
            const KeptToken& t = tokens_[i];
            Guard(i, branch);
            if (t.kind == KeptToken::kClose) return int32_t(i);
            if (t.kind == KeptToken::kSemicolon || t.kind == KeptToken::kLineEnd) {
                ++i;
                continue;
            }
            if (t.kind != KeptToken::kStatement) return -1;
            const int32_t request = t.program->RequestType();
            if (request == 0) {
                steps_.push_back({t.program, -1});
                ++i;
                continue;
            }
            if (request != kReqIf) return -1;
            const int32_t next = Chain(i, depth, branch);
            if (next < 0) return -1;
            i = size_t(next);
        }
        return -1;
    }

    // How many branches were numbered (the loop's body included).
    int32_t Branches() const { return branches_; }

private:
    static constexpr int32_t kMaxDepth = 32;

    void Guard(size_t i, int32_t branch) {
        if (guards_) (*guards_)[i] = branch;
    }

    // The token after blank line ends from `i` on (and semicolons with
    // `semicolons`); the tokens passed belong to `branch`.
    size_t Skip(size_t i, bool semicolons, int32_t branch) {
        while (i < tokens_.size() && (tokens_[i].kind == KeptToken::kLineEnd ||
                                      (semicolons && tokens_[i].kind == KeptToken::kSemicolon)))
            Guard(i++, branch);
        return i;
    }

    // A branch's opening brace from `i` on, its body and closing brace: the
    // index after the closing brace, or -1. The brace is shown as part of the
    // enclosing `branch`, the body and its closing brace as their own.
    int32_t Branch(size_t i, int32_t depth, int32_t branch) {
        i = Skip(i, false, branch);
        if (i >= tokens_.size() || tokens_[i].kind != KeptToken::kOpen) return -1;
        Guard(i, branch);
        const int32_t own = branches_++;
        if (guards_) steps_.push_back({nullptr, int32_t(steps_.size()) + 1, own});
        const int32_t close = Body(i + 1, depth + 1, own);
        return close < 0 ? -1 : close + 1;
    }

    // An IF at token `i` with its ELSIF and ELSE branches: the index after the
    // chain, or -1.
    int32_t Chain(size_t i, int32_t depth, int32_t branch) {
        std::vector<size_t> toEnd;
        size_t condition = steps_.size();
        steps_.push_back({tokens_[i].program, -1});
        int32_t after = Branch(i + 1, depth, branch);
        for (;;) {
            if (after < 0) return -1;
            // What follows the branch's closing brace: a line end or an empty
            // statement keeps the chain open for an ELSIF or ELSE.
            const size_t j = Skip(size_t(after), true, branch);
            const bool elsIf = j < tokens_.size() && tokens_[j].kind == KeptToken::kStatement &&
                               tokens_[j].program->RequestType() == kReqElsIf;
            const bool otherwise = j < tokens_.size() && tokens_[j].kind == KeptToken::kElse;
            if (!elsIf && !otherwise) {
                steps_[condition].jump = int32_t(steps_.size());
                break;
            }
            Guard(j, branch);
            // A taken branch goes past the rest of the chain.
            toEnd.push_back(steps_.size());
            steps_.push_back({nullptr, -1});
            steps_[condition].jump = int32_t(steps_.size());
            if (otherwise) {
                after = Branch(j + 1, depth, branch);
                if (after < 0) return -1;
                break;
            }
            condition = steps_.size();
            steps_.push_back({tokens_[j].program, -1});
            after = Branch(j + 1, depth, branch);
        }
        for (size_t k : toEnd)
            steps_[k].jump = int32_t(steps_.size());
        return after;
    }

    const std::vector<KeptToken>& tokens_;
    std::vector<KeptStep>& steps_;
    std::vector<int32_t>* guards_;
    int32_t branches_ = 1;
};

} // namespace

void CmdRunner::RunKeptPasses(CmdSource& source, int32_t restart, const CmdLine& last,
                              size_t closing, bool echo) {
    // Messages due (or a wait) go first, through the ordinary path. A host
    // without a pump clock is pumped between rounds of passes instead.
    const bool clocked = host_->HasPumpClock();
    if (host_->WaitState() > 0 || (clocked && host_->PumpDue())) return;
    // The loop's lines from its WHILE statement to this closing brace, all kept:
    // the WHILE condition, its opening brace, then number assignments and IF
    // blocks of number conditions.
    auto found = source.lines.find(restart);
    if (found == source.lines.end()) return;
    const CmdLine* line = found->second.get();
    int32_t start = restart;
    std::vector<KeptToken>& tokens = keptTokens_;
    tokens.clear();
    for (;;) {
        // Blank lines go by; a source's end, a dot line or an over-long line does not.
        if (line->keeper != &source || (line->empty() && (line->eof || line->fail)) ||
            (!line->empty() && line->text[0] == '.') || int32_t(line->text.size()) >= kLineBuffer)
            return;
        const bool isLast = line == &last;
        const size_t count = isLast ? closing + 1 : line->pieces.size();
        if (count > line->pieces.size()) return;
        const CmdLine::Piece* comment = nullptr;
        for (size_t i = 0; i < count; ++i) {
            const CmdLine::Piece& piece = line->pieces[i];
            if (!piece.statement.empty()) {
                const int64_t offset = start + int64_t(piece.pos);
                if (const CmdNumberProgram* program =
                        source.statements.KeptProgram(offset, piece.statement.c_str())) {
                    tokens.push_back({KeptToken::kStatement, program, line, &piece});
                } else if (source.statements.KeptElse(offset, piece.statement.c_str())) {
                    tokens.push_back({KeptToken::kElse, nullptr, line, &piece});
                } else {
                    return;
                }
            } else if (piece.terminator == '/') {
                comment = &piece;
            }
            switch (piece.terminator) {
            case '{':
                tokens.push_back({KeptToken::kOpen, nullptr, line, &piece});
                break;
            case '}':
                tokens.push_back({KeptToken::kClose, nullptr, line, &piece});
                break;
            case ';':
                tokens.push_back({KeptToken::kSemicolon, nullptr, line, &piece});
                break;
            default:
                break;
            }
        }
        if (isLast) break;
        tokens.push_back({KeptToken::kLineEnd, nullptr, line, comment});
        const int32_t next = line->next;
        if (line->following) {
            line = line->following;
        } else {
            found = source.lines.find(next);
            if (found == source.lines.end()) return;
            line = found->second.get();
        }
        start = next;
    }
    // The WHILE condition, its opening brace after line ends, and a body whose
    // closing brace is the one the run stands at.
    if (tokens.empty() || tokens[0].kind != KeptToken::kStatement ||
        tokens[0].program->RequestType() != kReqWhile)
        return;
    const CmdNumberProgram* condition = tokens[0].program;
    size_t open = 1;
    while (open < tokens.size() && tokens[open].kind == KeptToken::kLineEnd)
        ++open;
    if (open >= tokens.size() || tokens[open].kind != KeptToken::kOpen) return;
    keptBody_.clear();
    keptGuards_.assign(tokens.size(), 0);
    KeptBodyReader reader(tokens, keptBody_, echo ? &keptGuards_ : nullptr);
    if (reader.Body(open + 1, 0, 0) != int32_t(tokens.size()) - 1) return;
    if (!condition->Ready()) return;
    for (const KeptStep& step : keptBody_)
        if (step.program && !step.program->Ready()) return;
    // An echoed loop shows each pass as the ordinary path would: a statement
    // or brace when the branch it belongs to runs (the opening brace of a
    // branch with the statement before it), a comment after something shown
    // on its line, and the line ends.
    std::vector<KeptEcho>& shown = keptEcho_;
    shown.clear();
    if (echo) {
        for (size_t i = 0; i < tokens.size(); ++i) {
            const KeptToken& t = tokens[i];
            if (t.kind == KeptToken::kSemicolon) continue;
            const int32_t guard = keptGuards_[i];
            if (t.kind == KeptToken::kLineEnd) {
                if (t.piece && t.line->text[0] != '@' && !t.piece->hidden)
                    shown.push_back(
                        {KeptEcho::kComment, guard, t.line->text.substr(size_t(t.piece->start))});
                shown.push_back({KeptEcho::kLineEnd, 0, {}});
                continue;
            }
            if (t.line->text[0] == '@' || t.piece->hidden) continue;
            if (t.kind == KeptToken::kOpen)
                shown.push_back({KeptEcho::kText, guard, "{"});
            else if (t.kind == KeptToken::kClose)
                shown.push_back({KeptEcho::kText, guard, "}"});
            else
                shown.push_back({KeptEcho::kText, guard, EchoText(t.line->text, *t.piece)});
        }
        keptEntered_.assign(size_t(reader.Branches()), 0);
        keptPassBuilt_ = false;
    }
    // Each pass leaves the block records as the jump back found them; the pass
    // whose condition fails is left to the ordinary path, which evaluates the
    // condition again (a number condition only reads) and closes the loop.
    const KeptStep* const steps = keptBody_.data();
    const int32_t stepCount = int32_t(keptBody_.size());
    uint8_t* const entered = keptEntered_.data();
    // The echo of passes goes to the window a few thousand characters at a
    // time ("\r\n" ends a line as a new line does).
    // Passes that show the same echo as the one before are counted, and the
    // host gets them as one repeated text: a window that keeps only the end of
    // its text need not be handed the passes it would trim away.
    std::string& out = keptOutput_;
    out.clear();
    keptRepeats_ = 0;
    bool lineOpen = echoOpen_ || answerOpen_;
    const auto writeRepeats = [&] {
        if (keptRepeats_ == 0) return;
        std::string& unit = keptRepeatUnit_;
        unit.assign(keptPassLineOpen_ ? "\r\n" : "");
        unit += keptPassEcho_;
        if (int64_t(out.size() + unit.size() * size_t(keptRepeats_)) < int64_t(kEchoChunk)) {
            for (; keptRepeats_ > 0; --keptRepeats_)
                out += unit;
            return;
        }
        if (!out.empty()) host_->AppendOutput(out.c_str());
        out.clear();
        host_->AppendRepeated(unit, keptRepeats_);
        keptRepeats_ = 0;
    };
    const auto flush = [&] {
        writeRepeats();
        echoOpen_ = lineOpen;
        answerOpen_ = false;
        if (out.empty()) return;
        host_->AppendOutput(out.c_str());
        out.clear();
    };
    double value = 0;
    int32_t request = 0;
    for (int32_t passes = 1;; ++passes) {
        condition->Run(value, request);
        if (value == 0) {
            flush();
            return;
        }
        for (int32_t k = 0; k < stepCount;) {
            const KeptStep& step = steps[k];
            if (!step.program) {
                if (step.mark >= 0) entered[step.mark] = 1;
                k = step.jump;
                continue;
            }
            step.program->Run(value, request);
            // Only conditions jump: past their branch when false (NaN is true).
            k = step.jump >= 0 && value == 0 ? step.jump : k + 1;
        }
        const bool due = clocked ? host_->PumpDue() : passes >= kPassesBetweenPumps;
        if (echo) {
            // The number programs print nothing, so the pass's echo may follow
            // its work: the line of the last closing brace ends, then the
            // pass's lines.
            entered[0] = 1;
            const bool openBefore = lineOpen;
            const bool same = keptPassBuilt_ && keptPassEntered_ == keptEntered_;
            if (same && openBefore == keptPassLineOpen_) {
                // The text of the pass before, again.
                ++keptRepeats_;
            } else {
                writeRepeats();
                if (lineOpen) out += "\r\n";
                lineOpen = false;
            }
            if (!same) {
                std::string& pass = keptPassEcho_;
                pass.clear();
                for (const KeptEcho& e : shown) {
                    if (e.kind == KeptEcho::kLineEnd) {
                        if (lineOpen) pass += "\r\n";
                        lineOpen = false;
                    } else if (entered[e.guard] && (e.kind == KeptEcho::kText || lineOpen)) {
                        pass += e.text;
                        lineOpen = true;
                    }
                }
                keptPassEntered_ = keptEntered_;
                keptPassLineOpen_ = lineOpen;
                keptPassBuilt_ = true;
            }
            if (keptRepeats_ == 0) out += keptPassEcho_;
            lineOpen = keptPassLineOpen_;
            std::fill(entered, entered + keptEntered_.size(), uint8_t(0));
            // Output may let messages through: a stop or a closed source ends
            // the passes here.
            if (out.size() >= kEchoChunk || due) {
                flush();
                if (stop_ || current_.get() != &source || host_->WaitState() > 0) return;
            }
        }
        if (due) return;
    }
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

int32_t CmdRunner::AdvanceState() {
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
    auto* self = static_cast<CmdRunner*>(runner);
    // An ending program serves no more requests, and a box or dialog that the
    // end closed gave no answer: the statement ends here, before it acts on
    // one, and the run ends with it.
    if (!win::Ending()) self->HandleRequest(request);
    if (win::Ending() && request.type != kReqError) {
        self->stop_ = true;
        throw AnyError();
    }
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
        if (request.param1) AppendAnswer(reinterpret_cast<const char*>(request.param1));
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
        if (request.param1) AppendAnswer(reinterpret_cast<const char*>(request.param1));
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
