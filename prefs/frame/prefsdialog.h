// SPDX-License-Identifier: GPL-3.0-or-later
// The frame both preference editors share: the outlook-style bar on the left, the notebook of
// pages on the right, a line, "OK", "Cancel" and "Apply", the disabled "Orvanta" mark in the lower
// left corner, the 100 ms timer that keeps dependent controls enabled, and the log-file save
// dialog. A subclass adds the pages and reads and writes its settings file.
//
// "Apply" writes the file named on the command line and keeps the dialog open; "OK" applies and
// ends the dialog only when the write succeeded; "Cancel" (and closing the window, and Escape)
// ends it without writing.
#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace hb::prefs {

class OutlookBar;

class PrefsDialog : public QDialog
{
    Q_OBJECT
public:
    // objectName is the form's class name ("TZip"); programTitle captions the error boxes.
    PrefsDialog(const QString &objectName, const QString &caption, const QString &programTitle,
                const QString &barPageTitle, const QString &settingsPath,
                QWidget *parent = nullptr);

    QString settingsPath() const { return m_settingsPath; }
    QString programTitle() const { return m_programTitle; }

    // The page the notebook shows (0 for the first button of the bar).
    int currentPage() const;
    void showPage(int index);
    OutlookBar *bar() const { return m_bar; }
    QTimer *enablingTimer() const { return m_timer; }

    // Writes the settings file; false (after the error box) when it could not be written.
    bool apply();

    // Enables and disables the dependent controls (what each timer tick does).
    virtual void updateEnabledStates() = 0;

protected:
    // Adds a notebook page with its bar button; pages appear in the order of the calls. The
    // button is named "bar" + name, the page name + "Page".
    QWidget *addPage(const QString &name, const QString &picture);

    // Writes what the controls hold into the settings file; false with *error set on failure.
    virtual bool writeSettings() = 0;

    // "...": the save dialog; on OK the edit gets the chosen path.
    void chooseLogFile(QLineEdit *target);

private:
    QString m_settingsPath;
    QString m_programTitle;
    OutlookBar *m_bar;
    QStackedWidget *m_pages;
    QTimer *m_timer;
};

// The font the editors use: Verdana 8 point where it is installed, else the desktop's sans font
// at 8 points.
QFont editorFont();

// The save dialog for log files ("Save Log File As:", "txt"; platform/filedialog.h), starting at
// the log file named so far.
QString askForLogFile(QWidget *parent, const QString &current);

} // namespace hb::prefs
