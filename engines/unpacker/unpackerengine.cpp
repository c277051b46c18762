// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/unpacker/unpackerengine.h"

#include <QDir>
#include <QFileInfo>

namespace hb::engines {

QString unpackerTitle()
{
    return QStringLiteral("Orvanta Unzip");
}

// The action is checked first, so for action 5 with overwrite 0 only the action line is named. The
// action accepts 0 while the overwrite choice does not.
QString refusedSettingsText(const hb::common::DecompressionSettings &s, const QString &path)
{
    // 0 is what the editor writes when its action list has no selection; it extracts all.
    if (s.action < 0 || s.action > 3)
        return QStringLiteral("Line 1 of \"%1\" holds the unknown action %2 (1, 2 or 3 expected). "
                              "Nothing was extracted.")
            .arg(path)
            .arg(s.action);
    if (s.overwrite < 1 || s.overwrite > 3)
        return QStringLiteral("Line 2 of \"%1\" holds the unknown overwrite setting %2 (1, 2 or 3 "
                              "expected). Nothing was extracted.")
            .arg(path)
            .arg(s.overwrite);
    return {};
}

// Lone "$" lines before a zip line are skipped. For "$", "$", "a.zip", "out", "x", "", "$", the
// group is zip "a.zip", destination "out" and items {"x"}. An empty zip line still makes a group,
// which run() skips.
bool readUnpackerGroup(ListFile &list, UnpackerGroup *group)
{
    *group = UnpackerGroup();
    QString zip;
    do {
        if (list.atEnd())
            return false;
        zip = list.readLine();
    } while (zip == QLatin1String("$"));
    group->zipFile = zip;
    // A list that ends after its zip line gives a group with no destination and no items.
    if (list.atEnd())
        return true;
    group->destination = list.readLine();
    // A "$" in place of the destination ends the group at once, with an empty destination and no
    // items.
    if (group->destination == QLatin1String("$")) {
        group->destination.clear();
        return true;
    }
    while (!list.atEnd()) {
        // Item lines are read as raw bytes, unlike the zip and destination lines, so names that
        // are not UTF-8 reach the library unchanged.
        const QByteArray line = list.readLineBytes();
        if (line == "$")
            break;
        if (!line.isEmpty())
            group->items << line;
    }
    return true;
}

TZipItems unpackerItems(const QByteArrayList &lines)
{
    TZipItems items;
    for (const QByteArray &line : lines) {
        // "folder/*.*" and "*.*" are the folder form; "x*.*" is no folder and names itself.
        const bool folderForm =
            line.endsWith("*.*") && (line.size() == 3 || line.at(line.size() - 4) == '/');
        items << (folderForm ? TZipItem::files(line.chopped(3)) : TZipItem::name(line));
    }
    return items;
}

// completeBaseName() drops only the last extension, so "a.tar.zip" with "_x" gives "a.tar_x".
QString newFolderName(const QString &zipFile, const QString &suffix)
{
    const QFileInfo info(zipFile);
    QString name = info.completeBaseName() + suffix;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = info.fileName() + suffix;
    // The file name holds no "/", so any "/" here came from the suffix, and replacing it keeps the
    // result one folder deep.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

// For example, zip "in/a.zip", an empty destination and current folder "/w" give "/w/in". With new
// folders and the suffix "_x" they give "/w/in/a_x".
QString destinationFor(const UnpackerGroup &group, const hb::common::DecompressionSettings &s,
                       const QString &currentFolder)
{
    QString dest = group.destination;
    if (dest.isEmpty())
        dest = QFileInfo(QDir(currentFolder).absoluteFilePath(group.zipFile)).absolutePath();
    else if (QDir::isRelativePath(dest))
        dest = QDir(currentFolder).absoluteFilePath(dest);
    if (s.unzipIntoNewFolders()) {
        // A destination that already ends in "/", such as "/", gets no second slash, which gives
        // "/a_x".
        if (!dest.endsWith(QLatin1Char('/')))
            dest += QLatin1Char('/');
        dest += newFolderName(group.zipFile, s.folderSuffix);
    }
    return dest;
}

UnpackerEngine::UnpackerEngine(const hb::common::DecompressionSettings &settings,
                               TUnzipFile &unzip, EngineProgress &progress, EngineLog *log)
    : m_settings(settings), m_unzip(unzip), m_progress(progress), m_log(log)
{
    // Item lines name entries of one folder; "folder/*.*" does not take the subfolders.
    m_unzip.Options = log ? 0u : unsigned(TUnzipFile::QuietFlag);
    m_unzip.wUnzipSubOptions = TUnzipFile::USO_MINORCANCEL;
    // refusedSettingsText keeps the action within 0..3, so only 0 needs mapping, and 1..3 pass
    // through as numbers.
    m_unzip.action =
        settings.action == 0 ? unsigned(HB_ACTION_EXTRACT_ALL) : unsigned(settings.action);
    m_unzip.overwrite = unsigned(settings.overwrite);
    m_unzip.overwriteReadOnly = settings.overwriteReadOnly;
    m_unzip.lpszEncryptCode = settings.password;
    m_unzip.preserveFolders = settings.preserveFolders;
    m_unzip.dosifyNames = settings.dosifyNames;
    // The upper line is set per group in run(), so this callback updates only the overall percent.
    m_unzip.OnMajorCallback = [this](const QString &, int percent) {
        m_progress.setOverallPercent(percent);
        return m_progress.cancel.load();
    };
    m_unzip.OnMinorCallback = [this](const QString &itemText, int percent) {
        m_progress.setLowerText(itemText);
        m_progress.setItemPercent(percent);
        return m_progress.cancel.load();
    };
    // onMessage reads m_log and m_passwordAsked, which run() resets for each zip.
    m_unzip.OnMessageCallback = [this](int n, int b, qint64 p1, qint64 p2, QString &text,
                                       QString &title, int &r) {
        return onMessage(n, b, p1, p2, text, title, r);
    };
}

void UnpackerEngine::run(EngineControl &control, ListFile &list)
{
    m_unzip.pauseGate = &control.gate;
    // The current folder is taken once, so every group's relative destination resolves against the
    // same folder.
    const QString current = QDir::currentPath();
    while (!control.cancelled()) {
        UnpackerGroup group;
        if (control.cancelled() || !readUnpackerGroup(list, &group))
            break;
        // A group without items chooses nothing (an empty item list would mean every entry).
        if (group.zipFile.isEmpty() || group.items.isEmpty())
            continue;
        m_progress.setUpperText(group.zipFile);
        m_progress.setOverallPercent(0);
        m_unzip.lpszZipFile = group.zipFile;
        m_unzip.lpszDestination = destinationFor(group, m_settings, current);
        m_unzip.exactItems = unpackerItems(group.items);
        // The flag is reset before the call, so the first password question of each zip is still
        // asked.
        m_passwordAsked = false;
        // A false pass() ends the whole run, while a failed Run() only marks the failure and goes
        // on to the next group.
        if (!control.pass())
            break;
        if (!m_unzip.Run(HB_OP_EXTRACT))
            m_failed = true;
    }
    if (control.cancelled())
        m_failed = true;
    list.close();
    // The log closes after the last library call, so every line onMessage wrote comes before the
    // close.
    if (m_log)
        m_log->close();
}

// The repeated-password check comes before the log branch. In log mode, a second password question
// of the same zip therefore gets Cancel without writing another log line.
int UnpackerEngine::onMessage(int number, int, qint64, qint64, QString &text, QString &title,
                              int &result)
{
    if (number != HB_MSG_ITEM)
        text = removeBrandWord(text);
    if (number == HB_MSG_PASSWORD && m_passwordAsked) {
        // Asked once per zip: the entries the answer does not open are skipped and reported.
        result = HB_ID_CANCEL;
        // The text for a question is its answer, so an empty text with Cancel offers no password.
        text.clear();
        return 1;
    }
    // Each message is handled here in log mode with a return of 1, so the component shows no box.
    if (m_log) {
        switch (number) {
        case HB_MSG_OVERWRITE:
            m_log->writeLine(text + QStringLiteral(" No"));
            result = HB_ID_NO;
            break;
        case HB_MSG_PASSWORD:
            m_passwordAsked = true;
            m_log->writeLine(text + QStringLiteral(": no password in log mode, skipped"));
            text.clear();
            result = HB_ID_CANCEL;
            break;
        default:
            m_log->writeLine(text);
            break;
        }
        return 1;
    }
    // Per-item messages set no result in interactive mode and are dropped.
    if (number == HB_MSG_ITEM)
        return 1; // never a box per item
    // The flag is set before the box is shown, so later password questions of this zip take the
    // Cancel branch above.
    if (number == HB_MSG_PASSWORD)
        m_passwordAsked = true;
    // Returning 0 has the component show the box itself, with this title.
    title = unpackerTitle();
    return 0;
}

} // namespace hb::engines
