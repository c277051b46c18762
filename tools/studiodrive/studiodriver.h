// SPDX-License-Identifier: GPL-3.0-or-later
// StudioDriver: carries out the steps of studiodrive on a Studio running in this process, one at
// a time, each waiting until the Studio has settled (no zip file being read or waiting to be, no
// selection waiting to be listed, no event left to handle). A step that cannot be carried out
// gives the reason; nothing is guessed.
//
// Steps (one argument each):
//   open PATH                      read a zip file into the Zip Neighborhood
//   select PATH | PATH//FOLDER     select an open zip file, or a folder inside it
//   choose PATH [NAME...]          select PATH and toggle the named entries of its folder (all
//                                  when no name is given)
//   command ACTIONNAME             trigger an action by its object name (aCreateNewFile ...); a
//                                  greyed action is an error
//   set WINDOW/CONTROL TEXT        an edit's text, a check box's TRUE/FALSE, a combo box's text, a
//                                  folder tree's or file list's selected path (a file list
//                                  behind a sorting proxy too), a text box's text
//   click WINDOW/CONTROL           click a button
//   activate ZIP ENTRY             activate the entry's row, as a double click does
//   kill-task NAME                 end the oldest task of that name, as the task list does
//   wait-tasks                     wait until no task (and no repair) runs
//   print tree|list|actions|tasks  one line per node, row, action or task (see printTree ...)
// Windows and controls are found by object name. Texts are printed with control characters and
// backslashes escaped (\n, \t, \\, \xNN), so that every item stays one line.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTextStream;

namespace hb::studio {

class Studio;
struct Node;

class StudioDriver
{
public:
    StudioDriver(Studio &studio, QTextStream &out);
    // Drives windows without a main window (the Studio's wizard-alone modes): only set, click and
    // the settling, which waits while busy() answers true.
    StudioDriver(QTextStream &out, std::function<bool()> busy);

    // Carries out one step; returns an empty text, or why it could not be carried out.
    QString run(const QString &step);
    // Lets the Studio settle; false when it did not within the time limit.
    bool settle();

    static QString escaped(const QString &text);

private:
    QString open(const QString &path);
    QString select(const QString &target, Node **selected = nullptr);
    QString choose(const QStringList &args);
    QString command(const QString &name);
    QString set(const QString &control, const QString &text);
    QString click(const QString &control);
    QString activate(const QString &zip, const QString &entry);
    QString killTask(const QString &name);
    QString waitTasks();
    QString print(const QString &what);

    void printTree();
    void printList();
    void printActions();
    void printTasks();
    void printWindows();
    // Waits until a window of that object name is shown.
    QString waitWindow(const QString &name);

    Studio *m_studio = nullptr;
    std::function<bool()> m_busy;
    QTextStream &m_out;
};

} // namespace hb::studio
