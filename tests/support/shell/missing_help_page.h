// Whether a help topic opens a page of its own: the page the topic names, with
// its part (after "#") present in the page.
#pragma once

#include "uikit/dialogs/help_pages.h"

#include <QFile>
#include <QString>

#include <string>

// Empty when the topic opens its page; else the reason ("no page", "page
// unreadable", "no part <page>").
inline std::string MissingHelpPage(const QString& topic) {
    const QString page = HelpTopicPage(topic);
    if (page.isEmpty()) return "no page";
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    if (hash < 0) return {};
    QFile file(page.left(hash));
    if (!file.open(QIODevice::ReadOnly)) return "page unreadable";
    const QString anchor = QStringLiteral("id=\"%1\"").arg(page.mid(hash + 1));
    return QString::fromUtf8(file.readAll()).contains(anchor) ? std::string()
                                                              : "no part " + page.toStdString();
}
