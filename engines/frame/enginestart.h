// SPDX-License-Identifier: GPL-3.0-or-later
// What the three engines share before and around their worker: the command line checks, the list
// file that stays open while the worker reads it, the log file of log mode, and the message rules.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <mutex>

namespace hb::engines {

// The separator word every engine command line starts with.
QString separatorWord(); // "kavel"

enum class StartCheck { Ok, NotForUser, DirectivesMissing, SettingsMissing };

// arguments: the command line without the program. The first must be "kavel" (exactly); the
// next fileCount arguments must name existing files, checked in order. With settingsFile, the
// last of them is a settings file, and SettingsMissing tells that it alone is missing.
StartCheck checkArguments(const QStringList &arguments, int fileCount, bool settingsFile = false);

// The settings file an engine reads and the preference editor that makes it.
struct SettingsFileKind
{
    QString description; // "compression", "decompression"
    QString editor;      // the editor's file name in the engine folder: "hbpackcfg"
};

// Shows the box of a failed check ("For internal use only." or "Directive(s) not found.", OK,
// the system's default caption) and returns the exit code (0 or 1); -1 for StartCheck::Ok. For a
// missing settings file (at settingsPath), "Directive(s) not found." is followed by an empty line
// and missingSettingsText().
int reportStartCheck(StartCheck check, const QString &settingsPath = {},
                     const SettingsFileKind &kind = {});

// Names the missing settings file and how to create it: with the preference editor beside the
// engine (its path and the file's, quoted), "OK" writes the editor's defaults.
QString missingSettingsText(const QString &settingsPath, const SettingsFileKind &kind);

// A list file, read one line at a time (CR LF or LF; the line without its end) while it stays open.
class ListFile
{
public:
    bool open(const QString &path);
    bool atEnd() const;
    QString readLine(); // the empty text at the end
    // The line's bytes as they are (names of files that are not UTF-8 keep their bytes).
    QByteArray readLineBytes();
    void close();
    QString errorString() const { return m_file.errorString(); }

private:
    QFile m_file;
};

// The log file of log mode: created (replacing one that exists) when opened, one line per message
// with CR LF, flushed at once so that a log is complete up to the moment the engine stops.
class EngineLog
{
public:
    bool open(const QString &path);
    bool isOpen() const;
    void writeLine(const QString &line);
    void close();
    QString errorString() const { return m_file.errorString(); }

private:
    mutable std::mutex m_mutex;
    QFile m_file;
};

// The library's brand word: the first "ZIPCORE" (without regard to case) is removed together with
// the one character after it; "ZIPCORE: not found" gives " not found".
QString removeBrandWord(const QString &text);

} // namespace hb::engines
