// LibreOffice Calc through UNO.
#include "datafiles/excelio/calc_app.h"

#include "core/arrays/arry.h"
#include "datafiles/excelio/office_process.h"
#include "datafiles/excelio/office_start_dialog.h"
#include "datafiles/excelio/variant_block.h"
#include "datafiles/sheet_range_options.h"
#include "platform/files/native_path.h"
#include "platform/qt/desktop_windows.h"
#include "platform/text/codepage.h"

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/connection/XConnector.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/NumberFormatter.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/NotNumericException.hpp>
#include <com/sun/star/util/XNumberFormatter2.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

const char* const kConnectionLost = "Die Verbindung zu LibreOffice/Calc ist abgebrochen!";
const char* const kNoDocument = "Die Datei konnte in LibreOffice/Calc nicht geöffnet werden!";
const char* const kNothingSelected = "Kein Tabellenblatt oder Bereich ausgewählt!";

int32_t g_callTimeoutMs = 120000;
// How long after the office's window came to the front the question beside it
// has surely been shown.
constexpr int kQuestionShownMs = 500;
// Tests without a display run the office for visible documents headless too.
bool g_windowsHeadless = false;
int32_t g_connectTimeoutMs = 90000;

OUString ToOU(const std::string& programText) {
    const std::string utf8 = win::Cp1252ToUtf8(programText);
    return OUString(utf8.data(), sal_Int32(utf8.size()), RTL_TEXTENCODING_UTF8);
}

std::string FromOU(const OUString& text) {
    const rtl::OString utf8 = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return win::Utf8ToCp1252(std::string_view(utf8.getStr(), size_t(utf8.getLength())));
}

// The file URL of a program path (made absolute against the working folder).
OUString FileUrlOf(const char* fileName) {
    const std::string native = win::PathToNative(win::FullPath(fileName ? fileName : ""));
    OUString url;
    osl::FileBase::getFileURLFromSystemPath(
        OUString(native.data(), sal_Int32(native.size()), RTL_TEXTENCODING_UTF8), url);
    return url;
}

css::beans::PropertyValue Property(const char* name, const Any& value) {
    css::beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// How long the office is waited for. An office that has used less than one
// hundredth of `limitMs` in processor time over that time is taken as hung (one
// that waits for ever still wakes now and then). One that works goes on being
// waited for, since a loaded machine can make a start or a large document take
// minutes: up to ten times the limit unless the wait names its own cap (an
// office that spins without end is ended then too). Reading the office's
// processor time walks /proc, so a wait takes its first reading only after a
// tenth of the limit: the many calls that answer at once never pay for it.
class OfficePatience {
public:
    using Clock = std::chrono::steady_clock;

    // `capMs` 0: ten times the limit.
    void Begin(int32_t limitMs, int32_t capMs = 0) {
        limit_ = std::chrono::milliseconds(limitMs);
        begin_ = Clock::now();
        deadline_ = begin_ + limit_ / 10;
        cap_ = begin_ + (capMs > 0 ? std::chrono::milliseconds(capMs) : 10 * limit_);
        ticks_ = -1;
        minTicks_ = std::max<long long>(1, int64_t{limitMs} * ::sysconf(_SC_CLK_TCK) / 100000);
    }

    Clock::time_point Deadline() const { return deadline_; }

    // Whether the wait is over at `now`: the deadline passed and the office used
    // too little processor time since the last look, or the cap is reached.
    // Otherwise the deadline moves on by the limit (the first look only takes
    // the reading the next one is measured against).
    bool Expired(const OfficeProcess& process, Clock::time_point now) {
        if (now < deadline_) return false;
        if (now >= cap_) return true;
        const long long ticks = process.CpuTicks();
        if (ticks_ < 0) {
            ticks_ = ticks;
            deadline_ = std::max(now + limit_ / 10, begin_ + limit_);
            return false;
        }
        if (ticks - ticks_ >= minTicks_) {
            ticks_ = ticks;
            deadline_ = now + limit_;
            return false;
        }
        return true;
    }

private:
    std::chrono::milliseconds limit_{0};
    Clock::time_point begin_;
    Clock::time_point deadline_;
    Clock::time_point cap_;
    long long ticks_ = -1;
    long long minTicks_ = 1;
};

// The one office of the process: its process, the UNO connection, and a watchdog
// that ends the office when a call hangs, so that the call returns with a failure.
class CalcOffice {
public:
    // Made once and never destroyed: calls into the office at the end of the
    // process, after the UNO runtime's own objects are gone, would crash. The
    // program ends the office with ShutdownCalcOffice; a process that ends without
    // it still kills the office at exit, so that none is left behind. There are
    // two: the headless office for the work that needs no window, and the office
    // with windows in which a person marks ranges, started only for that.
    static CalcOffice& Get(bool windowed = false) {
        static CalcOffice* headless = Make(false);
        static CalcOffice* visible = Make(true);
        return windowed ? *visible : *headless;
    }

    // The desktop of a running, connected office; starts one when needed. A
    // start begun in the background is waited for, and its failure is the answer.
    Reference<css::frame::XDesktop2> Desktop(std::string* why) {
        FinishStart();
        if (desktop_.is() && process_.Running()) return desktop_;
        if (!startError_.empty()) {
            *why = startError_;
            startError_.clear();
            return {};
        }
        if (!Launch(why) || !Connect(why)) return {};
        return desktop_;
    }

    // Starts the office and connects to it on a thread of its own, so that the
    // caller goes on at once; false when an office runs or starts already, or
    // when none can be started (the next Desktop tries again and says why).
    bool BeginStart() {
        if (starting_) return false;
        FinishStart();
        if (desktop_.is() && process_.Running()) return false;
        // An earlier start that failed is tried again.
        startError_.clear();
        std::string why;
        // The process is made here: the keeper follows the thread that made it,
        // and the starting thread ends when it is connected.
        if (!Launch(&why)) return false;
        cancel_ = false;
        starting_ = true;
        starter_ = std::thread([this] {
            std::string error;
            if (!Connect(&error)) startError_ = error;
            starting_ = false;
        });
        return true;
    }

    bool Starting() const { return starting_; }

    // Ends a background start that is still under way, with its office.
    void AbandonStart() {
        if (!starter_.joinable()) return;
        cancel_ = true;
        FinishStart();
        cancel_ = false;
        startError_.clear();
        Lost();
    }

    void Shutdown() {
        cancel_ = true;
        FinishStart();
        cancel_ = false;
        startError_.clear();
        if (desktop_.is() && process_.Running()) {
            try {
                // The program is ending: a busy office is not waited for.
                Guard guard(*this, 5000, 5000);
                desktop_->terminate();
            } catch (const css::uno::Exception&) {
            }
        }
        Forget();
        process_.Stop();
    }

    // The connection broke: forget the office so that the next start begins anew.
    void Lost() {
        Forget();
        process_.Stop(0);
    }

    pid_t Pid() {
        if (starting_) return process_.Pid();
        return process_.Running() ? process_.Pid() : -1;
    }
    Reference<css::uno::XComponentContext> Context() const { return context_; }

    // Arms the watchdog for the duration of one call.
    class Guard {
    public:
        explicit Guard(CalcOffice& office, int32_t ms = g_callTimeoutMs, int32_t capMs = 0)
            : office_(office) {
            office_.Arm(ms, capMs);
        }
        ~Guard() { office_.Disarm(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CalcOffice& office_;
    };

private:
    explicit CalcOffice(bool windowed) : windowed_(windowed), watchdog_([this] { Watch(); }) {
        watchdog_.detach();
    }

    static CalcOffice* Make(bool windowed) {
        auto* made = new CalcOffice(windowed);
        // One handler ends both.
        if (!windowed)
            std::atexit([] {
                for (bool w : {false, true}) {
                    CalcOffice& office = Get(w);
                    office.cancel_ = true;
                    // A start under way may hang in the office; killing it ends
                    // the start at once.
                    if (office.starting_) office.process_.Kill();
                    office.FinishStart();
                    // The connection's threads must have ended before the
                    // process's own objects are destroyed; a killed office
                    // would leave them tearing the connection down meanwhile.
                    office.Forget();
                    office.process_.Kill();
                    office.process_.Stop(0);
                }
            });
        return made;
    }

    static Reference<css::uno::XComponentContext> LocalContext() {
        static Reference<css::uno::XComponentContext> context = [] {
            // The office's own start-up file names its types; the interfaces of the
            // office API (spreadsheets, frames) are in a second type library.
            rtl::Bootstrap::set(
                OUString::createFromAscii("URE_MORE_TYPES"),
                OUString::createFromAscii("file://" VELQUO_LO_PROGRAM_DIR "/types/offapi.rdb"));
            return cppu::defaultBootstrap_InitialComponentContext(
                OUString::createFromAscii("file://" VELQUO_LO_PROGRAM_DIR "/unorc"));
        }();
        return context;
    }

    // Lets go of the office's objects and closes the connection. Disposing the
    // bridge waits for its reader and writer threads, also when the connection
    // broke and the reader began the teardown itself, so that no thread of it
    // is left running.
    void Forget() {
        desktop_.clear();
        context_.clear();
        if (bridge_.is()) {
            try {
                bridge_->dispose();
            } catch (const css::uno::RuntimeException&) {
            }
            bridge_.clear();
        }
    }

    void FinishStart() {
        if (starter_.joinable()) starter_.join();
    }

    bool Launch(std::string* why) {
        Forget();
        process_.Stop(0);
        return process_.Start(why, windowed_ && !g_windowsHeadless);
    }

    // Waits for the started office to take the connection; false with `why` set
    // (and the office ended) when it ends first, does not answer in time, or the
    // start is abandoned.
    bool Connect(std::string* why) {
        try {
            Reference<css::uno::XComponentContext> local = LocalContext();
            Reference<css::connection::XConnector> connector =
                css::connection::Connector::create(local);
            const OUString description =
                OUString::createFromAscii(process_.ConnectionDescription().c_str());
            OfficePatience patience;
            patience.Begin(g_connectTimeoutMs);
            Reference<css::connection::XConnection> connection;
            while (!connection.is()) {
                try {
                    connection = connector->connect(description);
                } catch (const css::connection::NoConnectException&) {
                    if (cancel_) {
                        *why = "Start abgebrochen";
                        process_.Stop(0);
                        return false;
                    }
                    if (!process_.Running()) {
                        *why = "soffice hat sich beim Start beendet";
                        process_.Stop(0);
                        return false;
                    }
                    if (patience.Expired(process_, std::chrono::steady_clock::now())) {
                        *why = "soffice antwortet nicht";
                        process_.Stop(0);
                        return false;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
            // The bridge is made here rather than by a URL resolver so that it
            // can be disposed, and its threads waited for, when the office goes.
            Reference<css::bridge::XBridge> bridge =
                css::bridge::BridgeFactory::create(local)->createBridge(
                    OUString(), OUString::createFromAscii("urp"), connection, {});
            bridge_.set(bridge, UNO_QUERY_THROW);
            Guard guard(*this);
            Reference<css::uno::XComponentContext> context(
                bridge->getInstance(OUString::createFromAscii("StarOffice.ComponentContext")),
                UNO_QUERY_THROW);
            desktop_ = css::frame::Desktop::create(context);
            context_ = context;
            return true;
        } catch (const css::uno::Exception& e) {
            *why = FromOU(e.Message);
            Forget();
            process_.Stop(0);
            return false;
        }
    }

    void Arm(int32_t ms, int32_t capMs) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++depth_;
        if (depth_ == 1) patience_.Begin(ms, capMs);
        wake_.notify_all();
    }

    void Disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (depth_ > 0) --depth_;
    }

    [[noreturn]] void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (depth_ == 0) {
                wake_.wait(lock);
                continue;
            }
            if (wake_.wait_until(lock, patience_.Deadline()) == std::cv_status::timeout &&
                depth_ > 0 && patience_.Expired(process_, std::chrono::steady_clock::now())) {
                // A hung office: killing it makes the pending call fail.
                process_.Kill();
                patience_.Begin(3600 * 1000);
            }
        }
    }

    const bool windowed_;
    OfficeProcess process_;
    // The background start: the thread, whether it still runs, a request to give
    // up, and its failure for the next Desktop. The other members belong to the
    // starting thread while it runs; every other caller finishes it first.
    std::thread starter_;
    std::atomic<bool> starting_{false};
    std::atomic<bool> cancel_{false};
    std::string startError_;
    Reference<css::frame::XDesktop2> desktop_;
    Reference<css::uno::XComponentContext> context_;
    Reference<css::lang::XComponent> bridge_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int depth_ = 0;
    OfficePatience patience_;
    std::thread watchdog_;
};

// The desktop's window of a document of the office whose processes form the
// group `group`: the newest one of the office with the frame's title (the
// desktop may add to it), else the office's only window; 0 when there is none.
uint32_t OfficeDesktopWindow(pid_t group, const std::string& title) {
    if (group <= 0) return 0;
    uint32_t only = 0;
    int32_t count = 0;
    uint32_t titled = 0;
    for (const win::DesktopWindow& w : win::DesktopWindows()) {
        if (w.pid <= 0 || ::getpgid(pid_t(w.pid)) != group) continue;
        only = w.id;
        ++count;
        if (!title.empty() && w.title.find(title) != std::string::npos) titled = w.id;
    }
    if (titled) return titled;
    return count == 1 ? only : 0;
}

} // namespace

struct OpenOfficeCalc::Impl {
    // The office the document is open in.
    CalcOffice* office = &CalcOffice::Get();
    Reference<css::lang::XComponent> document;
    Reference<css::sheet::XSpreadsheets> sheets;
    Reference<css::sheet::XSpreadsheet> sheet;
    Reference<css::table::XCellRange> range;
    Reference<css::table::XCell> cell;

    // Runs one step against the office: the watchdog is armed, and a failure the
    // office reports becomes a SheetError with its text (a lost connection also
    // forgets the office).
    template <class F> auto Call(F&& f) -> decltype(f()) {
        CalcOffice& office = *this->office;
        try {
            CalcOffice::Guard guard(office);
            return f();
        } catch (const css::lang::DisposedException&) {
            Drop();
            office.Lost();
            throw SheetError(3, kConnectionLost);
        } catch (const css::uno::RuntimeException& e) {
            if (office.Pid() < 0) {
                Drop();
                office.Lost();
                throw SheetError(3, kConnectionLost);
            }
            throw SheetError(3, FromOU(e.Message));
        } catch (const css::uno::Exception& e) {
            throw SheetError(3, FromOU(e.Message));
        }
    }

    void Drop() {
        cell.clear();
        range.clear();
        sheet.clear();
        sheets.clear();
        document.clear();
    }

    const Reference<css::sheet::XSpreadsheet>& Sheet() {
        if (!sheet.is()) throw SheetError(2, kNothingSelected);
        return sheet;
    }
    const Reference<css::sheet::XSpreadsheets>& Sheets() {
        if (!sheets.is()) {
            Reference<css::sheet::XSpreadsheetDocument> doc(document, UNO_QUERY);
            if (!doc.is()) throw SheetError(2, kNothingSelected);
            sheets = doc->getSheets();
        }
        return sheets;
    }
};

OpenOfficeCalc::OpenOfficeCalc() : d_(std::make_unique<Impl>()) {}

OpenOfficeCalc::~OpenOfficeCalc() = default;

const char* OpenOfficeCalc::FilterForFormat(int32_t format) {
    switch (format) {
    case kSheetFormatCsv:
    case kSheetFormatText:
        return "Text - txt - csv (StarCalc)";
    case kSheetFormatExcel:
        return "MS Excel 97";
    case kSheetFormatHtml:
        return "HTML (StarCalc)";
    case kSheetFormatXlsx:
        return "Calc Office Open XML";
    default:
        return "";
    }
}

bool OpenOfficeCalc::StartCalc(const char* fileName, int32_t format, int32_t flags,
                               std::string* why) {
    // A visible document needs the office with windows; the headless one serves
    // everything else.
    CalcOffice& office = CalcOffice::Get((flags & kSheetStartVisible) != 0);
    Reference<css::frame::XDesktop2> desktop = office.Desktop(why);
    if (!desktop.is()) return false;
    std::vector<css::beans::PropertyValue> properties;
    if (format == kSheetFormatCsv || format == kSheetFormatText || format == kSheetFormatHtml) {
        properties.push_back(
            Property("FilterName", Any(OUString::createFromAscii(FilterForFormat(format)))));
    }
    if (flags & kSheetStartReadOnly) properties.push_back(Property("ReadOnly", Any(true)));
    if (!(flags & kSheetStartVisible)) properties.push_back(Property("Hidden", Any(true)));
    const OUString url =
        fileName ? FileUrlOf(fileName) : OUString::createFromAscii("private:factory/scalc");
    d_->Drop();
    d_->office = &office;
    const auto load = [&] {
        d_->document = d_->Call([&] {
            return desktop->loadComponentFromURL(
                url, OUString::createFromAscii("_blank"), 0,
                Sequence<css::beans::PropertyValue>(properties.data(),
                                                    sal_Int32(properties.size())));
        });
    };
    if (flags & kSheetStartVisible) {
        // The office's first window takes its time to appear on a busy desktop:
        // the program shows that it waits, and its windows stay painted.
        RunWithOfficeProgress(nullptr, "Die Arbeitsmappe wird in LibreOffice/Calc geöffnet...",
                              load);
    } else {
        load();
    }
    if (!d_->document.is()) throw SheetError(3, kNoDocument);
    return true;
}

void OpenOfficeCalc::BringToFront() {
    if (!d_->document.is()) return;
    const std::string title = d_->Call([&]() -> std::string {
        Reference<css::frame::XModel> model(d_->document, UNO_QUERY_THROW);
        Reference<css::frame::XController> controller = model->getCurrentController();
        if (!controller.is()) return {};
        Reference<css::frame::XFrame> frame = controller->getFrame();
        if (!frame.is()) return {};
        Reference<css::awt::XTopWindow> top(frame->getContainerWindow(), UNO_QUERY);
        if (top.is()) top->toFront();
        if (Reference<css::awt::XWindow> window = frame->getContainerWindow(); window.is())
            window->setFocus();
        Reference<css::frame::XTitle> titled(frame, UNO_QUERY);
        if (!titled.is()) return {};
        const rtl::OString utf8 = rtl::OUStringToOString(titled->getTitle(), RTL_TEXTENCODING_UTF8);
        return std::string(utf8.getStr(), size_t(utf8.getLength()));
    });
    // A window manager that prevents focus stealing leaves the office's window
    // where it is when the office asks for itself (it opened while the person
    // worked in the program): the window is asked for as a task bar does.
    const uint32_t window = OfficeDesktopWindow(d_->office->Pid(), title);
    if (!window) return;
    win::ActivateDesktopWindow(window);
    // The program's question that follows stays above it, but showing it
    // raises the program's other windows with it (they are its group): the
    // office's window is asked for once more when the question stands.
    QTimer::singleShot(kQuestionShownMs, QCoreApplication::instance(),
                       [window] { win::ActivateDesktopWindow(window); });
}

int32_t OpenOfficeCalc::OpenSheets() {
    d_->sheets.clear();
    return d_->Call([&] {
        d_->Sheets();
        return GetSheetCount();
    });
}

void OpenOfficeCalc::SelectSheetByName(const char* name) {
    d_->Call([&] { d_->sheet.set(d_->Sheets()->getByName(ToOU(name)), UNO_QUERY_THROW); });
}

void OpenOfficeCalc::SelectSheet(int32_t index) {
    d_->Call([&] {
        if (index < 0) {
            Reference<css::frame::XModel> model(d_->document, UNO_QUERY_THROW);
            Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
            if (view.is()) {
                d_->sheet = view->getActiveSheet();
                return;
            }
            // A document without a view: its first sheet is the active one.
            index = 0;
        }
        Reference<css::container::XIndexAccess> access(d_->Sheets(), UNO_QUERY_THROW);
        d_->sheet.set(access->getByIndex(index), UNO_QUERY_THROW);
    });
}

std::string OpenOfficeCalc::GetSheetName() {
    if (!d_->sheet.is()) SelectSheet(-1);
    return d_->Call([&] {
        Reference<css::container::XNamed> named(d_->Sheet(), UNO_QUERY_THROW);
        return FromOU(named->getName());
    });
}

void OpenOfficeCalc::RemoveSheetsFrom(int32_t n) {
    d_->Call([&] {
        Reference<css::container::XIndexAccess> access(d_->Sheets(), UNO_QUERY_THROW);
        for (int32_t i = access->getCount() - 1; i >= n; --i) {
            Reference<css::container::XNamed> named(access->getByIndex(i), UNO_QUERY_THROW);
            const OUString name = named->getName();
            d_->sheet.clear();
            d_->Sheets()->removeByName(name);
        }
    });
}

int32_t OpenOfficeCalc::GetSheetCount() {
    return d_->Call([&] {
        Reference<css::container::XIndexAccess> access(d_->Sheets(), UNO_QUERY_THROW);
        return int32_t(access->getCount());
    });
}

bool OpenOfficeCalc::SelectRangeByOptions(const SheetRangeOptions& options) {
    return d_->Call([&] {
        const Reference<css::sheet::XSpreadsheet>& sheet = d_->Sheet();
        Reference<css::sheet::XSheetCellRange> first(sheet->getCellRangeByPosition(0, 0, 0, 0),
                                                     UNO_QUERY_THROW);
        Reference<css::sheet::XSheetCellCursor> cursor = sheet->createCursorByRange(first);
        if (options.flags & kSheetWholeSheet) {
            cursor->expandToEntireColumns();
            cursor->expandToEntireRows();
        } else {
            Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
            used->gotoEndOfUsedArea(false);
        }
        Reference<css::sheet::XCellRangeAddressable> addressable(cursor, UNO_QUERY_THROW);
        const css::table::CellRangeAddress address = addressable->getRangeAddress();
        int32_t bottom = address.EndRow;
        int32_t right = address.EndColumn;
        int32_t top = 0;
        int32_t left = 0;
        if (options.firstRow > 0) top = options.firstRow;
        if (options.firstColumn > 0) left = options.firstColumn;
        if (options.columnCount > 0) right = left + options.columnCount - 1;
        if (options.rowCount > 0) bottom = top + options.rowCount - 1;
        d_->range = sheet->getCellRangeByPosition(left, top, right, bottom);
        return true;
    });
}

bool OpenOfficeCalc::SelectRange(int32_t kind) {
    if (kind == 2) {
        // What the person marked: one range, a single cell, or of several ranges
        // marked together the first.
        d_->range.clear();
        return d_->Call([&] {
            Reference<css::frame::XModel> model(d_->document, UNO_QUERY_THROW);
            const Reference<css::uno::XInterface> selection = model->getCurrentSelection();
            Reference<css::table::XCellRange> range(selection, UNO_QUERY);
            if (!range.is()) {
                Reference<css::container::XIndexAccess> ranges(selection, UNO_QUERY);
                if (ranges.is() && ranges->getCount() > 0)
                    range.set(ranges->getByIndex(0), UNO_QUERY);
            }
            d_->range = range;
            return range.is();
        });
    }
    SheetRangeOptions options;
    options.flags = kind == 0 ? uint32_t(kSheetWholeSheet) : 0u;
    options.rowCount = options.columnCount = -1;
    options.firstRow = options.firstColumn = 0;
    return SelectRangeByOptions(options);
}

namespace {

CellValue CellFromAny(const Any& a) {
    switch (a.getValueTypeClass()) {
    case css::uno::TypeClass_DOUBLE:
        return CellValue::Number(*static_cast<const double*>(a.getValue()));
    case css::uno::TypeClass_STRING:
        return CellValue::Text(FromOU(*static_cast<const OUString*>(a.getValue())));
    case css::uno::TypeClass_BOOLEAN:
        return CellValue::Int(CellKind::Bool, *static_cast<const sal_Bool*>(a.getValue()) ? -1 : 0);
    case css::uno::TypeClass_VOID:
        return CellValue{};
    default: {
        CellValue other;
        other.kind = CellKind::Object;
        return other;
    }
    }
}

Any AnyFromCell(const CellValue& c) {
    switch (c.kind) {
    case CellKind::Double:
    case CellKind::Single:
    case CellKind::Date:
        return Any(c.number);
    case CellKind::Int16:
    case CellKind::Int32:
    case CellKind::UInt8:
        return Any(double(c.integer));
    case CellKind::Currency:
        return Any(double(c.integer) / 10000.0);
    case CellKind::Bool:
        return Any(c.integer != 0);
    case CellKind::Text:
        return Any(ToOU(c.text));
    default:
        return Any();
    }
}

} // namespace

int32_t OpenOfficeCalc::ReadRange(CellValue* out, int32_t maxCells) {
    if (!d_->range.is()) return 0;
    int32_t result = 1;
    if (maxCells > 0) {
        const bool tooLarge = d_->Call([&] {
            Reference<css::sheet::XCellRangeAddressable> addressable(d_->range, UNO_QUERY_THROW);
            const css::table::CellRangeAddress a = addressable->getRangeAddress();
            const int64_t cells =
                int64_t(a.EndColumn - a.StartColumn + 1) * int64_t(a.EndRow - a.StartRow + 1);
            return cells > maxCells;
        });
        if (tooLarge) {
            SelectSheet(-1);
            SelectRange(1);
            result = 2;
        }
    }
    d_->Call([&] {
        Reference<css::sheet::XCellRangeData> data(d_->range, UNO_QUERY_THROW);
        const Sequence<Sequence<Any>> rows = data->getDataArray();
        Reference<css::sheet::XCellRangeAddressable> addressable(d_->range, UNO_QUERY_THROW);
        const css::table::CellRangeAddress origin = addressable->getRangeAddress();
        auto outer = CellArray::Make1D(rows.getLength());
        for (sal_Int32 r = 0; r < rows.getLength(); ++r) {
            const Sequence<Any>& row = rows[r];
            auto line = CellArray::Make1D(row.getLength());
            for (sal_Int32 c = 0; c < row.getLength(); ++c)
                *line->At(c) = CellFromAny(row[c]);
            *outer->At(r) = CellValue::Rows(line);
        }
        // The data array has no date type: the cells that hold dates are found by
        // their contents and their numbers marked as dates.
        Reference<css::sheet::XCellRangesQuery> query(d_->range, UNO_QUERY);
        if (query.is()) {
            Reference<css::sheet::XSheetCellRanges> dates =
                query->queryContentCells(css::sheet::CellFlags::DATETIME);
            if (dates.is()) {
                for (const css::table::CellRangeAddress& a : dates->getRangeAddresses()) {
                    for (sal_Int32 r = a.StartRow; r <= a.EndRow; ++r) {
                        CellValue* line = outer->At(r - origin.StartRow);
                        if (!line || !line->array) continue;
                        for (sal_Int32 c = a.StartColumn; c <= a.EndColumn; ++c) {
                            CellValue* cell = line->array->At(c - origin.StartColumn);
                            if (cell && cell->kind == CellKind::Double) cell->kind = CellKind::Date;
                        }
                    }
                }
            }
        }
        *out = CellValue::Rows(outer);
    });
    return result;
}

void OpenOfficeCalc::Save() {
    d_->Call([&] {
        Reference<css::frame::XStorable> storable(d_->document, UNO_QUERY_THROW);
        storable->store();
    });
}

void OpenOfficeCalc::SaveAs(const char* fileName, int32_t format) {
    d_->Call([&] {
        Reference<css::frame::XStorable> storable(d_->document, UNO_QUERY_THROW);
        std::vector<css::beans::PropertyValue> properties;
        const char* filter = FilterForFormat(format);
        // The office's own format needs no filter name; an empty one is refused.
        if (*filter)
            properties.push_back(Property("FilterName", Any(OUString::createFromAscii(filter))));
        properties.push_back(Property("Overwrite", Any(true)));
        storable->storeAsURL(
            FileUrlOf(fileName),
            Sequence<css::beans::PropertyValue>(properties.data(), sal_Int32(properties.size())));
    });
}

void OpenOfficeCalc::Close() {
    if (d_->document.is()) {
        try {
            d_->Call([&] {
                Reference<css::util::XCloseable> closeable(d_->document, UNO_QUERY);
                if (closeable.is()) {
                    closeable->close(true);
                } else {
                    d_->document->dispose();
                }
            });
        } catch (const SheetError&) {
            // A document that cannot be closed any more belongs to a lost office.
        }
    }
    d_->Drop();
}

void OpenOfficeCalc::SetSheetName(const char* name) {
    d_->Call([&] {
        Reference<css::container::XNamed> named(d_->Sheet(), UNO_QUERY_THROW);
        named->setName(ToOU(name));
    });
}

bool OpenOfficeCalc::InsertSheet(int32_t position, const char* name) {
    if (position < 0) position = GetSheetCount();
    const std::string base = name ? name : "";
    for (int32_t k = 1; k <= 49; ++k) {
        const std::string candidate = k == 1 ? base : base + " (" + std::to_string(k) + ")";
        try {
            d_->Call([&] { d_->Sheets()->insertNewByName(ToOU(candidate), sal_Int16(position)); });
            return true;
        } catch (const SheetError& e) {
            if (e.Code() == 3 && d_->office->Pid() < 0) throw;
        }
    }
    return false;
}

void OpenOfficeCalc::CellAt(int32_t column, int32_t row) {
    d_->Call([&] { d_->cell = d_->Sheet()->getCellByPosition(column, row); });
}

void OpenOfficeCalc::RangeAt(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    d_->Call([&] { d_->range = d_->Sheet()->getCellRangeByPosition(left, top, right, bottom); });
}

void OpenOfficeCalc::WriteCellText(int32_t column, int32_t row, const char* text) {
    CellAt(column, row);
    d_->Call([&] {
        Reference<css::text::XText> t(d_->cell, UNO_QUERY_THROW);
        t->setString(ToOU(text));
    });
}

void OpenOfficeCalc::WriteCellInput(int32_t column, int32_t row, const char* input) {
    CellAt(column, row);
    d_->Call([&] {
        const OUString text = ToOU(input);
        d_->cell->setFormula(text);
        // The office's input line also gives the cell the number format it read
        // (a date stays a date); input through the API does not, so it is done here.
        Reference<css::util::XNumberFormatsSupplier> supplier(d_->document, UNO_QUERY);
        if (!supplier.is()) return;
        Reference<css::util::XNumberFormatter2> formatter =
            css::util::NumberFormatter::create(d_->office->Context());
        formatter->attachNumberFormatsSupplier(supplier);
        sal_Int32 key = 0;
        try {
            key = formatter->detectNumberFormat(0, text);
        } catch (const css::util::NotNumericException&) {
            return;
        }
        if (key == 0) return;
        Reference<css::beans::XPropertySet> properties(d_->cell, UNO_QUERY_THROW);
        properties->setPropertyValue(OUString::createFromAscii("NumberFormat"), Any(key));
    });
}

void OpenOfficeCalc::WriteBlock(const CellValue& rows, int32_t column, int32_t row) {
    if (rows.kind != CellKind::Array || !rows.array) return;
    const CellArray& outer = *rows.array;
    const int32_t height = outer.count[0];
    int32_t width = outer.dims == 2 ? outer.count[1] : 0;
    if (outer.dims == 1 && height > 0 && outer.At(outer.lower[0])->array)
        width = outer.At(outer.lower[0])->array->count[0];
    if (height == 0 || width == 0) return;
    Sequence<Sequence<Any>> data(height);
    auto* lines = data.getArray();
    for (int32_t r = 0; r < height; ++r) {
        lines[r].realloc(width);
        Any* cells = lines[r].getArray();
        for (int32_t c = 0; c < width; ++c) {
            const CellValue* v = nullptr;
            if (outer.dims == 2) {
                v = outer.At(outer.lower[0] + r, outer.lower[1] + c);
            } else if (const CellValue* line = outer.At(outer.lower[0] + r); line && line->array) {
                v = line->array->At(line->array->lower[0] + c);
            }
            if (v) cells[c] = AnyFromCell(*v);
        }
    }
    RangeAt(column, row, column + width - 1, row + height - 1);
    d_->Call([&] {
        Reference<css::sheet::XCellRangeData> target(d_->range, UNO_QUERY_THROW);
        target->setDataArray(data);
    });
}

void OpenOfficeCalc::WriteVector(const Arry& array, int32_t column, int32_t row, bool vertical) {
    VariantBlock block;
    if (array.NumDims() != 1 || !block.RowsFromArray(array, vertical)) return;
    WriteBlock(block.Value(), column, row);
}

int32_t OpenOfficeCalc::WriteMatrix(const Arry& array, int32_t column, int32_t row) {
    VariantBlock block;
    if (array.NumDims() != 2 || !block.RowsFromArray(array, false)) return 0;
    WriteBlock(block.Value(), column, row);
    return array.DimSize(0);
}

void ShutdownCalcOffice() {
    CalcOffice::Get(false).Shutdown();
    CalcOffice::Get(true).Shutdown();
}

bool StartCalcOfficeEarly(bool windowed) {
    return CalcOffice::Get(windowed).BeginStart();
}

bool CalcOfficeStarting(bool windowed) {
    return CalcOffice::Get(windowed).Starting();
}

void AbandonCalcOfficeStart(bool windowed) {
    CalcOffice::Get(windowed).AbandonStart();
}

pid_t CalcOfficePidForTesting(bool windowed) {
    return CalcOffice::Get(windowed).Pid();
}

void SetCalcTimeoutsForTesting(int32_t callMs, int32_t connectMs) {
    g_callTimeoutMs = callMs;
    g_connectTimeoutMs = connectMs;
}

void SetCalcWindowsHeadlessForTesting(bool headless) {
    g_windowsHeadless = headless;
}

bool MarkRangeInShownDocument(const char* range) {
    CalcOffice& office = CalcOffice::Get(true);
    std::string why;
    Reference<css::frame::XDesktop2> desktop = office.Desktop(&why);
    if (!desktop.is()) return false;
    try {
        CalcOffice::Guard guard(office);
        Reference<css::container::XEnumeration> documents =
            desktop->getComponents()->createEnumeration();
        while (documents->hasMoreElements()) {
            Reference<css::frame::XModel> model(documents->nextElement(), UNO_QUERY);
            if (!model.is()) continue;
            Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
            Reference<css::view::XSelectionSupplier> selection(view, UNO_QUERY);
            if (!view.is() || !selection.is()) continue;
            Reference<css::table::XCellRange> cells(view->getActiveSheet(), UNO_QUERY_THROW);
            return selection->select(Any(cells->getCellRangeByName(ToOU(range))));
        }
    } catch (const css::uno::Exception&) {
    }
    return false;
}
