// Program text (Windows-1252) to QString and back: the one place where narrow
// program text meets Qt. Never build a QString from program text any other way.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace win {

QString ToQString(std::string_view programText);
QString ToQString(const char* programText); // null gives the empty string

// Characters outside Windows-1252 become `fallback`.
std::string FromQString(const QString& text, char fallback = '?');

} // namespace win
