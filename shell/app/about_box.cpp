// The about box and its texts: the links to the maker, the slow scrolling of the
// two pages, and the closing with or without the splash.
#include "shell/app/about_box.h"

#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"
#include "shell/app/app_services.h"
#include "shell/app/velquo_app.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QUrl>

#include <cstdio>

using namespace win;

namespace {

// EvTimer compares against this id, so a tick of another timer does not move the pages.
constexpr UINT kScrollTimer = 1;
// Five steps a second: the information page moves one scroll unit per step, the credits one unit
// every second step.
constexpr UINT kScrollMilliseconds = 200;
// The version number the support mail names.
constexpr double kVersionNumber = 0.97;

// Empty in normal runs. Once set, it takes the whole place of the desktop in OpenLinkTarget, the
// program query included.
std::function<bool(const QString&)> g_linkOpener;

// Whether the desktop names a program for links of a scheme (xdg-mime answers
// with the program's desktop entry, or nothing).
bool HasSchemeHandler(const QString& scheme) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + scheme});
    // The caller is blocked for up to three seconds here. A false result also covers an xdg-mime
    // that could not be started, so a desktop without it counts as having no handler. The second
    // wait lets the killed process end before its QProcess object is destroyed.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // The exit code alone is not enough, as a query that ran well may still name no program;
    // trimming keeps a bare line end from counting as a name.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

// Joins lines with CR LF, as the program's multi-line texts have them.
template <typename Texts> std::string Lines(const Texts& lines) {
    // An empty string between two others makes an empty line: "a", "", "b" gives a, CR LF, CR LF,
    // b. An empty string at the end leaves the text ending in CR LF.
    std::string text;
    for (const char* line : lines) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

} // namespace

const char* MakerWebAddress() {
    return "https://www.halvorn.example/velquo";
}

const char* SupportAddress() {
    return "velquo-support@halvorn.example";
}

std::string SupportMailTarget() {
    char subject[64];
    // %.4g drops trailing zeros, so 0.97 gives "Support V0.97 " with the closing space, ready for
    // the writer to go on.
    std::snprintf(subject, sizeof subject, "Support V%.4g ", kVersionNumber);
    return std::string("mailto:") + SupportAddress() + "?subject=" + subject;
}

bool OpenLinkTarget(const QString& target) {
    // The opener's answer is passed on as it is, so a test that returns false drives
    // OpenLinkOrExplain into its message.
    if (g_linkOpener) return g_linkOpener(target);
    const QUrl url(target);
    // The desktop's opener starts even when no program takes the link, and the
    // person would see nothing: ask first whether a program is set for it.
    if (url.scheme() != QStringLiteral("file") && !HasSchemeHandler(url.scheme())) return false;
    return QDesktopServices::openUrl(url);
}

void OpenLinkOrExplain(Window* owner, const QString& target) {
    if (OpenLinkTarget(target)) return;
    const QUrl url(target);
    const bool mail = url.scheme() == QStringLiteral("mailto");
    // The path of a mailto link is the bare address without the subject, which a person can copy
    // into a letter; another link is shown whole.
    const std::string address = FromQString(mail ? url.path() : target);
    const std::string text =
        mail ? "Es ist kein E-Mail-Programm eingerichtet.\r\nBitte schreiben Sie an: " + address
             : "Es ist kein Programm zum Öffnen dieser Adresse eingerichtet:\r\n" + address;
    ShowMessageBox(owner, text, AppName(), MB_OK | MB_ICONINFORMATION);
}

void SetLinkOpenerForTesting(std::function<bool(const QString&)> opener) {
    g_linkOpener = std::move(opener);
}

#ifdef VELQUO_LINKS_LIBRAW
// The header declares these constants extern. Without that declaration in view, a const at
// namespace scope would be local to this file and others could not link to it.
const bool kCreditsLibRaw = true;
#else
const bool kCreditsLibRaw = false;
#endif
#ifdef VELQUO_LINKS_CFITSIO
const bool kCreditsCfitsio = true;
#else
const bool kCreditsCfitsio = false;
#endif

std::string LibraryCredits() {
    // Each paragraph but the last is followed by an empty string, which Lines turns into the
    // separating empty line. A vector is used because the paragraphs of optional libraries are
    // appended in between.
    std::vector<const char*> lines = {
        "Benutzeroberfläche: Qt 6 (The Qt Company und die Qt-Gemeinschaft), verwendet unter der "
        "GNU Lesser General Public License Version 3 (LGPL-3.0).",
        "",
        "Datei-Kompression: zlib von Jean-loup Gailly und Mark Adler, zlib-Lizenz.",
        "",
        "PNG-Kodierung: libpng, PNG Reference Library License Version 2 (libpng-2.0).",
        "",
        "JPEG-Kodierung: libjpeg-turbo. Diese Software beruht teilweise auf der Arbeit der "
        "Independent JPEG Group. IJG-Lizenz und BSD-3-Clause-Lizenz, SIMD-Teile zlib-Lizenz.",
        "",
        "TIFF-Dekodierung: LibTIFF, Copyright Sam Leffler und Silicon Graphics, Inc., "
        "libtiff-Lizenz (BSD-artig).",
        "",
    };
    if (kCreditsLibRaw) {
        lines.push_back("RAW-Dekodierung: LibRaw (LibRaw LLC), beruhend auf dcraw von Dave Coffin; "
                        "verwendet unter der GNU Lesser General Public License Version 2.1 "
                        "(LGPL-2.1, alternativ CDDL-1.0).");
        lines.push_back("");
    }
    if (kCreditsCfitsio) {
        lines.push_back("FITS-Kodierung: CFITSIO von HEASARC (NASA Goddard Space Flight Center), "
                        "CFITSIO-Lizenz (frei verwendbar mit Urhebervermerk).");
        lines.push_back("");
    }
    lines.push_back("Tabellenaustausch: die UNO-Laufzeitumgebung von LibreOffice (The Document "
                    "Foundation), Mozilla Public License Version 2.0 (MPL-2.0).");
    lines.push_back("");
    lines.push_back("Die Lizenztexte liegen den Paketen der Bibliotheken bei "
                    "(/usr/share/doc/<Paket>/copyright).");
    return Lines(lines);
}

// ---------------------------------------------------------------------------
// AboutDialog.

VQ_DEFINE_RESPONSE_TABLE(AboutDialog, HDialog, OnMessage<&AboutDialog::EvTimer>(WM_TIMER))

AboutDialog::AboutDialog(Window* parent, const char* siteText, const char* siteTarget,
                         const char* mailTarget)
    : HDialog(parent, HDialogDef{7692, kAboutDialog, nullptr, nullptr}),
      siteText_(siteText ? siteText : ""), siteTarget_(siteTarget ? siteTarget : ""),
      mailTarget_(mailTarget ? mailTarget : "") {}

// Null when the control is missing or is no plain text edit; ScrollStep then counts the page as
// finished.
QPlainTextEdit* AboutDialog::Page(int id) const {
    Window* item = GetDlgItem(id);
    return item ? qobject_cast<QPlainTextEdit*>(item->Widget()) : nullptr;
}

void AboutDialog::MakeLink(int id, const QString& text, const QString& target,
                           const QString& colour) {
    Window* item = GetDlgItem(id);
    auto* label = item ? qobject_cast<QLabel*>(item->Widget()) : nullptr;
    if (!label) return;
    label->setTextFormat(Qt::RichText);
    // Text and target are escaped because the label reads them as HTML; the colour goes in as
    // given and must be a plain colour value. The three-argument arg replaces all places in one
    // pass, so a percent sign with a digit in the target is not taken for a place.
    label->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
                       .arg(target.toHtmlEscaped(), colour, text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // With true the label would open the link itself and not emit linkActivated, and the message
    // for a missing program would never appear.
    label->setOpenExternalLinks(false);
    label->setCursor(Qt::PointingHandCursor);
    // The label is the context object, so the connection ends with it. The lambda holds the
    // dialog's plain pointer, so the dialog must outlive the label.
    QObject::connect(label, &QLabel::linkActivated, label,
                     [this](const QString& link) { OpenLinkOrExplain(this, link); });
}

void AboutDialog::SetupWindow() {
    HDialog::SetupWindow();
    MakeLink(kAboutSiteLink, ToQString(siteText_), ToQString(siteTarget_),
             QStringLiteral("#0000ff"));
    MakeLink(kAboutMailLink, ToQString(SupportAddress()), ToQString(mailTarget_),
             QStringLiteral("#000080"));
    if (Window* name = GetDlgItem(kAboutName); name && name->Widget()) {
        // The font is copied from the control so that family and size stay and only the weight
        // changes.
        QFont bold = name->Widget()->font();
        bold.setBold(true);
        name->Widget()->setFont(bold);
    }
    // The second way out (Escape) has no button a person sees.
    if (Window* hidden = GetDlgItem(IDCANCEL))
        if (hidden->Widget()) hidden->Widget()->hide();
    SetDlgItemText(kAboutCreditsPage, LibraryCredits());
    // ScrollStep expects both scroll bars at 0 when the counter is 0; a page that starts elsewhere
    // is marked done at its first step.
    counter_ = 0;
    done_[0] = done_[1] = false;
    SetTimer(kScrollTimer, kScrollMilliseconds);
}

void AboutDialog::ScrollStep() {
    // A page stops when it reached its end or the person scrolled it: then its
    // position no longer follows the counter. The credits move at half speed.
    const int pages[2] = {kAboutInfoPage, kAboutCreditsPage};
    for (int i = 0; i < 2; ++i) {
        // A finished page stays finished, even if the person scrolls it back to where the counter
        // happens to be.
        if (done_[i]) continue;
        QPlainTextEdit* page = Page(pages[i]);
        if (!page) {
            done_[i] = true;
            continue;
        }
        QScrollBar* bar = page->verticalScrollBar();
        // At counter 4 the credits are expected at 2 and stay there (5 / 2 is 2); at counter 5
        // they move from 2 to 3. The end shows itself one position late: with a maximum of 10 the
        // information page is set to 11, the bar keeps 10, and the next step finds 10 instead of
        // 11. A page too short to scroll ends the same way.
        const int at = i == 0 ? counter_ : counter_ / 2;
        const int next = i == 0 ? counter_ + 1 : (counter_ + 1) / 2;
        if (bar->value() == at)
            bar->setValue(next);
        else
            done_[i] = true;
    }
    // The counter runs on for the page still moving; the timer stops only when both are done.
    ++counter_;
    if (done_[0] && done_[1]) KillTimer(kScrollTimer);
}

LRESULT AboutDialog::EvTimer(WPARAM id, LPARAM) {
    if (id == kScrollTimer) ScrollStep();
    return 0;
}

// Only OK is overridden here, to show the splash after the base class has handled the button. When
// that splash has faded out it posts CM_STARTUP to the main window again, as at program start.
void AboutDialog::CmOk() {
    HDialog::CmOk();
    VelquoApp::ShowSplash(1000);
}

// ---------------------------------------------------------------------------
// VelquoAboutDialog.

VelquoAboutDialog::VelquoAboutDialog(Window* parent)
    : AboutDialog(parent, MakerWebAddress(), MakerWebAddress(), SupportMailTarget().c_str()) {}

std::string VelquoAboutDialog::InformationText() {
    std::string text = Lines(std::initializer_list<const char*>{
        "Version 0.9.7",
        "- Symbolleisten folgen dem aktiven Fenster und behalten ihre Anordnung.",
        "- Benutzer-Schaltflächen und Skripte der Befehlssprache.",
        "- Datensätze aus Tabellen über LibreOffice Calc.",
        "",
        "Version 0.9.6",
        "- Plotfenster mit Rückgängig und Wiederholen.",
        "- Export von Plots als Enhanced Metafile.",
        "",
        "Version 0.9.5",
        "- Bildfenster mit FITS-, TIFF- und RAW-Import.",
        "- Befehlszeile mit Projektdateien.",
        "",
        "Version 0.9.0",
        "- Erste Fassung: Datensätze, Datenansicht, Fits und Optik.",
        "",
        "Die vollständige Liste der Änderungen steht in der Hilfe (Inhalt, Versionsgeschichte).",
        "",
    });
    // The list above ends with an empty string and so with CR LF, which puts this sentence on a
    // line of its own.
    text += "Fehlerberichte und Vorschläge senden Sie bitte an ";
    text += SupportAddress();
    text += ".\r\n\r\nAktuelle Informationen und neue Versionen: ";
    text += MakerWebAddress();
    text += Lines(std::initializer_list<const char*>{
        "",
        "",
        "Velquo ist Eigentum der Halvorn Messtechnik, Beispielweg 1, 00000 Musterstadt.",
        "",
        "Dank an alle, die mit Berichten, Messdaten und Ideen zu diesem Programm beigetragen "
        "haben.",
        "",
        "Haftungsausschluss: Das Programm wird ohne Gewähr bereitgestellt. Für Schäden, die aus "
        "seiner Benutzung entstehen, wird keine Haftung übernommen, soweit das Gesetz es zulässt.",
    });
    return text;
}

// The base class fills only the credits. Without this text the information page could not leave
// position 0 and would be done at its second step.
void VelquoAboutDialog::SetupWindow() {
    AboutDialog::SetupWindow();
    SetDlgItemText(kAboutInfoPage, InformationText());
}
