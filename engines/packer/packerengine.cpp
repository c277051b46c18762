// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/packer/packerengine.h"

namespace hb::engines {

namespace {

void setFlag(unsigned &flags, unsigned flag, bool on)
{
    if (on)
        flags |= flag;
    else
        flags &= ~flag;
}

// Reads lines up to "$" or the end of the file, as bytes.
QByteArrayList readSection(ListFile &list)
{
    QByteArrayList lines;
    while (!list.atEnd()) {
        const QByteArray line = list.readLineBytes();
        if (line == "$")
            break;
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// Whether a library call failed the user's request (see PackerEngine::exitCode()).
bool callFailed(int action, int returnCode)
{
    return returnCode != HB_ZE_OK && !(returnCode == HB_ZE_NONE && action == HB_OP_UPDATE);
}

} // namespace

QString packerTitle()
{
    return QStringLiteral("Orvanta Zip");
}

bool PackerSetup::actionIsValid() const
{
    return action == HB_OP_ADD || action == HB_OP_ADD_EXISTING || action == HB_OP_UPDATE;
}

QString PackerSetup::invalidActionText(const QString &settingsPath) const
{
    return QStringLiteral("Line 1 of \"%1\" holds the unknown action %2 (4, 3 or 1 expected). "
                          "Nothing was compressed.")
        .arg(settingsPath)
        .arg(action);
}

ZipWriterProperties initialWriterProperties()
{
    ZipWriterProperties p;
    p.ZipFormats = HB_FMT_QUIET;
    p.wZipSubOptions = HB_ZSO_MINORCANCEL | HB_ZSO_SKIPLOCKEDFILES;
    p.Options = HB_OPT_INCLUDE_SYS_HIDDEN;
    p.wMultiVolControl = 0;
    return p;
}

PackerSetup applyCompressionSettings(const hb::common::CompressionSettings &s)
{
    PackerSetup setup;
    ZipWriterProperties &p = setup.properties;
    p = initialWriterProperties();
    setup.action = s.action;                                              // 1
    p.CompFactor = s.compressionFactor;                                   // 2
    setup.priority = s.priority >= 0 && s.priority <= 6 ? s.priority : 3; // 3
    p.lpszEncryptCode = s.password;                                       // 4
    setFlag(p.ZipFormats, HB_FMT_ENCRYPT, !s.password.isEmpty());
    p.lpszStoreSuffixes = s.storeSuffixes; // 5
    setFlag(p.ZipFormats, HB_FMT_DONT_COMPRESS_SUFFIXES, !s.storeSuffixes.isEmpty());
    setFlag(p.Options, HB_OPT_NO_DIRECTORY_NAMES, !s.storeFolders);          // 6
    setFlag(p.wZipSubOptions, HB_ZSO_RELATIVEPATH, s.relativeOnly);          // 7
    setFlag(p.Options, HB_OPT_GROW_EXISTING, s.growExisting);                // 8
    setFlag(p.wZipSubOptions, HB_ZSO_MANGLELONGNAMES, s.dosifyNames);        // 9
    setFlag(p.Options, HB_OPT_DELETE_ORIGINAL, s.deleteOriginals);           // 10
    setFlag(p.wMultiVolControl, HB_MV_USEMULTI, s.spanMedia);                // 11
    setFlag(p.wMultiVolControl, HB_MV_CDFIRST, s.improveDecompressionSpeed); // 12
    switch (s.prepareMedia) {                                                // 13
    case 0:
        setFlag(p.wMultiVolControl, HB_MV_FORMAT, false);
        setFlag(p.wMultiVolControl, HB_MV_WIPE, false);
        break;
    case 1:
        setFlag(p.wMultiVolControl, HB_MV_FORMAT, true);
        setFlag(p.wMultiVolControl, HB_MV_WIPE, false);
        break;
    case 2:
        setFlag(p.wMultiVolControl, HB_MV_FORMAT, false);
        setFlag(p.wMultiVolControl, HB_MV_WIPE, true);
        break;
    default:
        break;
    }
    setFlag(p.wMultiVolControl, HB_MV_SUBDIR, s.eraseSubfolders);    // 14
    setFlag(p.wMultiVolControl, HB_MV_SYSHIDE, s.eraseSystemHidden); // 15
    setup.logFile = s.logFile;                                       // 16
    // A spanned zip is never grown in place.
    if (p.wMultiVolControl & HB_MV_USEMULTI)
        setFlag(p.Options, HB_OPT_GROW_EXISTING, false);
    return setup;
}

bool readPackerJob(ListFile &list, PackerJob *job)
{
    if (list.atEnd())
        return false;
    *job = PackerJob();
    job->zipFile = list.readLine();
    job->trees = readSection(list);
    job->folders = readSection(list);
    job->files = readSection(list);
    return true;
}

TZipItems packerItems(const PackerJob &job)
{
    TZipItems items;
    for (const QByteArray &t : job.trees)
        items << TZipItem::tree(t);
    for (const QByteArray &f : job.folders)
        items << TZipItem::files(f);
    for (const QByteArray &f : job.files)
        items << TZipItem::name(f);
    return items;
}

PackerEngine::PackerEngine(const PackerSetup &setup, ZipWriter &writer, EngineProgress &progress,
                           EngineLog *log)
    : m_setup(setup), m_writer(writer), m_progress(progress), m_log(log)
{
    m_callbacks.major = [this](const QString &t, int p) { return onMajor(t, p); };
    m_callbacks.minor = [this](const QString &t, int p) { return onMinor(t, p); };
    m_callbacks.message = [this](int n, int b, qint64 p1, qint64 p2, QString &text, QString &title,
                                 int &r) { return onMessage(n, b, p1, p2, text, title, r); };
}

void PackerEngine::run(EngineControl &control, ListFile &list)
{
    while (!control.cancelled()) {
        PackerJob job;
        if (control.cancelled() || !readPackerJob(list, &job))
            break;
        m_progress.setUpperText(job.zipFile);
        m_setup.properties.lpszZipFile = job.zipFile;
        // Trees, folders and files go in one call in every mode, each item marked with what it
        // takes, so a spanned job is one set holding the folders' trees as well.
        call(control, packerItems(job));
    }
    if (control.cancelled())
        m_failed = true;
    list.close();
    if (m_log)
        m_log->close();
}

void PackerEngine::call(EngineControl &control, const TZipItems &items)
{
    ZipWriterProperties &p = m_setup.properties;
    // The items say per item whether a folder's tree or only its files are taken.
    p.exactItems = items;
    // Between calls the worker is at a progress point of its own: a pause holds it here too.
    if (items.isEmpty() || !control.pass())
        return;
    // The library reports problems through its messages; the return code only decides the exit
    // code.
    if (callFailed(m_setup.action, m_writer.run(m_setup.action, p, m_callbacks, &control.gate)))
        m_failed = true;
}

bool PackerEngine::onMajor(const QString &, int percent)
{
    m_progress.setOverallPercent(percent);
    return m_progress.cancel.load();
}

bool PackerEngine::onMinor(const QString &itemText, int percent)
{
    m_progress.setLowerText(itemText);
    m_progress.setItemPercent(percent);
    return m_progress.cancel.load();
}

int PackerEngine::onMessage(int number, int boxType, qint64, qint64, QString &text, QString &title,
                            int &answer)
{
    if (number != HB_MSG_ITEM)
        text = removeBrandWord(text);
    if (m_log) {
        // Nobody is there to change or erase a medium: the next-medium question is answered
        // Cancel, the erase question No, and both are logged with their answers.
        if (boxType == HB_BOX_MEDIUM)
            answer = HB_ID_CANCEL;
        else if (boxType == HB_BOX_YESNO)
            answer = HB_ID_NO;
        if (number != HB_MSG_ITEM) {
            QString line = text;
            line.replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (boxType == HB_BOX_MEDIUM || boxType == HB_BOX_YESNO)
                line +=
                    boxType == HB_BOX_MEDIUM ? QStringLiteral(" Cancel") : QStringLiteral(" No");
            m_log->writeLine(line);
        }
        return 1;
    }
    if (number != HB_MSG_ITEM)
        title = packerTitle();
    return 0;
}

} // namespace hb::engines
