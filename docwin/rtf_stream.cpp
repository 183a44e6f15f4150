// The RTF subset of the editor windows.
#include "docwin/rtf_stream.h"

#include "platform/qt/qtext.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace rtf {

namespace {

// --- Writing -------------------------------------------------------------------------

// A table that numbers each distinct entry once, in the order of first use.
template <class T> int IndexIn(std::vector<T>& table, const T& value) {
    // A linear search is enough for the few fonts and colours of a text. Entries are only
    // appended, so a number already written into the body stays valid.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == value) return int(i);
    table.push_back(value);
    return int(table.size() - 1);
}

void AppendEscaped(std::string& out, const QString& text) {
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // These three characters are RTF syntax and need a backslash to stand as text.
        if (u == '\\' || u == '{' || u == '}') {
            out.push_back('\\');
            out.push_back(char(u));
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == 0x2028 || u == '\n') {
            // A line separator stays inside its paragraph; \par would split the block in two when
            // read back.
            out += "\\line ";
        } else if (u < 0x80) {
            out.push_back(char(u));
        } else {
            const std::string narrow = win::FromQString(QString(ch), '\0');
            char buffer[16];
            if (!narrow.empty() && narrow[0] != '\0') {
                std::snprintf(buffer, sizeof buffer, "\\'%02x", unsigned(uint8_t(narrow[0])));
            } else {
                // Outside the code page: the Unicode form with "?" for older readers.
                std::snprintf(buffer, sizeof buffer, "\\u%d?", int(int16_t(u)));
            }
            out += buffer;
        }
    }
}

// The control words of a character format whose fonts and colours are numbered
// in the tables (colour 0 stands for "automatic").
std::string CharacterWords(const QTextCharFormat& format, std::vector<QString>& fonts,
                           std::vector<QRgb>& colors) {
    std::string words;
    char buffer[48];
    const QString family = format.font().family();
    if (!family.isEmpty()) {
        std::snprintf(buffer, sizeof buffer, "\\f%d", IndexIn(fonts, family));
        words += buffer;
    }
    const double points = format.fontPointSize();
    if (points > 0) {
        // \fs counts half points, rounded to the nearest: 10.5 points give \fs21, and 10.2 points
        // give \fs20.
        std::snprintf(buffer, sizeof buffer, "\\fs%d", int(points * 2 + 0.5));
        words += buffer;
    }
    // RTF knows only bold or not, so weights between normal and bold are written as normal.
    if (format.fontWeight() >= QFont::Bold) words += "\\b";
    if (format.fontItalic()) words += "\\i";
    if (format.fontUnderline()) words += "\\ul";
    if (format.fontStrikeOut()) words += "\\strike";
    if (format.hasProperty(QTextFormat::ForegroundBrush)) {
        // The number is one above the table index because the colour table starts with an empty
        // entry for "automatic": the first colour used is \cf1.
        std::snprintf(buffer, sizeof buffer, "\\cf%d",
                      1 + IndexIn(colors, format.foreground().color().rgb()));
        words += buffer;
    }
    if (format.hasProperty(QTextFormat::BackgroundBrush)) {
        std::snprintf(buffer, sizeof buffer, "\\highlight%d",
                      1 + IndexIn(colors, format.background().color().rgb()));
        words += buffer;
    }
    return words;
}

// --- Reading -------------------------------------------------------------------------

struct Run {
    QString text;
    QTextCharFormat format;
};

struct Paragraph {
    Qt::Alignment alignment = Qt::AlignLeft;
    bool bullet = false;
    std::vector<Run> runs;
};

enum class Destination { Text, Skip, FontTable, ColorTable, Numbering };

struct GroupState {
    // What a brace group inherits and gives back: opening a group copies the state, closing it
    // drops the copy, so formats and destinations end with their group.
    Destination destination = Destination::Text;
    QTextCharFormat format;
    int unicodeSkip = 1;
};

class Reader {
public:
    // Keeps only a view, so the bytes must outlive the reader.
    explicit Reader(std::string_view bytes) : in_(bytes) {}

    bool Parse();
    std::vector<Paragraph>& Paragraphs() { return paragraphs_; }

private:
    void ControlWord(const std::string& word, bool hasParameter, int parameter);
    void Text(const QString& text);
    void Character(char c);
    GroupState& Top() { return stack_.back(); }

    std::string_view in_;
    size_t pos_ = 0;
    std::vector<GroupState> stack_;
    // Starts with one empty paragraph, so back() is valid before the first \par and even an empty
    // stream yields a paragraph.
    std::vector<Paragraph> paragraphs_{1};
    std::vector<QString> fonts_;
    int fontSlot_ = 0;
    QString fontName_;
    std::vector<QColor> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    // Characters still to pass over after a \u word.
    int skipChars_ = 0;
    // Set by \* and used up by the next control word, which is then an optional destination.
    bool starred_ = false;
};

bool Reader::Parse() {
    // Ensures that the first character opens a group, on which the rest of the loop relies.
    if (!LooksLikeRtf(in_)) return false;
    bool closed = false;
    while (pos_ < in_.size() && !closed) {
        const char c = in_[pos_++];
        if (c == '{') {
            stack_.push_back(stack_.empty() ? GroupState{} : Top());
            if (Top().destination == Destination::FontTable) fontName_.clear();
            continue;
        }
        if (c == '}') {
            if (stack_.empty()) return false;
            const Destination left = Top().destination;
            stack_.pop_back();
            if (stack_.empty())
                closed = true;
            else if (left == Destination::FontTable && Top().destination == Destination::FontTable)
                fontName_.clear();
            starred_ = false;
            continue;
        }
        if (stack_.empty()) return false;
        if (c == '\\') {
            if (pos_ >= in_.size()) return false;
            const char next = in_[pos_];
            // The cast matters: the character functions are undefined for negative values, which
            // bytes above 0x7F can have as char.
            if (std::isalpha(uint8_t(next))) {
                std::string word;
                while (pos_ < in_.size() && std::isalpha(uint8_t(in_[pos_])))
                    word.push_back(in_[pos_++]);
                bool negative = false, hasParameter = false;
                long parameter = 0;
                if (pos_ < in_.size() && in_[pos_] == '-') {
                    negative = true;
                    ++pos_;
                }
                while (pos_ < in_.size() && std::isdigit(uint8_t(in_[pos_]))) {
                    hasParameter = true;
                    // Further digits are passed over once the value reaches a million, so it stays
                    // below ten million and fits an int however long the number is.
                    if (parameter < 1000000) parameter = parameter * 10 + (in_[pos_] - '0');
                    ++pos_;
                }
                // One space ends the word and is not text; a second one is. The writer relies on
                // this when it puts a space before text that may itself begin with one.
                if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
                ControlWord(word, hasParameter, int(negative ? -parameter : parameter));
                continue;
            }
            ++pos_;
            if (next == '\'') {
                if (pos_ + 2 > in_.size()) return false;
                const std::string hex(in_.substr(pos_, 2));
                pos_ += 2;
                char* end = nullptr;
                const long value = std::strtol(hex.c_str(), &end, 16);
                // Both characters must be used up: in \'4g the conversion stops after the 4, and
                // the whole stream is refused.
                if (end != hex.c_str() + 2) return false;
                Character(char(uint8_t(value)));
            } else if (next == '*') {
                starred_ = true;
            } else if (next == '~') {
                Text(QString(QChar(0xA0)));
            } else if (next == '\\' || next == '{' || next == '}') {
                Character(next);
            } else if (next == '\r' || next == '\n') {
                ControlWord("par", false, 0);
            }
            continue;
        }
        if (c == '\r' || c == '\n') continue;
        Character(c);
    }
    // Whatever follows the closing brace is not part of the stream.
    return closed;
}

void Reader::Character(char c) {
    if (skipChars_ > 0) {
        --skipChars_;
        return;
    }
    GroupState& g = Top();
    if (g.destination == Destination::FontTable) {
        if (c == ';') {
            // The limit keeps a large \f number from blowing up the table. Gaps left by resizing
            // are empty names, which \f in the text passes over.
            if (fontSlot_ >= 0 && fontSlot_ < 4096) {
                if (size_t(fontSlot_) >= fonts_.size()) fonts_.resize(size_t(fontSlot_) + 1);
                fonts_[size_t(fontSlot_)] = fontName_.trimmed();
            }
            fontName_.clear();
        } else {
            fontName_ += win::ToQString(std::string_view(&c, 1));
        }
        return;
    }
    if (g.destination == Destination::ColorTable) {
        if (c == ';') {
            // Each ";" ends an entry, even an empty one. ";\red255\green0\blue0;" therefore gives
            // black in slot 0 and red in slot 1, matching the writer's numbering.
            colors_.push_back(QColor(red_, green_, blue_));
            red_ = green_ = blue_ = 0;
        }
        return;
    }
    if (g.destination != Destination::Text) return;
    Text(win::ToQString(std::string_view(&c, 1)));
}

void Reader::Text(const QString& text) {
    if (Top().destination != Destination::Text) return;
    std::vector<Run>& runs = paragraphs_.back().runs;
    // Characters arrive one at a time; joining those of equal format keeps a run from being made
    // for each of them.
    if (!runs.empty() && runs.back().format == Top().format)
        runs.back().text += text;
    else
        runs.push_back(Run{text, Top().format});
}

void Reader::ControlWord(const std::string& word, bool hasParameter, int parameter) {
    GroupState& g = Top();
    const bool starred = starred_;
    starred_ = false;
    // A switch without a number or with a nonzero one turns on, with 0 off: \b and \b1 set bold,
    // \b0 ends it.
    const bool on = !hasParameter || parameter != 0;
    // Destinations.
    if (word == "fonttbl") {
        g.destination = Destination::FontTable;
        return;
    }
    if (word == "colortbl") {
        g.destination = Destination::ColorTable;
        colors_.clear();
        return;
    }
    // The numbering group accepts no text, so the bullet sign in its \pntxtb stays out of the
    // paragraph.
    if (word == "pn" && starred) {
        g.destination = Destination::Numbering;
        return;
    }
    if (word == "pnlvlblt") {
        // Marks the current paragraph, so the group must come after \pard, which clears the mark.
        // The writer keeps this order.
        paragraphs_.back().bullet = true;
        return;
    }
    // An optional destination not handled above is skipped with its whole group. \pntext holds a
    // typed bullet for readers without lists, which would appear beside the list's own mark.
    if (starred || word == "stylesheet" || word == "info" || word == "pict" || word == "header" ||
        word == "footer" || word == "pntext" || word == "listtable" ||
        word == "listoverridetable" || word == "generator") {
        g.destination = Destination::Skip;
        return;
    }
    if (g.destination == Destination::FontTable) {
        if (word == "f") fontSlot_ = parameter;
        return;
    }
    if (g.destination == Destination::ColorTable) {
        if (word == "red") red_ = std::clamp(parameter, 0, 255);
        if (word == "green") green_ = std::clamp(parameter, 0, 255);
        if (word == "blue") blue_ = std::clamp(parameter, 0, 255);
        return;
    }
    // In skipped and numbering groups, formatting words have no effect either.
    if (g.destination != Destination::Text) return;
    QTextCharFormat& f = g.format;
    if (word == "par") {
        // Paragraph settings carry over to the next paragraph until \pard resets them.
        Paragraph next;
        next.alignment = paragraphs_.back().alignment;
        next.bullet = paragraphs_.back().bullet;
        paragraphs_.push_back(next);
    } else if (word == "line") {
        Text(QString(QChar(0x2028)));
    } else if (word == "tab") {
        Text(QStringLiteral("\t"));
    } else if (word == "pard") {
        paragraphs_.back().alignment = Qt::AlignLeft;
        paragraphs_.back().bullet = false;
    } else if (word == "ql") {
        paragraphs_.back().alignment = Qt::AlignLeft;
    } else if (word == "qc") {
        paragraphs_.back().alignment = Qt::AlignHCenter;
    } else if (word == "qr") {
        paragraphs_.back().alignment = Qt::AlignRight;
    } else if (word == "qj") {
        paragraphs_.back().alignment = Qt::AlignJustify;
    } else if (word == "plain") {
        f = QTextCharFormat();
    } else if (word == "f") {
        // An unknown or unnamed font leaves the family as it was. The font table must have been
        // read before the text.
        if (parameter >= 0 && size_t(parameter) < fonts_.size() &&
            !fonts_[size_t(parameter)].isEmpty())
            f.setFontFamilies({fonts_[size_t(parameter)]});
    } else if (word == "fs") {
        // Half points again: 21 gives 10.5 points. Sizes of zero or less and absurdly large ones
        // are ignored.
        if (parameter > 0 && parameter < 4000) f.setFontPointSize(parameter / 2.0);
    } else if (word == "b") {
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    } else if (word == "i") {
        f.setFontItalic(on);
    } else if (word == "ul") {
        f.setFontUnderline(on);
    } else if (word == "ulnone") {
        f.setFontUnderline(false);
    } else if (word == "strike") {
        f.setFontStrikeOut(on);
    } else if (word == "cf") {
        // Slot 0 and numbers beyond the table return to the automatic colour.
        if (parameter > 0 && size_t(parameter) < colors_.size())
            f.setForeground(colors_[size_t(parameter)]);
        else
            f.clearForeground();
    } else if (word == "highlight" || word == "cb") {
        if (parameter > 0 && size_t(parameter) < colors_.size())
            f.setBackground(colors_[size_t(parameter)]);
        else
            f.clearBackground();
    } else if (word == "uc") {
        g.unicodeSkip = std::clamp(parameter, 0, 8);
    } else if (word == "u") {
        // Turns the signed form back into the code unit: -223 becomes 65313. Writers that give the
        // unsigned number get the same result.
        Text(QString(QChar(char16_t(uint16_t(int16_t(parameter))))));
        skipChars_ = g.unicodeSkip;
    } else if (word == "emdash") {
        Text(QString(QChar(0x2014)));
    } else if (word == "endash") {
        Text(QString(QChar(0x2013)));
    } else if (word == "bullet") {
        Text(QString(QChar(0x2022)));
    }
}

} // namespace

std::string Write(const QTextDocument& document) {
    std::vector<QString> fonts;
    std::vector<QRgb> colors;
    std::string body;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Separates blocks instead of ending them, so that reading back gives no extra empty
        // paragraph.
        if (block != document.begin()) body += "\\par\n";
        body += "\\pard";
        const Qt::Alignment alignment = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignHCenter)
            body += "\\qc";
        else if (alignment & Qt::AlignRight)
            body += "\\qr";
        else if (alignment & Qt::AlignJustify)
            body += "\\qj";
        if (block.textList()) {
            // The first group is the bullet for older readers, the second the one this reader
            // recognizes; the indents hang the text beside it.
            body += "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnindent250{\\pntxtb\\'b7}}"
                    "\\fi-250\\li250";
        }
        body += ' ';
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            // Each fragment stands in its own group and starts from \plain, so no format leaks
            // into the next.
            body += "{\\plain";
            body += CharacterWords(fragment.charFormat(), fonts, colors);
            body += ' ';
            AppendEscaped(body, fragment.text());
            body += '}';
        }
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    char buffer[64];
    for (size_t i = 0; i < fonts.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "{\\f%d\\fnil ", int(i));
        out += buffer;
        AppendEscaped(out, fonts[i]);
        out += ";}";
    }
    out += "}\n{\\colortbl ;";
    for (const QRgb c : colors) {
        std::snprintf(buffer, sizeof buffer, "\\red%d\\green%d\\blue%d;", qRed(c), qGreen(c),
                      qBlue(c));
        out += buffer;
    }
    out += "}\n";
    out += body;
    out += "}\n";
    return out;
}

bool LooksLikeRtf(std::string_view bytes) {
    // Input shorter than five bytes, or none, simply compares unequal.
    return bytes.substr(0, 5) == "{\\rtf";
}

bool Insert(QTextCursor& cursor, std::string_view bytes) {
    Reader reader(bytes);
    // The stream is read completely before the document is touched, so a refused one leaves it
    // unchanged.
    if (!reader.Parse()) return false;
    std::vector<Paragraph>& paragraphs = reader.Paragraphs();
    // Makes the whole insertion a single undo step.
    cursor.beginEditBlock();
    QTextList* list = nullptr;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& p = paragraphs[i];
        // The first paragraph goes into the block at the cursor and sets its alignment; only later
        // ones open new blocks.
        if (i > 0) cursor.insertBlock();
        QTextBlockFormat blockFormat = cursor.blockFormat();
        blockFormat.setAlignment(p.alignment);
        cursor.setBlockFormat(blockFormat);
        if (p.bullet) {
            // Neighbouring bullets share a list. Two bullets, a plain paragraph and another bullet
            // make two lists.
            if (list) {
                list->add(cursor.block());
            } else {
                QTextListFormat listFormat;
                listFormat.setStyle(QTextListFormat::ListDisc);
                list = cursor.createList(listFormat);
            }
        } else {
            // A new block inherits the list of the one before it and has to leave it.
            if (QTextList* present = cursor.block().textList()) present->remove(cursor.block());
            // Read again after the removal, since the earlier copy may still tie the block to the
            // list. Leaving a list adds its indent to the block, which is set back to 0.
            QTextBlockFormat plain = cursor.blockFormat();
            plain.setIndent(0);
            cursor.setBlockFormat(plain);
            list = nullptr;
        }
        for (const Run& run : p.runs)
            cursor.insertText(run.text, run.format);
    }
    cursor.endEditBlock();
    return true;
}

} // namespace rtf
