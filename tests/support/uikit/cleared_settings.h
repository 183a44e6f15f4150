// Emptying a section of the user's settings, so that the defaults one test
// writes reach no other test's windows.
#pragma once

#include "uikit/settings/profile_key.h"

#include <QSettings>
#include <QString>

// Removes every value of the user's settings section `name` under the program's key.
inline void ClearSettingsSection(const char* name) {
    ProfileKey key(kProfileRoot, name, true);
    if (!key.IsOpen()) return;
    // Every QSettings of the process on that file sees the change at once.
    QSettings file(QString::fromStdString(key.FileName()), QSettings::IniFormat);
    file.remove(QString::fromUtf8(name));
    file.sync();
}
