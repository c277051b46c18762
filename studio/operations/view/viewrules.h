// SPDX-License-Identifier: GPL-3.0-or-later
// The decisions of viewing one item, without a window or a process: which extensions are only
// shown, which program edits an item, whether the file was changed, and the texts of the task.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace hb::studio {

// "view.txt" in the Studio's folder: one extension a line, without the dot; compared in lower
// case. A missing or unreadable file counts as empty.
QSet<QString> readViewExtensions(const QString &studioFolder);

// The text after the last dot of the item's name (the part after the last "/"), in lower case;
// empty when the name has no dot.
QString itemExtension(const QString &innerPath);
// The item's name: the inner path after its last "/".
QString itemName(const QString &innerPath);

// True when the inner path names a file below a folder and nothing else: not empty, no leading
// "/", no empty, "." or ".." part, not ending in "/". Only such a path is joined to a folder.
bool staysInside(const QString &innerPath);

// What the item is opened with when its extension is not only shown.
struct Viewer
{
    enum class Kind {
        Associated, // the program of the file's type (its desktop entry)
        Notepad,    // no associated program, a text type: hbnotepad
        None,       // no associated program and not text: nothing can open it
    };
    Kind kind = Kind::None;
    QString program; // the full path
    QStringList arguments;
};

// The viewer of the extracted file: the associated program (platform/associations.h), else
// notepad (studioFolder + "hbnotepad") for a text type; an extracted program is never run.
Viewer chooseViewer(const QString &extractedFile, const QString &studioFolder);

// What a file looked like, taken by path (editors save by renaming a new file over the old).
struct FileStamp
{
    bool exists = false;
    qint64 mtimeNs = 0;
    qint64 size = 0;
    quint64 inode = 0;
    quint64 device = 0;

    bool operator==(const FileStamp &) const = default;
    static FileStamp of(const QString &path);
};

// The task's texts.
namespace viewtext {
QString taskName(const QString &zipPath, const QString &innerPath);
QString caption(); // "View Error"
QString unzipMissing();
QString zipMissing();
QString unableToOpen();
QString extractionFailed(); // the status line
QString waiting(const QString &innerPath);
QString complete(const QString &innerPath);
// complete(), for a program that returned at once and left the file as it was.
QString completeHandedOff(const QString &innerPath);
QString updateQuestion(bool aes);
QString updateCaption(const QString &innerPath);
// keptCopy empty: no copy could be made; the edited file is still at editedFile until the next
// clean-up.
QString notWritten(const QString &innerPath, const QString &zipPath, const QString &why,
                   const QString &keptCopy, const QString &editedFile);
} // namespace viewtext

} // namespace hb::studio
