// SPDX-License-Identifier: GPL-3.0-or-later
// A label for a path that is shortened from the left: leading components are dropped and "..."
// is shown in front (".../b/c.txt") until the rest fits.
#pragma once

#include <QLabel>

#include <functional>

namespace hb::engines {

// The shortened form of path: the whole path when it fits, else "..." + the longest tail that
// starts at a separator and fits, else "..." + the last component.
QString shortenPathFromLeft(const QString &path, QChar separator,
                            const std::function<bool(const QString &)> &fits);

class PathLabel : public QLabel
{
public:
    explicit PathLabel(QChar separator, QWidget *parent = nullptr);
    void setPath(const QString &path);
    QString path() const { return m_path; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    QChar m_separator;
    QString m_path;
};

} // namespace hb::engines
