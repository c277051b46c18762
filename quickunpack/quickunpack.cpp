// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickunpack/quickunpack.h"

#include "common/productkey.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/textfile.h"
#include "quickunpack/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace hb::quickunpack {

QString stateFileName()
{
    return QStringLiteral("shellunz.hbs");
}

QuickUnpackState readState(const QString &path)
{
    QStringList lines;
    if (!platform::readTextLines(path, &lines))
        return {};
    QuickUnpackState s;
    s.enh = lines.value(0) == QStringLiteral("TRUE");
    s.previousFolder = lines.value(1);
    return s;
}

bool writeState(const QString &path, const QuickUnpackState &s)
{
    QString folder = s.previousFolder;
    folder.remove(QLatin1Char('\r'));
    folder.remove(QLatin1Char('\n'));
    platform::FileError error;
    if (platform::writeTextLines(
            path, {s.enh ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), folder}, &error))
        return true;
    qCWarning(lcQuickUnpack) << "cannot write" << path << error.error;
    return false;
}

UnzipEngine UnzipEngine::fromRegistry()
{
    UnzipEngine e;
    e.engine = common::readProductValue(common::unzipEngineKey(), QStringLiteral("Engine"));
    e.settings = common::readProductValue(common::unzipEngineKey(), QStringLiteral("Settings"));
    e.setup = common::readProductValue(common::unzipEngineKey(), QStringLiteral("Setup"));
    return e;
}

QString withoutTrailingSlash(const QString &folder)
{
    QString f = folder;
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}

QString withTrailingSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QStringList listFileLines(const QList<ZipJob> &jobs, const QString &targetFolder)
{
    QStringList lines;
    for (const ZipJob &job : jobs) {
        lines << job.zip << withoutTrailingSlash(targetFolder);
        for (const QString &folder : job.folders)
            lines << folder + QStringLiteral("*.*");
        lines << QStringLiteral("$");
    }
    return lines;
}

QuickUnpack::QuickUnpack(const QStringList &arguments, const QString &ownFolder,
                         const UnzipEngine &engine, const ZipReader &reader)
    : m_arguments(arguments), m_ownFolder(withTrailingSlash(ownFolder)), m_engine(engine)
{
    for (const QString &path : arguments) {
        std::optional<QStringList> folders = reader(path);
        if (folders)
            m_zips.append({path, *folders});
        else
            m_notZips.append(path);
    }
    if (!m_zips.isEmpty()) {
        const QString &first = m_zips.first().zip;
        m_sourceFolder = first.left(first.lastIndexOf(QLatin1Char('/')) + 1);
    }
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
    return m_ownFolder + stateFileName();
}

QString QuickUnpack::initialTarget() const
{
    return targetFor(m_state.enh);
}

QString QuickUnpack::targetFor(bool usePrevious) const
{
    return withoutTrailingSlash(usePrevious ? m_state.previousFolder : m_sourceFolder);
}

QuickUnpack::Result QuickUnpack::prepareTarget(const QString &target)
{
    m_lastError = 0;
    const QFileInfo info(target);
    if (info.isDir())
        return Result::Done;
    errno = 0;
    if (target.isEmpty() || info.exists() || !QDir().mkpath(target)) {
        m_lastError = info.exists() ? ENOTDIR : (errno ? errno : ENOENT);
        qCWarning(lcQuickUnpack) << "cannot make the target folder" << target << m_lastError;
        return Result::NoTargetFolder;
    }
    return Result::Done;
}

QuickUnpack::Result QuickUnpack::extract(const QString &target, bool enh)
{
    m_state.enh = enh;
    m_state.previousFolder = withTrailingSlash(target);
    writeState(statePath(), m_state); // like the other option files, a failed write is not fatal

    m_lastError = 0;
    m_listFile = platform::createTempFileName(m_ownFolder, QStringLiteral("hbs"), &m_lastError);
    if (m_listFile.isEmpty()) {
        qCWarning(lcQuickUnpack) << "no list file in" << m_ownFolder << m_lastError;
        return Result::NoListFile;
    }
    platform::FileError fileError;
    if (!platform::writeTextLines(m_listFile, listFileLines(m_zips, target), &fileError))
        qCWarning(lcQuickUnpack) << "cannot write" << m_listFile << fileError.error;

    const platform::StartResult started = platform::startProgram(
        m_engine.engine, {QStringLiteral("kavel"), m_listFile, m_engine.settings});
    if (!started.ok()) {
        m_lastError = started.error;
        qCWarning(lcQuickUnpack) << "cannot start" << m_engine.engine << started.error;
        QFile::remove(m_listFile);
        return Result::EngineMissing;
    }
    platform::waitForProgram(started.pid);
    QFile::remove(m_listFile);
    return Result::Done;
}

bool QuickUnpack::startSetup() const
{
    int error = 0;
    if (platform::startDetached(m_engine.setup, {m_engine.settings}, {}, &error))
        return true;
    qCWarning(lcQuickUnpack) << "cannot start" << m_engine.setup << error;
    return false;
}

} // namespace hb::quickunpack
