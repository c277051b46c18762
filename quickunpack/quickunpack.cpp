// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickunpack/quickunpack.h"

#include "common/productkey.h"
#include "platform/folders.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "quickunpack/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace hb::quickunpack {

QString stateFileName()
{
    // Only the file name; statePath joins it to the program's own folder.
    return QStringLiteral("shellunz.hbs");
}

QuickUnpackState readState(const QString &path)
{
    QStringList lines;
    // An unreadable file gives a default state: enh false and no previous folder.
    if (!platform::readTextLines(path, &lines))
        return {};
    QuickUnpackState s;
    // Only the exact text "TRUE" ticks the box, so "true" or any other text reads as false.
    s.enh = lines.value(0) == QStringLiteral("TRUE");
    s.previousFolder = lines.value(1);
    return s;
}

bool writeState(const QString &path, const QuickUnpackState &s, platform::FileError *error)
{
    // CR and LF are stripped so the folder stays on the second line. A newline inside it would
    // split it across lines, and readState would then read back only the first part.
    QString folder = s.previousFolder;
    folder.remove(QLatin1Char('\r'));
    folder.remove(QLatin1Char('\n'));
    platform::FileError failure;
    if (platform::writeTextLines(
            path, {s.enh ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), folder}, &failure))
        return true;
    // The failure is logged and copied out when asked for. extract runs the engine anyway.
    qCWarning(lcQuickUnpack) << "cannot write" << path << failure.error;
    if (error)
        *error = failure;
    return false;
}

UnzipEngine UnzipEngine::fromRegistry(const QString &installationFolder)
{
    // These are the values for the given installation, used wherever the registry has none.
    const common::EngineValues own = common::engineValuesFor(installationFolder);
    const auto value = [](const char *name, const QString &fallback) {
        const QString v =
            common::readProductValue(common::unzipEngineKey(), QString::fromLatin1(name));
        // An empty registry value counts as missing. For example, with no "Settings" value the
        // result is own.unzipSettings.
        return v.isEmpty() ? fallback : v;
    };
    return {value("Engine", own.unzipEngine), value("Settings", own.unzipSettings),
            value("Setup", own.unzipSetup)};
}

QString withoutTrailingSlash(const QString &folder)
{
    QString f = folder;
    // The loop stops at size 1, so the root "/" survives. For example, "/a//" becomes "/a" and "/"
    // stays "/".
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}

QString withTrailingSlash(const QString &folder)
{
    // An empty folder stays empty instead of becoming "/". For example, "a" becomes "a/" and "a/"
    // is kept as it is.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

common::ExtractJob extractJob(const QList<ZipJob> &zips, const QString &targetFolder)
{
    // Every group shares the same target, encoded once into the local file-name encoding without
    // its trailing slash.
    common::ExtractJob job{common::ExtractLayout::Expand, {}};
    const QByteArray target = QFile::encodeName(withoutTrailingSlash(targetFolder));
    for (const ZipJob &zip : zips)
        job.groups.append({QFile::encodeName(zip.zip), target, zip.items});
    return job;
}

QuickUnpack::QuickUnpack(const QStringList &arguments, const QString &ownFolder,
                         const UnzipEngine &engine, const ZipReader &reader)
    : m_arguments(arguments), m_ownFolder(withTrailingSlash(ownFolder)), m_engine(engine)
{
    for (const QString &argument : arguments) {
        // A relative path is taken from the current folder, so the first zip's folder is a real
        // one.
        const QString path = argument.startsWith(QLatin1Char('/')) || argument.isEmpty()
                                 ? argument
                                 : QDir::currentPath() + QLatin1Char('/') + argument;
        // The reader decides: items make a zip job in argument order, and nullopt puts the path on
        // the skipped list.
        std::optional<QStringList> items = reader(path);
        if (items)
            m_zips.append({path, *items});
        else
            m_notZips.append(path);
    }
    if (!m_zips.isEmpty()) {
        const QString &first = m_zips.first().zip;
        // The source folder keeps its trailing slash: "/home/u/a.zip" gives "/home/u/". It stays
        // empty when there is no zip.
        m_sourceFolder = first.left(first.lastIndexOf(QLatin1Char('/')) + 1);
    }
    // The state is read last, because statePath needs m_ownFolder, which is set in the initializer
    // list.
    m_state = readState(statePath());
}

QString QuickUnpack::notZipText() const
{
    if (m_notZips.isEmpty())
        return {};
    return QStringLiteral("These files are not zip files and are skipped:\n\n") +
           m_notZips.join(QLatin1Char('\n'));
}

QString QuickUnpack::statePath() const
{
    // m_ownFolder always ends in "/" after the constructor, so plain concatenation is enough.
    return m_ownFolder + stateFileName();
}

QString QuickUnpack::initialTarget() const
{
    return targetFor(m_state.enh);
}

QString QuickUnpack::targetFor(bool usePrevious) const
{
    // When the box is ticked but no folder is stored yet, the first zip's folder is used. For
    // example, with "/data/out/" stored the result is "/data/out".
    const bool previous = usePrevious && !m_state.previousFolder.isEmpty();
    return withoutTrailingSlash(previous ? m_state.previousFolder : m_sourceFolder);
}

QString QuickUnpack::absoluteTarget(const QString &target) const
{
    // A relative name is appended to the source folder, which ends in "/". For example, "out"
    // becomes "/home/u/out". An empty target is returned as is, and prepareTarget refuses it.
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return target;
    return m_sourceFolder + target;
}

bool QuickUnpack::prepareTarget(const QString &typed)
{
    // The error is cleared so that a failure from an earlier OK does not linger.
    m_lastError = 0;
    const QString target = absoluteTarget(typed);
    const QFileInfo info(target);
    // An existing folder is accepted without touching anything.
    if (info.isDir())
        return true;
    // errno is cleared so that a stale value is never reported.
    errno = 0;
    if (target.isEmpty() || info.exists() || !QDir().mkpath(target)) {
        // A path taken by a file gives ENOTDIR. An empty target never reaches mkpath, leaving
        // errno at 0, so it gives ENOENT. A failed mkpath gives its errno, or ENOENT when none was
        // set.
        m_lastError = info.exists() ? ENOTDIR : (errno ? errno : ENOENT);
        qCWarning(lcQuickUnpack) << "cannot make the target folder" << target << m_lastError;
        return false;
    }
    return true;
}

QuickUnpack::Outcome QuickUnpack::extract(const QString &typed, bool enh)
{
    Outcome outcome;
    const QString target = absoluteTarget(typed);
    // The state takes the choices before the run. The folder is stored with a trailing "/", while
    // an empty target keeps the old folder.
    m_state.enh = enh;
    if (!target.isEmpty())
        m_state.previousFolder = withTrailingSlash(target);
    // A write failure is only recorded in the outcome; the extraction still runs.
    writeState(statePath(), m_state, &outcome.stateError);

    // The same absolute target goes to every zip's group, and runEngineJob waits for the engine.
    outcome.engine = common::runEngineJob(engineRun(), extractJob(m_zips, target));
    return outcome;
}

common::EngineRun QuickUnpack::engineRun() const
{
    common::EngineRun run;
    run.program = m_engine.engine;
    run.settingsFile = m_engine.settings;
    run.listFolder = m_ownFolder;
    run.caption = QStringLiteral("Orvanta Unzip");
    return run;
}

int QuickUnpack::report(const QString &target, const Outcome &outcome) const
{
    const common::EngineRun run = engineRun();
    // The warning about the state file comes before any box about the engine.
    if (!outcome.stateError.ok()) // the choices are not remembered for the next run
        platform::messageBox(outcome.stateError.message(), run.caption, platform::MsgIcon::Warning);
    common::EngineWords words;
    words.missingText = QStringLiteral("Orvanta Unzip Module missing. Please re-install Harbel.");
    // The absolute form is used, so a relative entry is shown with its full path.
    words.work =
        QStringLiteral("Decompressing into \"") + absoluteTarget(target) + QLatin1Char('"');
    words.engineName = QStringLiteral("decompression engine");
    return common::reportEngineOutcome(run, outcome.engine, words);
}

bool QuickUnpack::startSetup() const
{
    int error = 0;
    // The settings file is the only argument. The program is started detached and not waited for,
    // and error receives the reason on failure.
    if (platform::startDetached(m_engine.setup, {m_engine.settings}, {}, &error))
        return true;
    qCWarning(lcQuickUnpack) << "cannot start" << m_engine.setup << error;
    return false;
}

} // namespace hb::quickunpack
