// SPDX-License-Identifier: GPL-3.0-or-later
// What the quick compress dialog does, without its window: it reads its command line and its
// state file "shellext.hbs", proposes the target zip, and on "OK" writes the state file and the
// list file, starts the compression engine with the user's compression settings, waits for it
// and deletes the list file.
#pragma once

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
bool writeState(const QString &path, const QuickPackState &state);

// The two command-line forms: sources; or "$", the zip dropped on, sources.
struct QuickPackArguments
{
    bool dropMode = false;
    QString dropZip;
    QStringList sources;
};
QuickPackArguments parseArguments(const QStringList &arguments); // without the program name

// The folder part of a path, up to and including its last "/" (empty without one).
QString folderPart(const QString &path);
// The part after the last "/".
QString namePart(const QString &path);
// folder + the source's name without its last extension + ".zip".
QString proposeZipName(const QString &folder, const QString &source);

// The sources in command-line order: folders go to the trees (recursive) or to the folders;
// everything else is a file.
struct SortedSources
{
    QStringList trees, folders, files;
};
SortedSources sortSources(const QStringList &sources, bool recursive);

// The lines of the list file for the compression engine: zip, trees, "$", folders, "$", files,
// "$".
QStringList listFileLines(const QString &zipPath, const SortedSources &sources);

// The values of the product key's "Zip Engine" subkey.
struct ZipEngine
{
    QString engine, settings, setup;
    static ZipEngine fromRegistry();
};

class QuickPack
{
public:
    QuickPack(const QStringList &arguments, const QString &ownFolder, const ZipEngine &engine);

    // False when there is nothing to compress into (no source, or drop mode without a zip).
    bool hasDirectives() const;
    bool dropMode() const { return m_args.dropMode; }
    const QuickPackArguments &arguments() const { return m_args; }
    QString sourceFolder() const { return m_sourceFolder; }
    const QuickPackState &state() const { return m_state; }
    QString statePath() const;
    QString ownFolder() const { return m_ownFolder; }

    // The proposal shown when the dialog opens.
    QString initialZipName() const;
    // "Store in the folder used previously" clicked: the name of zipName in the previous folder
    // (ticked) or in the source folder (cleared).
    QString moveToFolder(const QString &zipName, bool usePrevious) const;

    enum class Result { Done, EngineMissing, NoListFile };
    // "OK" after the window is hidden: state file, list file, engine started and waited for, list
    // file deleted. EngineMissing when the engine could not start (the list file then stays);
    // NoListFile, with listFileError(), when no list file could be made in the own folder.
    Result compress(const QString &zipName, bool enh, bool tree);
    QString lastListFile() const { return m_listFile; }
    int listFileError() const { return m_listFileError; }

    // "Setup...": the compression preferences editor on the user's settings, not waited for.
    bool startSetup() const;

private:
    QuickPackArguments m_args;
    QString m_ownFolder;
    ZipEngine m_engine;
    QString m_sourceFolder;
    QuickPackState m_state;
    QString m_listFile;
    int m_listFileError = 0;
};

} // namespace hb::quickpack
