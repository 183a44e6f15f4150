// A stand-in for a desktop file manager in the X-session tests: a window that
// lists the files named on its command line and drags a pressed entry away as
// file managers do, as a text/uri-list of file URLs, through the X server's
// drag-and-drop protocol to whatever program's window it is released over.
// Its window name tells the test how the drag goes: "Dateiliste" at rest,
// "Dateiliste: Ziel nimmt an" while the window under the pointer takes the
// files, "Dateiliste: abgelegt" or "Dateiliste: abgebrochen" once it ended.
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

const QString kName = QStringLiteral("Dateiliste");

class FileList : public QListWidget {
protected:
    void mousePressEvent(QMouseEvent* event) override {
        QListWidget::mousePressEvent(event);
        pressed_ = event->position().toPoint();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        const QPoint moved = event->position().toPoint() - pressed_;
        if (moved.manhattanLength() < QApplication::startDragDistance()) return;
        const QListWidgetItem* item = itemAt(pressed_);
        if (!item) return;
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(item->data(Qt::UserRole).toString())});
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        connect(drag, &QDrag::actionChanged, this, [this](Qt::DropAction action) {
            setWindowTitle(action == Qt::IgnoreAction ? kName
                                                      : kName + QStringLiteral(": Ziel nimmt an"));
        });
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        setWindowTitle(kName + (done == Qt::IgnoreAction ? QStringLiteral(": abgebrochen")
                                                         : QStringLiteral(": abgelegt")));
    }

private:
    QPoint pressed_;
};

} // namespace

// file_drag_source X Y FILE...: the list's window at X, Y of the screen.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4) return 2;
    FileList list;
    list.setWindowTitle(kName);
    for (const QString& path : args.mid(3)) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName(), &list);
        item->setData(Qt::UserRole, QFileInfo(path).absoluteFilePath());
    }
    list.setGeometry(args[1].toInt(), args[2].toInt(), 300, 200);
    list.show();
    return QApplication::exec();
}
