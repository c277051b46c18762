// SPDX-License-Identifier: GPL-3.0-or-later
// What the dialog tests share: text files as bytes, controls by their names, boxes answered.
#pragma once

#include "platform/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <QtTest>

#include <vector>

namespace hb::test {

inline QByteArray crlfLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

inline bool writeBytes(const QString &path, const QByteArray &data = "x")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

template <typename T> T *control(const QWidget &window, const QString &name)
{
    return window.findChild<T *>(name);
}
template <typename T> T *control(const QWidget &window, const char *name)
{
    return window.findChild<T *>(QString::fromLatin1(name));
}

// lines with line lineNumber (1-based) replaced by value.
inline QStringList withLine(QStringList lines, int lineNumber, const QString &value)
{
    lines[lineNumber - 1] = value;
    return lines;
}

// Clicks the named button; a missing one fails the test.
inline void clickButton(const QWidget &window, const QString &name)
{
    auto *b = control<QAbstractButton>(window, name);
    QVERIFY2(b, qPrintable(name));
    b->click();
}

// Runs run() (a program's dialog, to its end) and clicks the named button of the top-level window
// named window once that window shows; returns run()'s result.
template <typename Run> int pressWhenShown(const QString &window, const QString &button, Run run)
{
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == window && w->isVisible())
                if (auto *b = control<QAbstractButton>(*w, button)) {
                    press.stop();
                    b->click();
                    return;
                }
    });
    press.start(10);
    return run();
}

// Answers every box with OK and remembers it, for the life of the object.
class BoxRecorder
{
public:
    BoxRecorder()
    {
        m_previous = platform::setMessageBoxHandler([this](const platform::MessageBoxRequest &r) {
            boxes.push_back(r);
            return platform::MessageBoxAnswer{platform::MsgButton::Ok, {}};
        });
    }
    ~BoxRecorder() { platform::setMessageBoxHandler(m_previous); }
    std::vector<platform::MessageBoxRequest> boxes;

private:
    platform::MessageBoxHandler m_previous;
};

} // namespace hb::test
