// SPDX-License-Identifier: GPL-3.0-or-later
// What the quick decompress program does, without its window. It gets the paths of the files
// chosen in a file manager, keeps the zip files among them (the others are reported once and
// skipped), proposes a target folder, and on "OK" runs the decompression engine with the user's
// decompression settings on one list (common/enginerun.h) that holds a group per zip file: zip,
// target folder, one "folder/*.*" line per folder of the zip that holds files and one "folder/"
// line per stored folder that holds nothing, "$".
#pragma once

#include "common/enginerun.h"
#include "platform/textfile.h"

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
bool writeState(const QString &path, const QuickUnpackState &state,
                platform::FileError *error = nullptr);

// The values of the product key's "Unzip Engine" subkey; a missing value is the one of the
// installation at installationFolder (see the quick compress dialog).
struct UnzipEngine
{
    QString engine, settings, setup;
    static UnzipEngine fromRegistry(const QString &installationFolder);
};

// The item lines that extract a whole zip ("folder/*.*" for every folder with files, "folder/"
// for every stored folder that holds nothing), or nullopt when the path is not a zip file.
using ZipReader = std::function<std::optional<QStringList>(const QString &path)>;

struct ZipJob
{
    QString zip;
    QStringList items;
};

// The job for the engine: for each zip, a group of its path, the target folder and its items.
common::ExtractJob extractJob(const QList<ZipJob> &zips, const QString &targetFolder);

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

    // The proposal: the previous folder when enh is ticked and there is one, else the first
    // zip's folder. Never empty.
    QString initialTarget() const;
    QString targetFor(bool usePrevious) const;
    // The folder as typed, a relative one taken from the first zip's folder.
    QString absoluteTarget(const QString &target) const;

    // "OK", first step: the target folder is made when missing; false, with lastError(), when it
    // cannot be (the dialog stays).
    bool prepareTarget(const QString &target);
    int lastError() const { return m_lastError; }

    struct Outcome
    {
        platform::FileError stateError; // the state file could not be written (the job still ran)
        common::EngineOutcome engine;
    };
    // "OK", second step, after the window is hidden: state file, then the engine, waited for.
    Outcome extract(const QString &target, bool enh);
    // The boxes about a failed state file or run; returns the program's exit code (0 when the
    // engine reported the job done, see common::reportEngineOutcome).
    int report(const QString &target, const Outcome &outcome) const;

    // "Setup...": the decompression preferences editor on the user's settings, not waited for.
    bool startSetup() const;

private:
    common::EngineRun engineRun() const;

    QStringList m_arguments;
    QString m_ownFolder;
    UnzipEngine m_engine;
    QList<ZipJob> m_zips;
    QStringList m_notZips;
    QString m_sourceFolder;
    QuickUnpackState m_state;
    int m_lastError = 0;
};

} // namespace hb::quickunpack
