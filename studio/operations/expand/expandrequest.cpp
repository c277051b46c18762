// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/expand/expandrequest.h"

#include "platform/filenames.h"
#include "platform/folders.h"

#include <QHash>
#include <QSet>

#include <cerrno>
#include <sys/stat.h>

namespace hb::studio {

namespace {

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// Makes the folder and the folders above it that are missing; 0 or the errno of the first
// folder that could not be made.
int makeFolders(const QString &path)
{
    // The walk runs over the path's file-name bytes, making each prefix that ends just before a
    // '/' and finally the whole path.
    const QByteArray bytes = platform::fileNameBytes(path);
    // i starts at 1 so a leading '/' never gives an empty prefix, and i == size covers the full
    // path; for "/a/b" it tries "/a", then "/a/b".
    for (qsizetype i = 1; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '/')
            continue;
        const QByteArray part = bytes.left(i);
        // A folder that already exists (EEXIST) counts as made, so existing parents are passed
        // over; the 0777 mode is narrowed by the process umask.
        if (::mkdir(part.constData(), 0777) == 0 || errno == EEXIST)
            continue;
        // The first other failure ends the walk; the folders made before it stay.
        return errno;
    }
    return 0;
}

} // namespace

ExpandTarget prepareExpandTarget(const QString &typed, const QString &homeFolder)
{
    ExpandTarget target;
    // An empty target is accepted and leaves folder empty.
    if (typed.isEmpty()) {
        target.ok = true; // each zip file's own folder
        return target;
    }
    // A lone "$" is refused like a name isWritableName rejects; the message shows the readable
    // form of the typed text.
    if (typed == u"$" || !common::isWritableName(typed)) {
        target.message = QStringLiteral("The target folder %1 cannot be used: a target folder "
                                        "cannot be \"$\" or hold a line break or another control "
                                        "character.")
                             .arg(quoted(common::readableName(typed)));
        return target;
    }
    QString path = typed;
    QString home = homeFolder;
    // Trailing slashes are dropped from home, but a root "/" keeps its slash; with home
    // "/home/u/", "~/x" becomes "/home/u/x".
    while (home.endsWith(u'/') && home.size() > 1)
        home.chop(1);
    // Only a bare "~" or a leading "~/" is expanded; any other "~" form is not.
    if (path == u"~")
        path = home;
    else if (path.startsWith(u"~/"))
        path = home + path.mid(1);
    // The path is made absolute before it is checked, so the messages and the folder kept name the
    // absolute path.
    path = platform::absoluteFilePath(path);

    const platform::FileStatus status = platform::fileStatus(path);
    // An existing non-folder is refused; an existing folder is used as it is, with no check that
    // it can be written.
    if (status.exists && !status.directory) {
        target.message = QStringLiteral("The target folder %1 cannot be used: it is a file, not "
                                        "a folder.")
                             .arg(quoted(path));
        return target;
    }
    if (!status.exists) {
        // Only a missing path is created; the errno from makeFolders becomes the system's text in
        // the message.
        if (const int error = makeFolders(path); error != 0) {
            target.message = QStringLiteral("The target folder %1 cannot be created: %2.")
                                 .arg(quoted(path), platform::systemErrorText(error));
            return target;
        }
    }
    target.ok = true;
    target.folder = path;
    return target;
}

QString lastTargetFile(const QString &studioFolder)
{
    // studioFolder ends with "/", so the file name is appended directly.
    return studioFolder + QStringLiteral("dlg_exp.hbs");
}

QString readLastTarget(const QString &studioFolder)
{
    QStringList lines;
    // A file that cannot be read gives an empty target, and lines.value(0) is empty as well when
    // the file has no lines.
    if (!platform::readTextLines(lastTargetFile(studioFolder), &lines))
        return {};
    return lines.value(0);
}

platform::FileError writeLastTarget(const QString &studioFolder, const QString &target)
{
    platform::FileError error;
    // The file holds the one line; the caller checks error.ok() to learn whether it was written.
    platform::writeTextLines(lastTargetFile(studioFolder), {target}, &error);
    return error;
}

common::ExtractJob expandJob(const std::vector<ExpandGroupLines> &groups,
                             const QString &destination)
{
    common::ExtractJob job;
    job.layout = common::ExtractLayout::Expand;
    // The one destination is converted once and shared by every zip file's group, in the order of
    // groups.
    const QByteArray target = platform::fileNameBytes(destination);
    for (const ExpandGroupLines &group : groups)
        job.groups.append({platform::fileNameBytes(group.zipPath), target, group.items});
    return job;
}

QStringList missingItems(const std::vector<ExpandGroupLines> &before,
                         const std::vector<ExpandGroupLines> &after)
{
    // The groups are keyed by zip path; a zip file absent from after gives an empty set, so every
    // item it had is reported.
    QHash<QString, QSet<QString>> now;
    for (const ExpandGroupLines &group : after)
        now.insert(group.zipPath, QSet<QString>(group.items.cbegin(), group.items.cend()));
    QStringList missing;
    // Each missing line reads "zip path: item", for example "/z/a.zip: doc/x.txt", in the order of
    // before.
    for (const ExpandGroupLines &group : before) {
        const QSet<QString> present = now.value(group.zipPath);
        for (const QString &item : group.items)
            if (!present.contains(item))
                missing << group.zipPath + QStringLiteral(": ") + item;
    }
    return missing;
}

QString missingItemsText(const QStringList &missing)
{
    QStringList lines;
    // Each line is passed through readableName, and every missing item is listed; the list has no
    // cap.
    for (const QString &item : missing)
        lines << common::readableName(item);
    return QStringLiteral("These chosen items are no longer in their zip files (the zip files "
                          "changed on disk) and are not extracted:\n\n") +
           lines.join(u'\n');
}

} // namespace hb::studio
