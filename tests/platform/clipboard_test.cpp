// Tests of the clipboard layer: registered names as MIME types, every format of one
// copy in one set of MIME data, program text converted from Windows-1252, and the
// exclusive open.
#include "platform/qt/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using win::Clipboard;
// Puts text, raw bytes and an image on the clipboard through the layer and reads them back both
// through it and through Qt's own clipboard. A copy runs in a fixed order: open, empty, set the
// formats, close; after the close Qt's side is checked. Reading data needs an open clipboard too,
// while asking whether a format is available works without one.
constexpr win::HWND kOwner = win::HWND::Null;

TEST(ClipboardTest, RegisteredNamesBecomeMimeTypes) {
    const win::UINT a = Clipboard::RegisterFormat("Velquo-Test A");
    // Registered numbers start at 0xC000, which keeps them apart from the predefined formats.
    EXPECT_GE(a, 0xC000u);
    // Names are compared without regard to case, so the second spelling gets the first one's
    // number. The MIME type below keeps the spelling registered first, with the space written as
    // %20.
    EXPECT_EQ(Clipboard::RegisterFormat("VELQUO-TEST a"), a);
    EXPECT_NE(Clipboard::RegisterFormat("Velquo-Test B"), a);
    EXPECT_EQ(Clipboard::RegisterFormat(""), 0u);
    EXPECT_EQ(win::SystemClipboard::MimeType(a),
              QStringLiteral("application/x-velquo-Velquo-Test%20A"));
    EXPECT_EQ(win::SystemClipboard::MimeType(win::CF_TEXT), QStringLiteral("text/plain"));
    EXPECT_TRUE(win::SystemClipboard::MimeType(0x1234).isEmpty());
}

TEST(ClipboardTest, TheFormatsOfOneCopyTravelTogether) {
    const win::UINT a = Clipboard::RegisterFormat("Velquo-Test A");
    const win::UINT b = Clipboard::RegisterFormat("Velquo-Test B");
    // The leading zero byte shows that the length given decides what is stored, not a string end.
    const char bytes[3] = {0, 1, 2};
    ASSERT_TRUE(Clipboard::Open(kOwner));
    EXPECT_FALSE(Clipboard::Open(kOwner)); // exclusive
    ASSERT_TRUE(Clipboard::Empty());
    ASSERT_TRUE(Clipboard::SetData(a, bytes, sizeof bytes));
    ASSERT_TRUE(Clipboard::SetData(b, "xy", 2));
    // "Größe €" in Windows-1252.
    ASSERT_TRUE(Clipboard::SetData(win::CF_TEXT,
                                   "Gr\xF6\xDF"
                                   "e \x80",
                                   8));
    ASSERT_TRUE(Clipboard::Close());
    EXPECT_FALSE(Clipboard::Close());

    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat(win::SystemClipboard::MimeType(a)));
    EXPECT_TRUE(mime->hasFormat(win::SystemClipboard::MimeType(b)));
    // The eight bytes stored are seven characters and a closing zero. F6, DF and 80 become ö, ß
    // and €, and the zero does not appear in the text.
    EXPECT_EQ(mime->text(), QString::fromStdU16String(u"Größe €"));
    EXPECT_EQ(mime->data(win::SystemClipboard::MimeType(a)), QByteArray(bytes, 3));

    std::vector<char> data;
    EXPECT_FALSE(Clipboard::GetData(a, data)); // only while open
    ASSERT_TRUE(Clipboard::Open(kOwner));
    ASSERT_TRUE(Clipboard::GetData(win::CF_TEXT, data));
    // Reading the buffer as a C string relies on the closing zero coming back with the text.
    EXPECT_EQ(std::string(data.data()), std::string("Gr\xF6\xDF"
                                                    "e \x80"));
    ASSERT_TRUE(Clipboard::GetData(a, data));
    EXPECT_EQ(data, std::vector<char>(bytes, bytes + 3));
    // The first format is registered but was never put on the clipboard, so the search passes over
    // it and finds b. With that one alone the answer is -1, which differs from the 0 for an empty
    // clipboard.
    const win::UINT order[3] = {Clipboard::RegisterFormat("Velquo-Test C"), b, a};
    EXPECT_EQ(Clipboard::GetPriorityFormat(order, 3), b);
    EXPECT_EQ(Clipboard::GetPriorityFormat(order, 1), -1);
    // Adding without emptying keeps the others.
    ASSERT_TRUE(Clipboard::SetData(win::CF_TEXT, "neu", 4));
    ASSERT_TRUE(Clipboard::Close());
    EXPECT_TRUE(
        QGuiApplication::clipboard()->mimeData()->hasFormat(win::SystemClipboard::MimeType(a)));
    // Asked after Close, so availability does not depend on holding the clipboard open.
    EXPECT_TRUE(Clipboard::IsFormatAvailable(b));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("neu"));

    ASSERT_TRUE(Clipboard::Open(kOwner));
    ASSERT_TRUE(Clipboard::Empty());
    ASSERT_TRUE(Clipboard::Close());
    EXPECT_FALSE(Clipboard::IsFormatAvailable(a));
    EXPECT_EQ(Clipboard::GetPriorityFormat(order, 3), 0); // empty
}

TEST(ClipboardTest, ImagesGoOnAsImages) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(Clipboard::Open(kOwner));
    ASSERT_TRUE(Clipboard::Empty());
    ASSERT_TRUE(win::SystemClipboard::SetImage(image));
    ASSERT_TRUE(Clipboard::Close());
    // An image set through Qt's type is offered to callers as the CF_DIB format.
    EXPECT_TRUE(Clipboard::IsFormatAvailable(win::CF_DIB));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(4, 3));
}

} // namespace
