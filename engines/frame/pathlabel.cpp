// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/frame/pathlabel.h"

#include <QFontMetrics>

namespace hb::engines {

QString shortenPathFromLeft(const QString &path, QChar separator,
                            const std::function<bool(const QString &)> &fits)
{
    if (fits(path))
        return path;
    const QString dots = QStringLiteral("...");
    // The search starts at index 1, so a leading separator is never a cut point; for "/a/b/c.txt"
    // the tails tried are ".../b/c.txt" and then ".../c.txt".
    qsizetype from = path.indexOf(separator, 1);
    QString last = dots + path;
    while (from >= 0) {
        last = dots + path.mid(from);
        if (fits(last))
            return last;
        from = path.indexOf(separator, from + 1);
    }
    // When no tail fits, the last one tried is returned anyway; with no separator past index 0
    // that is "..." and the whole path.
    return last;
}

PathLabel::PathLabel(QChar separator, QWidget *parent) : QLabel(parent), m_separator(separator)
{
    setTextFormat(Qt::PlainText);
}

void PathLabel::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    refresh();
}

void PathLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void PathLabel::refresh()
{
    const QFontMetrics metrics(font());
    const int room = contentsRect().width();
    // Runs on each path change and each resize, so the shortening uses the label's current width.
    setText(shortenPathFromLeft(m_path, m_separator, [&](const QString &t) {
        return metrics.horizontalAdvance(t) <= room;
    }));
}

} // namespace hb::engines
