// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/view/viewrules.h"

#include "platform/associations.h"
#include "platform/filenames.h"
#include "platform/textfile.h"

#include <QFile>

#include <sys/stat.h>

namespace hb::studio {

// Each line is trimmed, lowered and stripped of one leading dot; for example " .TXT " becomes
// "txt". Blank lines are skipped and duplicates collapse in the set.
QSet<QString> readViewExtensions(const QString &studioFolder)
{
    QSet<QString> out;
    QStringList lines;
    if (!platform::readTextLines(studioFolder + QStringLiteral("view.txt"), &lines))
        return out;
    for (const QString &line : std::as_const(lines)) {
        QString e = line.trimmed().toLower();
        if (e.startsWith(u'.'))
            e.remove(0, 1);
        if (!e.isEmpty())
            out.insert(e);
    }
    return out;
}

QString itemName(const QString &innerPath)
{
    // Without a "/", lastIndexOf gives -1 and mid(0) returns the whole path.
    return innerPath.mid(innerPath.lastIndexOf(u'/') + 1);
}

QString itemExtension(const QString &innerPath)
{
    const QString name = itemName(innerPath);
    // Only the name is searched and the last dot counts: "docs/Read.Me.TXT" gives "txt",
    // "dir.d/file" gives an empty text, and ".profile" gives "profile".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool staysInside(const QString &innerPath)
{
    if (innerPath.isEmpty())
        return false;
    // Splitting on "/" yields an empty part for a leading "/", a trailing "/" or "//", so "/a",
    // "a/" and "a//b" fail, as do "./a" and "a/../b"; "a/b.txt" passes.
    for (const QString &part : innerPath.split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    return true;
}

Viewer chooseViewer(const QString &extractedFile, const QString &studioFolder)
{
    Viewer v;
    // The type is taken from the file itself, and the program associated with it is tried first.
    const QString type = platform::mimeTypeOfFile(extractedFile);
    const QString entry = platform::associatedApplication(type);
    // If the entry's command cannot be built, the choice falls through to the text check as if no
    // program were associated.
    if (!entry.isEmpty() &&
        platform::desktopEntryCommand(entry, extractedFile, &v.program, &v.arguments)) {
        v.kind = Viewer::Kind::Associated;
        return v;
    }
    if (platform::isTextType(type)) {
        v.kind = Viewer::Kind::Notepad;
        v.program = studioFolder + QStringLiteral("hbnotepad");
        v.arguments = QStringList{extractedFile};
    }
    return v;
}

FileStamp FileStamp::of(const QString &path)
{
    FileStamp s;
    struct stat st
    {
    };
    // If stat fails, for example when the file is gone, the stamp keeps exists false and all
    // zeros, so two stamps of a missing file compare equal.
    if (::stat(platform::fileNameBytes(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005. Inode and device are
    // kept too, since a rename over the old file changes them even when size and time match.
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.size = st.st_size;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    return s;
}

namespace viewtext {

namespace {
QString quoted(const QString &s)
{
    return u'"' + s + u'"';
}
} // namespace

QString taskName(const QString &zipPath, const QString &innerPath)
{
    return QStringLiteral("Viewing: ") + zipPath + QStringLiteral(" [") + innerPath + u']';
}
QString caption()
{
    return QStringLiteral("View Error");
}
QString unzipMissing()
{
    return QStringLiteral("Orvanta Unzip Module missing. Please re-install Harbel.");
}
QString zipMissing()
{
    return QStringLiteral("Orvanta Zip Module missing. Please re-install Harbel.");
}
QString unableToOpen()
{
    return QStringLiteral("Unable to open file! Make sure you have all of its components "
                          "installed, or contact your vendor for an updated file.");
}
QString extractionFailed()
{
    return QStringLiteral("View Error!");
}
QString waiting(const QString &innerPath)
{
    return QStringLiteral("Waiting for view or edit completion of file ") + quoted(innerPath) +
           u'.';
}
QString complete(const QString &innerPath)
{
    return QStringLiteral("View or edit complete of file ") + quoted(innerPath) + u'.';
}
QString completeHandedOff(const QString &innerPath)
{
    return complete(innerPath) +
           QStringLiteral(" The program returned at once: changes saved in it later are not "
                          "written back to the zip file.");
}
QString updateQuestion(bool aes)
{
    QString q = QStringLiteral("Do you want to update the ZIP file to include your changes?");
    // The AES sentence is added only for an AES item, because the write-back uses the traditional
    // zip encryption.
    if (aes)
        q += QStringLiteral("\n\nThe item was encrypted with AES; it will be written back with "
                            "the traditional zip encryption.");
    return q;
}
QString updateCaption(const QString &innerPath)
{
    // Only the item's name is used: for "a/b.txt" the caption is File "b.txt" Modified.
    return QStringLiteral("File ") + quoted(itemName(innerPath)) + QStringLiteral(" Modified");
}
QString notWritten(const QString &innerPath, const QString &zipPath, const QString &why,
                   const QString &keptCopy, const QString &editedFile)
{
    QString text = QStringLiteral("Your change to ") + quoted(innerPath) +
                   QStringLiteral(" was not written into ") + quoted(zipPath) +
                   QStringLiteral(": ") + why + u'.';
    // An empty keptCopy means no copy was made, so the text points to the edited file in the
    // temporary folder instead.
    if (keptCopy.isEmpty())
        return text + QStringLiteral(" No copy could be kept: the edited file is still ") +
               quoted(editedFile) + QStringLiteral(" until the temporary files are deleted.");
    return text + QStringLiteral(" The edited file is kept as ") + quoted(keptCopy) +
           QStringLiteral(" until you delete it.");
}

} // namespace viewtext

} // namespace hb::studio
