// Whether a help topic opens a page of its own: the page the topic names, with
// its part (after "#") present in the page.
#pragma once

#include "uikit/dialogs/help_pages.h"

#include <QFile>
#include <QString>

#include <cstdint>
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

// Empty when the topic opens a page of its own (not the contents) that ends in
// `expected` (a page with its part; null: any page); else what is wrong.
inline std::string TopicMisses(uintptr_t topic, const char* expected) {
    const QString id = QString::number(qulonglong(topic));
    if (std::string missing = MissingHelpPage(id); !missing.empty())
        return "topic " + id.toStdString() + ": " + missing;
    const QString page = HelpTopicPage(id);
    if (page.endsWith(QStringLiteral("/index.html"))) return "the contents";
    if (expected && !page.endsWith(QLatin1Char('/') + QString::fromLatin1(expected)))
        return page.toStdString();
    return {};
}
