// The desktop's clipboard behind win::Clipboard: the formats set between Open and
// Close are collected in one set of MIME data and handed to Qt at Close, so other
// processes of the program on the same desktop see the private formats.
#pragma once

#include "platform/base/clipboard.h"

#include <cstdint>
#include <functional>
#include <memory>

class QByteArray;
class QImage;
class QMimeData;
class QString;

namespace win {

// A registered format name becomes the MIME type kPrivateMimePrefix + name
// (characters outside letters, digits and "-._+" written as %XX), so the formats
// of one copy travel together in one set of MIME data.
inline constexpr const char* kPrivateMimePrefix = "application/x-velquo-";

// What a paste says when the program that holds the clipboard does not answer.
inline constexpr const char* kClipboardOwnerSilentText =
    "Das Programm, das die Zwischenablage hält, antwortet nicht.\nDas Einfügen wurde "
    "abgebrochen.";

class SystemClipboard {
public:
    // Makes the desktop's clipboard the one win::Clipboard uses; the program and
    // the tests with windows call it once a QGuiApplication exists.
    static void Install();
    // The MIME type of a format: "text/plain" for CF_TEXT, "image/png" for CF_DIB,
    // the private type of a registered format, empty for anything else.
    static QString MimeType(UINT format);
    // The program that holds the desktop's clipboard did not answer when it
    // was last asked (its formats and data seemed to be none): a paste says so
    // in place of "no suitable format".
    static bool OwnerSilent();
    // The desktop's text: the clipboard's, or with `selection` the mouse
    // selection's (empty where the desktop has none). False, the text empty,
    // when the program that holds it did not answer within a few seconds;
    // the windows are painted meanwhile.
    static bool ReadText(bool selection, QString& text);
    // Puts an image in the pending change set; only while open and installed.
    static bool SetImage(const QImage& image);
    // Puts data of a MIME type the program has no format number for (a vector
    // graphic as "image/svg+xml" for programs that take no metafile) in the
    // pending change set; only while open and installed.
    static bool SetMimeData(const QString& type, const QByteArray& data);
};

// What the desktop's clipboard held at one moment, for a paste pressed then and
// carried out later (a key held while the program worked).
class ClipboardMoment {
public:
    // The clipboard now, asked as a paste asks it; its owner not answering
    // leaves the moment unknown, and the later paste takes what is there then.
    static std::shared_ptr<const ClipboardMoment> Now();
    ~ClipboardMoment();
    ClipboardMoment(const ClipboardMoment&) = delete;
    ClipboardMoment& operator=(const ClipboardMoment&) = delete;
    // Runs `paste` with the clipboard as it was at that moment. When it has
    // changed since, the moment's content stands on it for the paste and what
    // it holds now comes back afterwards.
    void PasteWith(const std::function<void()>& paste) const;

private:
    ClipboardMoment() = default;
    std::unique_ptr<QMimeData> data_;
    uint64_t changes_ = 0;
};

} // namespace win
