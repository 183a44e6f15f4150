// Rich text in and out of a text document: the RTF subset the editor windows
// write (fonts, sizes, bold, italic, underline, strike-out, text and highlight
// colours, alignment, bullets) and read back, with Windows-1252 as the text's
// code page. Control words outside the subset are skipped, so RTF from other
// programs reads as its text with the formatting understood here.
#pragma once

#include <string>
#include <string_view>

class QTextCursor;
class QTextDocument;

namespace rtf {

// The bullet indent of bulleted paragraphs, in twips.
inline constexpr int kBulletOffset = 250;

// The whole document as RTF.
std::string Write(const QTextDocument& document);
// True when the bytes start as an RTF stream ("{\rtf").
bool LooksLikeRtf(std::string_view bytes);
// Inserts the RTF at the cursor (the formatting of the stream, not of the cursor);
// false, with nothing inserted, when the bytes are not RTF or its groups do not
// balance.
bool Insert(QTextCursor& cursor, std::string_view bytes);

} // namespace rtf
