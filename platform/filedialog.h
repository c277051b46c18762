// SPDX-License-Identifier: GPL-3.0-or-later
// The one function every dialog that picks a file or a folder goes through, beside the message
// boxes (platform/messagebox.h) and answered the same ways.
//
// Callable from any thread. Who answers, in this order:
//   1. a handler installed in the process (tests);
//   2. HB_FILEDIALOG_LOG=<file>: the dialog is appended to the file as one JSON object per line
//      ({"kind","caption","folder","filter","answer"}) and answered from HB_FILEDIALOG_ANSWERS:
//        - a value that starts with "[" is a JSON array with one item per dialog, in order: a
//          string is one path (or "cancel"), an array of strings several paths, null cancels;
//        - any other value is the answer of the first dialog: a path, or "cancel";
//      once the answers are used up, every further dialog is cancelled. The log's "answer" is
//      "cancel", a path, or an array of paths (for "open-files");
//   3. the widget presenter, once a program with windows installed it (platform/gui): a real Qt
//      file dialog; off the user-interface thread it is opened there while the caller waits;
//   4. otherwise the dialog is written to standard error and cancelled.
// Answers from a handler or the environment are taken as they are: no default suffix is added
// and nothing is checked on disk, so a test names exactly the path the program then uses.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace hb::platform {

enum class FileDialogKind {
    OpenFile,  // one existing file ("open")
    OpenFiles, // one or more existing files ("open-files")
    SaveFile,  // a file to write, which may exist ("save"; the real dialog asks before replacing)
    Folder,    // an existing folder ("folder")
};

struct FileDialogRequest
{
    FileDialogKind kind = FileDialogKind::OpenFile;
    QString caption;
    QString folder;            // where the dialog starts; a file path there preselects that file
    QStringList filters;       // "ZIP files (*.ZIP *.zip)", "All files (*)"; empty: every file
    QString defaultSuffix;     // added by the real save dialog to a name typed without one
    QObject *parent = nullptr; // the window the real dialog belongs to (a QWidget), or none
};

struct FileDialogAnswer
{
    bool accepted = false;
    QStringList paths; // one path, except for OpenFiles

    QString path() const { return paths.value(0); }
};

using FileDialogHandler = std::function<FileDialogAnswer(const FileDialogRequest &)>;

// Shows the dialog and returns the user's answer (see the order above).
FileDialogAnswer showFileDialog(const FileDialogRequest &request);

// Convenience: the chosen path, or an empty text when the dialog was cancelled.
QString chooseFile(FileDialogKind kind, const QString &caption, const QString &folder,
                   const QStringList &filters = {}, const QString &defaultSuffix = {},
                   QObject *parent = nullptr);

// Installs a handler that answers every file dialog of this process (tests); returns the previous
// one. An empty handler removes it.
FileDialogHandler setFileDialogHandler(FileDialogHandler handler);

// Installed by platform/gui for programs with windows; not meant for tests.
void setFileDialogPresenter(FileDialogHandler presenter);

// "open", "open-files", "save", "folder": the kinds as the log spells them.
QString fileDialogKindName(FileDialogKind kind);

} // namespace hb::platform
