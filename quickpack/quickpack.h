// SPDX-License-Identifier: GPL-3.0-or-later
// What the quick compress dialog does, without its window: it reads its command line and its
// state file "shellext.hbs", proposes the target zip, and on "OK" writes the state file and runs
// the compression engine on one job (common/enginerun.h) with the user's compression settings.
//
// Sources are carried byte for byte as the command line gave them (a file name need not be
// UTF-8); a relative source is taken from the current folder, so every folder the dialog proposes
// or records is a real one.
#pragma once

#include "common/enginerun.h"
#include "platform/textfile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace hb::quickpack {

// "shellext.hbs" in the program's own folder: 3 lines, written by the settings-file rules.
struct QuickPackState
{
    bool enh = false;       // 1 "Store in the folder used previously"
    bool tree = true;       // 2 "Compress recursively (include sub-folders)"
    QString previousFolder; // 3 the folder, with its trailing "/", of the last target zip

    bool operator==(const QuickPackState &) const = default;
};

QString stateFileName(); // "shellext.hbs"

// A missing or unreadable file gives the defaults above; missing lines read as false and empty.
QuickPackState readState(const QString &path);
bool writeState(const QString &path, const QuickPackState &state,
                platform::FileError *error = nullptr);

// The two command-line forms: sources; or "$", the zip dropped on, sources. Relative paths are
// taken from currentFolder (which ends with "/").
struct QuickPackArguments
{
    bool dropMode = false;
    QByteArray dropZip;
    QList<QByteArray> sources;
};
QuickPackArguments parseArguments(const QList<QByteArray> &arguments,
                                  const QByteArray &currentFolder);

// The folder part of a path, up to and including its last "/" (empty without one).
QByteArray folderPart(const QByteArray &path);
QString folderPart(const QString &path);
// The part after the last "/".
QByteArray namePart(const QByteArray &path);
QString namePart(const QString &path);
// folder + the source's name without its last extension + ".zip".
QByteArray proposeZipName(const QByteArray &folder, const QByteArray &source);

// The sources in command-line order: folders (links to folders too) go to the trees (recursive)
// or to the folders; everything else is a file.
struct SortedSources
{
    QList<QByteArray> trees, folders, files;
};
SortedSources sortSources(const QList<QByteArray> &sources, bool recursive);

// The values of the product key's "Zip Engine" subkey. A value that is missing (no Studio or
// setup program has registered an installation yet) is the one of the installation at
// installationFolder, so a fresh copy of the installation works by itself.
struct ZipEngine
{
    QString engine, settings, setup;
    static ZipEngine fromRegistry(const QString &installationFolder);
};

class QuickPack
{
public:
    QuickPack(const QList<QByteArray> &arguments, const QString &ownFolder, const ZipEngine &engine,
              const QByteArray &currentFolder);
    // For callers holding the arguments as text.
    QuickPack(const QStringList &arguments, const QString &ownFolder, const ZipEngine &engine);

    // False when there is nothing to compress into (no source, or drop mode without a zip).
    bool hasDirectives() const;
    bool dropMode() const { return m_args.dropMode; }
    const QuickPackArguments &arguments() const { return m_args; }
    QString sourceFolder() const; // the first source's folder, with its trailing "/"
    const QuickPackState &state() const { return m_state; }
    QString statePath() const;
    QString ownFolder() const { return m_ownFolder; }
    // Where "Save As..." starts: the previous folder, or the source folder when there is none.
    QString saveDialogFolder() const;

    // The proposal shown when the dialog opens.
    QString initialZipName() const;
    // "Store in the folder used previously" clicked: the name of zipName in the previous folder
    // (ticked; the source folder while there is no previous folder) or in the source folder.
    QString moveToFolder(const QString &zipName, bool usePrevious) const;
    // The path the engine gets for the name shown: exactly the bytes of a proposal made from the
    // command line, else the text as the file system spells it; a relative name is taken from the
    // source folder.
    QByteArray zipPath(const QString &zipName) const;

    struct Outcome
    {
        QByteArray zip;
        platform::FileError stateError; // the state file could not be written (the job still ran)
        common::EngineOutcome engine;
    };
    // "OK" after the window is hidden: state file, then the engine on the one job, waited for.
    Outcome compress(const QString &zipName, bool enh, bool tree);
    // The boxes about a failed state file or run; returns the program's exit code (0 when the
    // engine reported the job done, see common::reportEngineOutcome).
    int report(const Outcome &outcome) const;

    // "Setup...": the compression preferences editor on the user's settings, not waited for.
    bool startSetup() const;

private:
    common::EngineRun engineRun() const;
    QString shown(const QByteArray &path) const; // a path as the edit shows it, remembered
    QString previousOrSourceFolder() const;

    QuickPackArguments m_args;
    QString m_ownFolder;
    ZipEngine m_engine;
    QuickPackState m_state;
    mutable QHash<QString, QByteArray> m_shownPaths;
};

} // namespace hb::quickpack
