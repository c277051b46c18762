// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickpack/quickpack.h"

#include "common/productkey.h"
#include "platform/folders.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "quickpack/logging.h"

#include <QFile>

#include <sys/stat.h>

namespace hb::quickpack {

namespace {

QString boolText(bool value)
{
    // readState compares against exactly these texts, so any other text reads back as false.
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

QByteArray absoluteIn(const QByteArray &path, const QByteArray &folder)
{
    // The folder must end with "/". For example, "a.txt" in "/w/" becomes "/w/a.txt", while
    // "/x/a.txt" stays as it is.
    return path.startsWith('/') ? path : folder + path;
}

bool isFolder(const QByteArray &path)
{
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder. A path that cannot be examined
    // counts as a file.
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString valueOr(const QString &value, const QString &fallback)
{
    return value.isEmpty() ? fallback : value;
}

} // namespace

QString stateFileName()
{
    return QStringLiteral("shellext.hbs");
}

// The file is read once, in the constructor. A line must be exactly "TRUE" to read as true.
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

bool writeState(const QString &path, const QuickPackState &s, platform::FileError *error)
{
    // CR and LF are removed so the folder stays on the third line and reads back whole.
    QString folder = s.previousFolder;
    folder.remove(QLatin1Char('\r'));
    folder.remove(QLatin1Char('\n'));
    platform::FileError failure;
    if (platform::writeTextLines(path, {boolText(s.enh), boolText(s.tree), folder}, &failure))
        return true;
    qCWarning(lcQuickPack) << "cannot write" << path << failure.error;
    if (error)
        *error = failure;
    return false;
}

// Drop mode holds only when "$" is the first argument; a "$" anywhere else is a source. Example:
// "$", "out.zip", "a" in "/w/" gives dropZip "/w/out.zip" and sources "/w/a". An empty zip
// argument leaves dropZip empty, and hasDirectives then reports nothing to do. Fewer than three
// arguments give mid(2) an empty list.
QuickPackArguments parseArguments(const QList<QByteArray> &arguments,
                                  const QByteArray &currentFolder)
{
    QuickPackArguments a;
    QList<QByteArray> sources = arguments;
    if (!arguments.isEmpty() && arguments.first() == "$") {
        a.dropMode = true;
        if (arguments.size() > 1 && !arguments.at(1).isEmpty())
            a.dropZip = absoluteIn(arguments.at(1), currentFolder);
        sources = arguments.mid(2);
    }
    for (const QByteArray &source : std::as_const(sources))
        if (!source.isEmpty())
            a.sources << absoluteIn(source, currentFolder);
    return a;
}

QByteArray folderPart(const QByteArray &path)
{
    // Without a "/", lastIndexOf returns -1 and left(0) gives an empty folder. For example,
    // "/w/a.txt" gives "/w/".
    return path.left(path.lastIndexOf('/') + 1);
}

QString folderPart(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QByteArray namePart(const QByteArray &path)
{
    // Without a "/", mid(0) returns the whole path.
    return path.mid(path.lastIndexOf('/') + 1);
}

QString namePart(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Only the last extension goes. For example, folder "/z/" and source "/w/report.tar.gz" give
// "/z/report.tar.zip"; a name without a dot keeps all of it.
QByteArray proposeZipName(const QByteArray &folder, const QByteArray &source)
{
    QByteArray name = namePart(source);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0)
        name.truncate(dot);
    return folder + name + ".zip";
}

// Each list keeps the command-line order of its entries; recursive only decides which folder list
// takes a folder.
SortedSources sortSources(const QList<QByteArray> &sources, bool recursive)
{
    SortedSources s;
    for (const QByteArray &source : sources) {
        if (isFolder(source))
            (recursive ? s.trees : s.folders).append(source);
        else
            s.files.append(source);
    }
    return s;
}

// Each of the three values falls back on its own, so a key holding only "Engine" still takes the
// settings and setup paths from the installation.
ZipEngine ZipEngine::fromRegistry(const QString &installationFolder)
{
    const common::EngineValues own = common::engineValuesFor(installationFolder);
    const auto value = [](const char *name) {
        return common::readProductValue(common::zipEngineKey(), QString::fromLatin1(name));
    };
    return {valueOr(value("Engine"), own.zipEngine), valueOr(value("Settings"), own.zipSettings),
            valueOr(value("Setup"), own.zipSetup)};
}

// The current folder gets its trailing "/" before parsing because absoluteIn only concatenates.
// The own folder gets the same treatment so statePath() forms a path.
QuickPack::QuickPack(const QList<QByteArray> &arguments, const QString &ownFolder,
                     const ZipEngine &engine, const QByteArray &currentFolder)
    : m_args(parseArguments(arguments,
                            currentFolder.endsWith('/') ? currentFolder : currentFolder + '/')),
      m_ownFolder(ownFolder), m_engine(engine)
{
    if (!m_ownFolder.isEmpty() && !m_ownFolder.endsWith(QLatin1Char('/')))
        m_ownFolder += QLatin1Char('/');
    m_state = readState(statePath());
}

QuickPack::QuickPack(const QStringList &arguments, const QString &ownFolder,
                     const ZipEngine &engine)
    : QuickPack(
          [&] {
              QList<QByteArray> bytes;
              for (const QString &a : arguments)
                  bytes << QFile::encodeName(a);
              return bytes;
          }(),
          ownFolder, engine, platform::currentFolderBytes())
{
}

bool QuickPack::hasDirectives() const
{
    return m_args.dropMode ? !m_args.dropZip.isEmpty() : !m_args.sources.isEmpty();
}

QString QuickPack::sourceFolder() const
{
    // With no sources, value(0) is empty and so is the folder. Going through shown records the
    // text for later lookups.
    return shown(folderPart(m_args.sources.value(0)));
}

QString QuickPack::statePath() const
{
    return m_ownFolder + stateFileName();
}

QString QuickPack::previousOrSourceFolder() const
{
    return m_state.previousFolder.isEmpty() ? sourceFolder() : m_state.previousFolder;
}

QString QuickPack::saveDialogFolder() const
{
    return previousOrSourceFolder();
}

// The map from text to bytes lets zipPath return the exact command-line bytes even when decoding
// them to text is not reversible. It is mutable because the const proposal methods fill it.
QString QuickPack::shown(const QByteArray &path) const
{
    const QString text = QFile::decodeName(path);
    m_shownPaths.insert(text, path);
    return text;
}

// Drop mode shows the zip dropped on. Otherwise, with "previous folder" on and one recorded,
// "/w/a.txt" and previous "/z/" give "/z/a.zip"; without it the zip goes next to the first source.
QString QuickPack::initialZipName() const
{
    if (m_args.dropMode)
        return shown(m_args.dropZip);
    const QByteArray source = m_args.sources.value(0);
    if (m_state.enh && !m_state.previousFolder.isEmpty())
        return shown(proposeZipName(QFile::encodeName(m_state.previousFolder), source));
    return shown(proposeZipName(folderPart(source), source));
}

// Unticked, or ticked with no previous folder: the name moves into the first source's folder, its
// bytes recovered through zipPath. Ticked with a previous folder: the previous folder text plus
// the name, not recorded through shown.
QString QuickPack::moveToFolder(const QString &zipName, bool usePrevious) const
{
    if (!usePrevious || m_state.previousFolder.isEmpty()) {
        const QByteArray named = zipPath(zipName);
        return shown(folderPart(m_args.sources.value(0)) + namePart(named));
    }
    return m_state.previousFolder + namePart(zipName);
}

// Only a text equal to one recorded by shown gets the recorded bytes. Anything the user typed is
// encoded afresh and, when relative, resolved against the first source's folder.
QByteArray QuickPack::zipPath(const QString &zipName) const
{
    const auto known = m_shownPaths.constFind(zipName);
    if (known != m_shownPaths.cend())
        return known.value();
    return absoluteIn(QFile::encodeName(zipName), folderPart(m_args.sources.value(0)));
}

// The state is written before the engine runs and records the target zip's folder, so the next run
// proposes it. A failed write is only kept in the outcome and does not stop the job.
QuickPack::Outcome QuickPack::compress(const QString &zipName, bool enh, bool tree)
{
    Outcome outcome;
    outcome.zip = zipPath(zipName);
    m_state.enh = enh;
    m_state.tree = tree;
    m_state.previousFolder = QFile::decodeName(folderPart(outcome.zip));
    writeState(statePath(), m_state, &outcome.stateError);

    // tree decides whether folders are packed as trees or as plain folders.
    const SortedSources sorted = sortSources(m_args.sources, tree);
    const common::CompressJob job{outcome.zip, sorted.trees, sorted.folders, sorted.files};
    outcome.engine = common::runEngineJob(engineRun(), job);
    return outcome;
}

// The engine gets the settings file from the Zip Engine values, and the own folder as the folder
// for its lists.
common::EngineRun QuickPack::engineRun() const
{
    common::EngineRun run;
    run.program = m_engine.engine;
    run.settingsFile = m_engine.settings;
    run.listFolder = m_ownFolder;
    run.caption = QStringLiteral("Orvanta Zip");
    return run;
}

// A state-file warning comes first, then the engine outcome's report, whose result is the exit
// code.
int QuickPack::report(const Outcome &outcome) const
{
    const common::EngineRun run = engineRun();
    if (!outcome.stateError.ok()) // the choices are not remembered for the next run
        platform::messageBox(outcome.stateError.message(), run.caption, platform::MsgIcon::Warning);
    common::EngineWords words;
    words.missingText = QStringLiteral("Orvanta Zip Module missing. Please re-install Harbel.");
    words.missingCaption = QStringLiteral("ZIP Error");
    words.work =
        QStringLiteral("Compressing into \"") + QFile::decodeName(outcome.zip) + QLatin1Char('"');
    words.engineName = QStringLiteral("compression engine");
    return common::reportEngineOutcome(run, outcome.engine, words);
}

// The setup program gets the settings path as its only argument and runs detached. Only a failure
// to start is logged and returns false.
bool QuickPack::startSetup() const
{
    int error = 0;
    if (platform::startDetached(m_engine.setup, {m_engine.settings}, {}, &error))
        return true;
    qCWarning(lcQuickPack) << "cannot start" << m_engine.setup << error;
    return false;
}

} // namespace hb::quickpack
