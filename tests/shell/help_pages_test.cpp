// The help pages that ship: every topic the program can ask for opens a page of
// its own, not the contents.
#include "cmdlang/cmd_symbol_rows.h"
#include "shell/app/velquo_app.h"
#include "support/uikit/missing_help_page.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "velquo_source_paths.h"

namespace {

// The sources of the program (not its tests) as text, by file.
std::map<QString, QString> ProgramSources() {
    std::map<QString, QString> sources;
    const QString root = QStringLiteral(VELQUO_SOURCE_DIR);
    QDirIterator it(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (relative.startsWith("build") || relative.startsWith("tests") ||
            relative.startsWith("bench") || relative.startsWith("."))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) sources[relative] = QString::fromUtf8(file.readAll());
    }
    return sources;
}

// The help context ids that the program's sources hand to the help: a
// dialog's help id, the topic of a help call or of a message box with help, a
// help constant passed on to a call, and the help ids of control tables. A
// name stands for the number the same source, its header, or else any source
// gives it.
std::map<long, QString> AskedContextIds() {
    const auto sources = ProgramSources();
    std::map<QString, std::map<QString, long>> named; // by file
    std::map<QString, long> anywhere;
    static const QRegularExpression constant(R"(\b(k\w+)\s*=\s*(\d+)\b)");
    for (const auto& [file, text] : sources)
        for (auto m = constant.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            named[file].emplace(match.captured(1), match.captured(2).toLong());
            anywhere.emplace(match.captured(1), match.captured(2).toLong());
        }
    static const QRegularExpression uses[] = {
        // A dialog's description: help id, template, hint, control table.
        QRegularExpression(
            R"(\{\s*(\w+)\s*,\s*(?:\d+|k\w*(?:Template|Dialog|Dlg)\w*|\w*[Tt]emplate\w*)\s*,\s*)"
            R"((?:nullptr|"[^"]*"|\w+)\s*,\s*(?:nullptr|k\w*Help\w*)\s*\})"),
        QRegularExpression(R"(HDialogDef\{\s*\w+\s*\?\s*\w+\s*:\s*(\w+))"),
        QRegularExpression(R"(ShowHelpOnId\([^,()]+,\s*(\w+)\s*\))"),
        QRegularExpression(R"(ShowHelpTopic\([^,()]+,\s*1,\s*(\w+)\s*\))"),
        QRegularExpression(R"(HelpMessageBox\([^,()]+,\s*(\w+)\s*,)"),
        QRegularExpression(R"([,?:=]\s*(k\w*Help\w*)\s*[,);])"),
    };
    static const QRegularExpression table(R"(k\w*Help\w*\[\]\s*=\s*\{([^}]*)\})");
    std::map<long, QString> ids;
    auto add = [&](const QString& word, const QString& file) {
        // The keyword help's command, not a topic.
        if (word == "kHelpKeyword") return;
        bool number = false;
        long id = word.toLong(&number);
        if (!number) {
            QString header = file;
            header.replace(QRegularExpression(R"(\.cpp$)"), ".h");
            const std::map<QString, long>* places[] = {&named[file], &named[header], &anywhere};
            bool found = false;
            for (const auto* place : places)
                if (auto it = place->find(word); !found && it != place->end()) {
                    id = it->second;
                    found = true;
                }
            if (!found) return;
        }
        if (id != 0) ids.emplace(id, file);
    };
    for (const auto& [file, text] : sources) {
        for (const auto& use : uses)
            for (auto m = use.globalMatch(text); m.hasNext();)
                add(m.next().captured(1), file);
        for (auto m = table.globalMatch(text); m.hasNext();) {
            const QStringList pairs = m.next().captured(1).split(QLatin1Char(','));
            for (qsizetype i = 1; i < pairs.size(); i += 2)
                add(pairs[i].trimmed(), file);
        }
    }
    return ids;
}

} // namespace

TEST(HelpPages, EveryWordOfTheCommandLanguageHasItsPage) {
    int32_t count = 0;
    const CmdSymbolRow* rows = CmdSymbolRows(&count);
    int words = 0;
    for (int32_t i = 0; i < count; ++i) {
        const CmdSymbolRow& row = rows[i];
        if (row.kind != kRowKeyword && row.kind != kRowFunction && row.kind != kRowConstant &&
            row.kind != kRowPredefined)
            continue;
        ++words;
        const QString word = QString::fromLatin1(row.name).toLower();
        EXPECT_EQ(MissingHelpPage("kw-" + word), "") << row.name;
    }
    EXPECT_GT(words, 250);
}

// The other way round: a page or topic line of a word names a word the
// program knows, so a word taken out of the language takes its page along
// instead of leaving it to show a call the program refuses.
TEST(HelpPages, EveryPageOfAWordNamesAWordOfTheCommandLanguage) {
    int32_t count = 0;
    const CmdSymbolRow* rows = CmdSymbolRows(&count);
    std::set<QString> words;
    for (int32_t i = 0; i < count; ++i)
        if (rows[i].kind == kRowKeyword || rows[i].kind == kRowFunction ||
            rows[i].kind == kRowConstant || rows[i].kind == kRowPredefined)
            words.insert(QString::fromLatin1(rows[i].name).toLower());
    const QString folder = HelpFolder();
    int pages = 0;
    QDirIterator it(folder, {"kw-*.html"}, QDir::Files);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).completeBaseName();
        ++pages;
        EXPECT_TRUE(words.count(name.mid(3))) << "page of an unknown word: " << name.toStdString();
        // The page's title names its word.
        QFile page(it.filePath());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        EXPECT_TRUE(
            QString::fromUtf8(page.readAll()).contains("<h1>" + name.mid(3).toUpper() + "</h1>"))
            << name.toStdString();
    }
    EXPECT_GT(pages, 250);
    QFile table(folder + "/topics.txt");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
    while (!table.atEnd()) {
        const QString topic = QString::fromUtf8(table.readLine()).section(' ', 0, 0);
        if (topic.startsWith("kw-")) {
            EXPECT_TRUE(words.count(topic.mid(3)))
                << "topic of an unknown word: " << topic.toStdString();
        }
    }
}

// A page's call forms are those the command table lets its word take: the
// plain form NAME(...) and the object form x.NAME(...) each only where the
// word's row allows it (a declaration word has a syntax of its own).
TEST(HelpPages, EachPageShowsTheCallFormsItsWordTakes) {
    int32_t count = 0;
    const CmdSymbolRow* rows = CmdSymbolRows(&count);
    int checked = 0;
    for (int32_t i = 0; i < count; ++i) {
        const CmdSymbolRow& row = rows[i];
        if (row.kind != kRowFunction || (row.flags & kCmdDeclaration)) continue;
        const QString word = QString::fromLatin1(row.name);
        QFile page(HelpFolder() + "/kw-" + word.toLower() + ".html");
        if (!page.open(QIODevice::ReadOnly)) continue; // a missing page fails elsewhere
        static const QRegularExpression callBlock(R"(<h2>Aufruf</h2>\s*<pre>([^<]*)</pre>)");
        const QString calls = callBlock.match(QString::fromUtf8(page.readAll())).captured(1);
        const QRegularExpression use("(\\.)?\\b" + word + "\\(");
        for (auto m = use.globalMatch(calls); m.hasNext();) {
            const bool object = !m.next().captured(1).isEmpty();
            EXPECT_TRUE(row.flags & (object ? kCmdObjectCall : kCmdPlainCall))
                << row.name << ": " << calls.toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 250);
}

TEST(HelpPages, EveryContextIdTheProgramAsksForHasItsPage) {
    const auto ids = AskedContextIds();
    // The windows' own topics are among them (the scan finds what it should).
    for (long id : {7610L, 7684L, 7687L, 7688L, 7691L, 8205L, 4490L, 5180L})
        EXPECT_TRUE(ids.count(id)) << id;
    for (const auto& [id, file] : ids)
        EXPECT_EQ(MissingHelpPage(QString::number(id)), "") << id << " from " << file.toStdString();
}

TEST(HelpPages, EveryMenuCommandHasThePageOfItsWindow) {
    // Help mode asks for a menu command's id.
    static const QRegularExpression item(R"(^\s*ITEM\s+(\d+))",
                                         QRegularExpression::MultilineOption);
    QDirIterator it(QStringLiteral(VELQUO_SOURCE_DIR "/resources"), {"*.menu"}, QDir::Files,
                    QDirIterator::Subdirectories);
    int commands = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (auto m = item.globalMatch(QString::fromUtf8(file.readAll())); m.hasNext();
             ++commands) {
            const QString id = m.next().captured(1);
            EXPECT_EQ(MissingHelpPage(id), "")
                << id.toStdString() << " in " << file.fileName().toStdString();
        }
    }
    EXPECT_GT(commands, 500);
}

TEST(HelpPages, EveryPageOfTheTopicTableExistsAndTheContentsLinkEveryPage) {
    const QString folder = HelpFolder();
    QFile table(folder + "/topics.txt");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
    std::set<QString> topics;
    while (!table.atEnd()) {
        const QString line = QString::fromUtf8(table.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList fields = line.split(' ');
        ASSERT_EQ(fields.size(), 2) << line.toStdString();
        EXPECT_TRUE(topics.insert(fields[0]).second) << "twice: " << line.toStdString();
        EXPECT_EQ(MissingHelpPage(fields[0]), "") << line.toStdString();
    }
    // Every page is reached from the contents, directly or through the page
    // of the command language.
    auto links = [&](const QString& page) {
        QFile file(folder + "/" + page);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        std::set<QString> found;
        static const QRegularExpression href(R"re(href="([^"#]+))re");
        for (auto m = href.globalMatch(QString::fromUtf8(file.readAll())); m.hasNext();)
            found.insert(m.next().captured(1));
        return found;
    };
    std::set<QString> reached = links("index.html");
    for (const QString& page : links("befehlssprache.html"))
        reached.insert(page);
    QDirIterator it(folder, {"*.html"}, QDir::Files);
    while (it.hasNext()) {
        const QString page = QFileInfo(it.next()).fileName();
        if (page != "index.html") {
            EXPECT_TRUE(reached.count(page)) << page.toStdString();
        }
    }
}
