// SPDX-License-Identifier: GPL-3.0-or-later
// The compression engine without its window: the settings applied to the writing component, the
// jobs of the list file, the worker loop with its one call per job, and the message rules of log
// and interactive mode.
#pragma once

#include "common/settingsfile.h"
#include "engines/frame/engineprogress.h"
#include "engines/frame/enginestart.h"
#include "engines/packer/zipwriter.h"

#include <QStringList>

namespace hb::engines {

// The program's title and the caption of its boxes.
QString packerTitle(); // "Orvanta Zip"

// What the settings file makes of the component before the first job.
struct PackerSetup
{
    ZipWriterProperties properties;
    int action = HB_OP_ADD; // the operation of every call: 4, 3 or 1
    int priority = 3;       // of the worker thread
    QString logFile;        // empty: interactive

    bool actionIsValid() const;
    // The text of the refusal of another action, naming the settings line.
    QString invalidActionText(const QString &settingsPath) const;
};

// The component's starting state: ZipFormats {QuietFlag}, wZipSubOptions {ZSO_MINORCANCEL,
// ZSO_SKIPLOCKEDFILES}, Options {IncludeSysHiddenFlag}, no multi-volume control.
ZipWriterProperties initialWriterProperties();
// Applies the sixteen lines; with spanning on, growth in place is switched off.
PackerSetup applyCompressionSettings(const hb::common::CompressionSettings &settings);

// One job of the list file. Paths keep the bytes of their lines: any name a file system allows
// (quotes, "*", blanks, backslashes, bytes that are not UTF-8) is a literal path.
struct PackerJob
{
    QString zipFile;
    QByteArrayList trees;   // each compressed with everything beneath it
    QByteArrayList folders; // only the files directly inside
    QByteArrayList files;

    bool operator==(const PackerJob &) const = default;
};

// Reads the next job (target line, then three sections each ended by "$" or by the end of the
// file; empty lines name nothing); false when the file is at its end.
bool readPackerJob(ListFile &list, PackerJob *job);

// The exact items of the job's one library call, unquoted: trees, folders, then files.
TZipItems packerItems(const PackerJob &job);

class PackerEngine
{
public:
    // log is null in interactive mode.
    PackerEngine(const PackerSetup &setup, ZipWriter &writer, EngineProgress &progress,
                 EngineLog *log);

    // The worker: every job of the list, then the list (and log) are closed.
    void run(EngineControl &control, ListFile &list);

    // 0 when every library call succeeded; 2 when one failed or the run was cancelled. "Nothing
    // to do" (HB_ZE_NONE) fails an add (4, 3: nothing of what the call named was compressed) but
    // not a bring-up-to-date (1), where it means the zip is already current.
    int exitCode() const { return m_failed ? 2 : 0; }

    // The callbacks the component gets (public for tests).
    bool onMajor(const QString &text, int percent);
    bool onMinor(const QString &itemText, int percent);
    int onMessage(int number, int boxType, qint64 param1, qint64 param2, QString &text,
                  QString &title, int &result);

private:
    void call(EngineControl &control, const TZipItems &items);

    PackerSetup m_setup;
    ZipWriter &m_writer;
    EngineProgress &m_progress;
    EngineLog *m_log;
    ZipWriterCallbacks m_callbacks;
    bool m_failed = false;
};

} // namespace hb::engines
