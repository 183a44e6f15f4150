// The desktop's trash over QFile::moveToTrash, with the trash folders under the
// data home made first.
#include "platform/qt/desktop_trash.h"

#include "platform/files/native_path.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace win {

namespace {

// A folder of the trash, made for the user alone when it is missing.
bool MakeOwnFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

bool MoveToTrash(std::string_view programPath) {
    // Qt takes the trash under the data home only when it can make its folder
    // there; where the data home itself is missing it would make the trash's
    // folders in the working folder instead.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) return false;
    const QString trash = dataHome + QStringLiteral("/Trash");
    if (!QDir().mkpath(dataHome) || !MakeOwnFolder(trash) ||
        !MakeOwnFolder(trash + QStringLiteral("/files")) ||
        !MakeOwnFolder(trash + QStringLiteral("/info")))
        return false;
    const std::string native = PathToNative(programPath);
    return QFile::moveToTrash(
        QFile::decodeName(QByteArray(native.data(), qsizetype(native.size()))));
}

} // namespace win
