// Every dialog template of the program, built as a dialog at its font and looked
// at as a person would: no text wider or taller than its control, no control on
// another or on a group's frame, every control reached by Tab from the first, no
// mnemonic twice. The templates are read from the same resource texts that the
// folders embed into the program.
#include "platform/qt/dialog.h"
#include "platform/testing/layout_check.h"
#include "platform/text/codepage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include "velquo_source_paths.h"

namespace {

using namespace win;

// The templates of every resource folder by id, with the file each came from.
std::map<int, std::string> RegisterAllTemplates() {
    std::map<int, std::string> files;
    const QDir root(QStringLiteral(VELQUO_RESOURCE_DIR));
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir dir(root.filePath(folder));
        for (const QString& name : dir.entryList({QStringLiteral("*.dlg")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << "cannot read " << name.toStdString();
                continue;
            }
            const std::string text = Utf8ToCp1252(file.readAll().toStdString());
            std::string error;
            EXPECT_GE(RegisterDialogTemplates(text, &error), 0)
                << name.toStdString() << ": " << error;
            // The ids the file holds, for the messages.
            {
                const std::string& line = text;
                std::size_t at = 0;
                while ((at = line.find("DIALOG ", at)) != std::string::npos) {
                    if (at == 0 || line[at - 1] == '\n')
                        files[std::atoi(line.c_str() + at + 7)] =
                            (folder + "/" + name).toStdString();
                    at += 7;
                }
            }
        }
    }
    return files;
}

// Templates whose controls the program shows by turns (the pages of a tabbed
// dialog, a check box or a field in the same place, a field with or without its
// spin bar): only the texts are measured here; the dialogs' own tests look at
// the pages as they are shown.
bool ShowsControlsByTurns(int id) {
    return (id >= 1201 && id <= 1210) || id == 1270 || id == 1271 || id == 1280 || id == 1600 ||
           id == 3000 || id == 8570 || id == 11501;
}

// The stacking iteration dialogs' own texts (after a completed and after a
// skipped pass) give the lower limit and the intermediate-result button the
// same key; Alt+Z goes to them in turn. In the format dialog "D&ebayer" and
// "Maske vorg&eben" share E: the first is hidden whenever the second is shown.
bool KeepsItsOwnKeys(int id, const std::string& problem) {
    if (problem.rfind("mnemonic used twice", 0) != 0) return false;
    if (id == 18760 || id == 18761) return true;
    // The drop dialog's master choices "Als Master-&Bias laden" and "Als
    // &Badpixel-Map laden" share B: Alt+B goes to them in turn.
    if (id == 19261 && problem.find("\"Als Master-&Bias laden\"") != std::string::npos &&
        problem.find("\"Als &Badpixel-Map laden\"") != std::string::npos)
        return true;
    return id == 18500 && problem.find("\"D&ebayer\"") != std::string::npos &&
           problem.find("\"Maske vorg&eben\"") != std::string::npos;
}

bool IsAboutText(const std::string& problem) {
    return problem.rfind("text cut off", 0) == 0;
}

TEST(DialogTemplatesTest, EveryTemplateFitsItsTextsAndIsReachedByTab) {
    const std::map<int, std::string> templates = RegisterAllTemplates();
    ASSERT_GT(templates.size(), 40u);
    std::string report;
    for (const auto& [id, file] : templates) {
        Dialog dialog(nullptr, id);
        ASSERT_TRUE(dialog.Create()) << id;
        QWidget* w = dialog.Widget();
        w->show();
        QApplication::setActiveWindow(w);
        if (!QTest::qWaitForWindowActive(w)) {
            report += file + " " + std::to_string(id) + ": not active\n";
            continue;
        }
        std::vector<std::string> problems = LayoutProblems(*w);
        for (std::string& p : DialogProblems(dialog))
            problems.push_back(std::move(p));
        for (const std::string& p : problems)
            if ((!ShowsControlsByTurns(id) || IsAboutText(p)) && !KeepsItsOwnKeys(id, p))
                report += file + " " + std::to_string(id) + ": " + p + "\n";
        dialog.Destroy(IDCANCEL);
        QApplication::processEvents();
    }
    EXPECT_TRUE(report.empty()) << report;
}

} // namespace
