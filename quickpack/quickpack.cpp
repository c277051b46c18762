// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickpack/quickpack.h"

#include "common/productkey.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/textfile.h"
#include "quickpack/logging.h"

#include <QFile>
#include <QFileInfo>

namespace hb::quickpack {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

} // namespace

QString stateFileName()
{
    return QStringLiteral("shellext.hbs");
}

QuickPackState readState(const QString &path)
{
    QStringList lines;
    if (!platform::readTextLines(path, &lines))
        return {};
    const auto line = [&](int i) { return i < lines.size() ? lines.at(i) : QString(); };
    QuickPackState s;
    s.enh = line(0) == QStringLiteral("TRUE");
    s.tree = line(1) == QStringLiteral("TRUE");
    s.previousFolder = line(2);
    return s;
}

bool writeState(const QString &path, const QuickPackState &s)
{
    QString folder = s.previousFolder;
    folder.remove(QLatin1Char('\r'));
    folder.remove(QLatin1Char('\n'));
    platform::FileError error;
    if (platform::writeTextLines(path, {boolText(s.enh), boolText(s.tree), folder}, &error))
        return true;
    qCWarning(lcQuickPack) << "cannot write" << path << error.error;
    return false;
}

QuickPackArguments parseArguments(const QStringList &arguments)
{
    QuickPackArguments a;
    if (!arguments.isEmpty() && arguments.first() == QStringLiteral("$")) {
        a.dropMode = true;
        a.dropZip = arguments.value(1);
        a.sources = arguments.mid(2);
    } else {
        a.sources = arguments;
    }
    return a;
}

QString folderPart(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString namePart(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString proposeZipName(const QString &folder, const QString &source)
{
    QString name = namePart(source);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return folder + name + QStringLiteral(".zip");
}

SortedSources sortSources(const QStringList &sources, bool recursive)
{
    SortedSources s;
    for (const QString &source : sources) {
        if (QFileInfo(source).isDir())
            (recursive ? s.trees : s.folders).append(source);
        else
            s.files.append(source);
    }
    return s;
}

QStringList listFileLines(const QString &zipPath, const SortedSources &s)
{
    const QString end = QStringLiteral("$");
    QStringList lines{zipPath};
    lines << s.trees << end << s.folders << end << s.files << end;
    return lines;
}

ZipEngine ZipEngine::fromRegistry()
{
    ZipEngine e;
    e.engine = common::readProductValue(common::zipEngineKey(), QStringLiteral("Engine"));
    e.settings = common::readProductValue(common::zipEngineKey(), QStringLiteral("Settings"));
    e.setup = common::readProductValue(common::zipEngineKey(), QStringLiteral("Setup"));
    return e;
}

QuickPack::QuickPack(const QStringList &arguments, const QString &ownFolder,
                     const ZipEngine &engine)
    : m_args(parseArguments(arguments)), m_ownFolder(ownFolder), m_engine(engine)
{
    if (!m_ownFolder.isEmpty() && !m_ownFolder.endsWith(QLatin1Char('/')))
        m_ownFolder += QLatin1Char('/');
    m_sourceFolder = folderPart(m_args.sources.value(0));
    m_state = readState(statePath());
}

bool QuickPack::hasDirectives() const
{
    return m_args.dropMode ? !m_args.dropZip.isEmpty() : !m_args.sources.isEmpty();
}

QString QuickPack::statePath() const
{
    return m_ownFolder + stateFileName();
}

QString QuickPack::initialZipName() const
{
    if (m_args.dropMode)
        return m_args.dropZip;
    const QString folder = m_state.enh ? m_state.previousFolder : m_sourceFolder;
    return proposeZipName(folder, m_args.sources.value(0));
}

QString QuickPack::moveToFolder(const QString &zipName, bool usePrevious) const
{
    return (usePrevious ? m_state.previousFolder : m_sourceFolder) + namePart(zipName);
}

QuickPack::Result QuickPack::compress(const QString &zipName, bool enh, bool tree)
{
    m_state.enh = enh;
    m_state.tree = tree;
    m_state.previousFolder = folderPart(zipName);
    writeState(statePath(), m_state); // like the other option files, a failed write is not fatal

    m_listFileError = 0;
    m_listFile = platform::createTempFileName(m_ownFolder, QStringLiteral("hbs"), &m_listFileError);
    if (m_listFile.isEmpty()) {
        qCWarning(lcQuickPack) << "no list file in" << m_ownFolder << m_listFileError;
        return Result::NoListFile;
    }
    platform::FileError fileError;
    if (!platform::writeTextLines(
            m_listFile, listFileLines(zipName, sortSources(m_args.sources, tree)), &fileError))
        qCWarning(lcQuickPack) << "cannot write" << m_listFile << fileError.error;

    // "<Engine>" kavel "<list file>" "<Settings>", handed over as arguments so that no path
    // is split again.
    const platform::StartResult started = platform::startProgram(
        m_engine.engine, {QStringLiteral("kavel"), m_listFile, m_engine.settings});
    if (!started.ok()) {
        qCWarning(lcQuickPack) << "cannot start" << m_engine.engine << started.error;
        return Result::EngineMissing;
    }
    platform::waitForProgram(started.pid);
    QFile::remove(m_listFile);
    return Result::Done;
}

bool QuickPack::startSetup() const
{
    int error = 0;
    if (platform::startDetached(m_engine.setup, {m_engine.settings}, {}, &error))
        return true;
    qCWarning(lcQuickPack) << "cannot start" << m_engine.setup << error;
    return false;
}

} // namespace hb::quickpack
