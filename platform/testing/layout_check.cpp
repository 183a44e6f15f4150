// Layout checks and screenshots of offscreen windows.
#include "platform/testing/layout_check.h"

#include "platform/qt/mnemonic_p.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdlib>

namespace win {
namespace {

std::string Describe(const QWidget& w) {
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(&w))
        text = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(&w))
        text = b->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(&w))
        text = g->title();
    return std::string(w.metaObject()->className()) + " \"" + text.toStdString() + "\" " +
           QString("(%1,%2 %3x%4)")
               .arg(w.x())
               .arg(w.y())
               .arg(w.width())
               .arg(w.height())
               .toStdString();
}

// The room a control's text needs (width, height); an invalid size when the
// control shows no text of its own.
QSize TextNeed(const QWidget& w) {
    const QFontMetrics fm(w.font());
    if (auto* l = qobject_cast<const QLabel*>(&w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull()) return {};
        if (l->wordWrap()) return {0, l->heightForWidth(w.width())};
        return l->sizeHint();
    }
    if (qobject_cast<const QToolButton*>(&w)) return {};
    if (auto* b = qobject_cast<const QAbstractButton*>(&w)) {
        if (b->text().isEmpty()) return {};
        const int text = fm.horizontalAdvance(ShownText(b->text()));
        if (qobject_cast<const QCheckBox*>(&w) || qobject_cast<const QRadioButton*>(&w)) {
            const bool check = qobject_cast<const QCheckBox*>(&w) != nullptr;
            const int indicator = w.style()->pixelMetric(
                check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth);
            const int spacing = w.style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing
                                                             : QStyle::PM_RadioButtonLabelSpacing);
            return {indicator + spacing + text, fm.height()};
        }
        // A push button's text with a little air at each end.
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        return {text + icon + 4, fm.height()};
    }
    if (auto* g = qobject_cast<const QGroupBox*>(&w)) {
        if (g->title().isEmpty()) return {};
        return {fm.horizontalAdvance(ShownText(g->title())), fm.height()};
    }
    return {};
}

bool IsControl(const QWidget& w) {
    return qobject_cast<const QLabel*>(&w) || qobject_cast<const QAbstractButton*>(&w) ||
           qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QComboBox*>(&w) ||
           qobject_cast<const QAbstractScrollArea*>(&w) || qobject_cast<const QScrollBar*>(&w) ||
           qobject_cast<const QGroupBox*>(&w);
}

// Parts of composite widgets are their owner's business, not the window's.
bool IsInsideComposite(const QWidget& w) {
    for (const QWidget* p = w.parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractScrollArea*>(p) ||
            qobject_cast<const QLineEdit*>(p))
            return true;
    return false;
}

// A label without text or picture only decorates (the size grip's corner
// statics, frames): it covers nothing a person reads or clicks.
bool IsDecoration(const QWidget& w) {
    const auto* label = qobject_cast<const QLabel*>(&w);
    return label && label->text().isEmpty() && label->pixmap().isNull();
}

void Check(const QWidget& parent, std::vector<std::string>& problems) {
    std::vector<const QWidget*> kids;
    for (QObject* o : parent.children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisible() || w->width() <= 2 || w->height() <= 2) continue;
        if (IsControl(*w) && !IsInsideComposite(*w)) {
            kids.push_back(w);
            const QSize need = TextNeed(*w);
            if (need.isValid() && (need.width() > w->width() || need.height() > w->height()))
                problems.push_back("text cut off: " + Describe(*w) + " needs " +
                                   std::to_string(need.width()) + "x" +
                                   std::to_string(need.height()));
            if (!parent.rect().contains(w->geometry()))
                problems.push_back("outside its parent: " + Describe(*w));
        }
        Check(*w, problems);
    }
    for (std::size_t i = 0; i < kids.size(); ++i)
        for (std::size_t j = i + 1; j < kids.size(); ++j) {
            const QWidget* a = kids[i];
            const QWidget* b = kids[j];
            if (qobject_cast<const QGroupBox*>(a) || qobject_cast<const QGroupBox*>(b)) continue;
            if (IsDecoration(*a) || IsDecoration(*b)) continue;
            if (a->geometry().intersects(b->geometry()))
                problems.push_back("overlap: " + Describe(*a) + " and " + Describe(*b));
        }
}

} // namespace

QString ShownText(const QString& text) {
    return WithoutMnemonics(text);
}

std::vector<std::string> LayoutProblems(const QWidget& window) {
    std::vector<std::string> problems;
    Check(window, problems);
    return problems;
}

bool IsCentredOver(const QWidget& window, const QWidget& owner, int tolerance) {
    const QPoint a = window.frameGeometry().center(), b = owner.frameGeometry().center();
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

bool FollowsAPullAtItsFrame(QWidget& window) {
    const QSize before = window.size();
    window.resize(before + QSize(60, 40));
    const bool followed = window.size() != before;
    window.resize(before);
    return followed;
}

std::string ScreenshotFolder() {
    if (const char* kept = std::getenv("VELQUO_TEST_SCREENSHOTS"); kept && *kept) {
        QDir().mkpath(QString::fromLocal8Bit(kept));
        return kept;
    }
    static QTemporaryDir dir;
    return dir.path().toStdString();
}

std::string SaveScreenshot(QWidget& window, const std::string& folder, const std::string& name) {
    const QString path =
        QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(name) + ".png");
    if (!window.grab().save(path, "PNG")) return {};
    return path.toStdString();
}

} // namespace win
