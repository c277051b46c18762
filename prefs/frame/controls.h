// SPDX-License-Identifier: GPL-3.0-or-later
// Small builders for the controls of the editors' pages: each control gets its name from the
// form as its object name.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace hb::prefs {

QCheckBox *makeCheckBox(const QString &text, const QString &name, QWidget *parent);
QRadioButton *makeRadio(const QString &text, const QString &name, QWidget *parent);
QLineEdit *makeEdit(const QString &name, QWidget *parent);
QComboBox *makeList(const QStringList &items, const QString &name, QWidget *parent);

// The seven entries of every "Select Priority:" list, index 0 to 6.
QStringList priorityNames();

// A control placed with a left indent, under the control it depends on.
QWidget *indented(QWidget *control, int indent = 18);

// "User Mode:": the radio buttons "Interactive" and "Save progress to log file:" with the edit
// `LogText` and its "..." button, in a group box.
struct UserModeControls
{
    QWidget *box = nullptr;
    QRadioButton *interactive = nullptr;
    QRadioButton *log = nullptr;
    QLineEdit *logText = nullptr;
    QPushButton *browse = nullptr;
};
UserModeControls makeUserMode(QWidget *parent);

} // namespace hb::prefs
