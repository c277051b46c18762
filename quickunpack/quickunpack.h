// SPDX-License-Identifier: GPL-3.0-or-later
// What the quick decompress program does, without its window. It gets the paths of the files
// chosen in a file manager, keeps the zip files among them (the others are reported once and
// skipped), proposes a target folder, and on "OK" writes one list file with a job per zip file
// (zip, target folder, one "folder/*.*" line per folder of the zip that holds files, "$"), starts
// the decompression engine with the user's decompression settings, waits for it, and deletes the
// list file.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace hb::quickunpack {

// "shellunz.hbs" beside the program: 2 lines, written by the settings-file rules.
struct QuickUnpackState
{
    bool enh = false;       // 1 "Extract to the folder used previously"
    QString previousFolder; // 2 the last target folder, with its trailing "/"

    bool operator==(const QuickUnpackState &) const = default;
};

QString stateFileName(); // "shellunz.hbs"
// A missing or unreadable file gives the defaults; missing lines read as false and empty.
QuickUnpackState readState(const QString &path);
bool writeState(const QString &path, const QuickUnpackState &state);

// The values of the product key's "Unzip Engine" subkey.
struct UnzipEngine
{
    QString engine, settings, setup;
    static UnzipEngine fromRegistry();
};

// The folders holding files of a zip, or nullopt when the path is not a zip file.
using ZipReader = std::function<std::optional<QStringList>(const QString &path)>;

struct ZipJob
{
    QString zip;
    QStringList folders; // "" top level, else "a/b/"
};

// The lines of the list file: for each zip, its path, the target folder, folder + "*.*" for each
// folder with files, "$".
QStringList listFileLines(const QList<ZipJob> &jobs, const QString &targetFolder);

// A folder as the edit shows it and the list file names it: without a trailing "/" (but "/").
QString withoutTrailingSlash(const QString &folder);
QString withTrailingSlash(const QString &folder);

class QuickUnpack
{
public:
    QuickUnpack(const QStringList &arguments, const QString &ownFolder, const UnzipEngine &engine,
                const ZipReader &reader);

    bool hasArguments() const { return !m_arguments.isEmpty(); }
    const QList<ZipJob> &zips() const { return m_zips; }
    const QStringList &notZips() const { return m_notZips; }
    // The box that lists the paths skipped (empty when every path is a zip file).
    QString notZipText() const;

    const QuickUnpackState &state() const { return m_state; }
    QString statePath() const;
    QString ownFolder() const { return m_ownFolder; }
    QString sourceFolder() const { return m_sourceFolder; } // folder of the first zip, with "/"

    // The proposal: the previous folder when enh is ticked, else the first zip's folder.
    QString initialTarget() const;
    QString targetFor(bool usePrevious) const;

    enum class Result { Done, EngineMissing, NoListFile, NoTargetFolder };
    // "OK": the target folder is made when missing (NoTargetFolder, with lastError(), when it
    // cannot be); state file; list file (NoListFile when none can be made); engine started and
    // waited for (EngineMissing when it cannot start); the list file is deleted.
    Result prepareTarget(const QString &target);
    Result extract(const QString &target, bool enh);
    int lastError() const { return m_lastError; }
    QString lastListFile() const { return m_listFile; }

    // "Setup...": the decompression preferences editor on the user's settings, not waited for.
    bool startSetup() const;

private:
    QStringList m_arguments;
    QString m_ownFolder;
    UnzipEngine m_engine;
    QList<ZipJob> m_zips;
    QStringList m_notZips;
    QString m_sourceFolder;
    QuickUnpackState m_state;
    QString m_listFile;
    int m_lastError = 0;
};

} // namespace hb::quickunpack
