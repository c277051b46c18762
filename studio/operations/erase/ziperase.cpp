// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/erase/ziperase.h"

#include "common/enginejob.h"
#include "common/zipfile.h"
#include "studio/core/neighborhood.h"
#include "studio/operations/files/libraryfolders.h"

namespace hb::studio {

namespace {

const QString kCaption = QStringLiteral("Orvanta Erase");
// The library's warning for an item that matched nothing, after its brand word.
const QString kNotInZip = QStringLiteral("not in the zip file: ");
// The minor callback's word for a lock wait; its text is kept whole, the others lose their word.
const QString kWaiting = QStringLiteral("Waiting: ");
constexpr int kItemWordLength = 9;
// Names listed in one box at most; the rest are counted.
constexpr qsizetype kListed = 20;

// Gives the zip-command lock back however the task's work ends.
struct ZipCommandsBack
{
    ~ZipCommandsBack() { EnableZipCommands(); }
};

} // namespace

ZipErase::ZipErase(std::vector<EraseJob> jobs, std::shared_ptr<engines::EngineProgress> progress,
                   QStringList libraryFolders, Neighborhood *model, EraseWindowHooks window)
    : Task(taskName()), m_jobs(std::move(jobs)), m_progress(std::move(progress)),
      m_folders(std::move(libraryFolders)), m_model(model), m_window(std::move(window))
{
}

QString ZipErase::missingText(const QString &zipPath, const QStringList &names)
{
    QString text = QStringLiteral("These chosen files are no longer in the zip file \"") + zipPath +
                   QStringLiteral("\" (it changed since it was read) and were not erased:");
    for (qsizetype i = 0; i < names.size() && i < kListed; ++i)
        text += u'\n' + common::readableName(names[i]);
    if (names.size() > kListed)
        text += QStringLiteral("\n... and ") + QString::number(names.size() - kListed) +
                QStringLiteral(" more.");
    return text;
}

bool ZipErase::stopped() const
{
    return killed() || m_progress->cancel.load();
}

void ZipErase::run()
{
    ZipCommandsBack back;
    m_progress->setLowerText(QString());
    synchronize([this] {
        if (m_window.begin)
            m_window.begin(m_progress);
    });
    std::unique_ptr<TZipFile> zip = makeZipWriter(m_folders);
    // Quiet leaves out only the per-entry lines, which are never shown (the window takes the
    // entry from the minor callback): a 100,000-entry erase spends a fifth less without them.
    // Errors and warnings still come.
    zip->Options = TZipFile::GrowExistingFlag | TZipFile::QuietFlag;
    zip->OnMajorCallback = [this](const QString &, int percent) {
        m_progress->setOverallPercent(percent);
        return stopped();
    };
    zip->OnMinorCallback = [this](const QString &item, int percent) {
        m_progress->setLowerText(item.startsWith(kWaiting) ? item : item.mid(kItemWordLength));
        m_progress->setItemPercent(percent);
        return stopped();
    };
    zip->OnMessageCallback = [this](int number, int, qint64, qint64, QString &text, QString &title,
                                    int &) {
        // An abandoned task shows nothing; the per-entry line is the window's, not a box.
        if (killed() || number == HB_MSG_ITEM)
            return 1;
        const qsizetype at = text.indexOf(kNotInZip);
        if (number == HB_MSG_WARNING && at >= 0) {
            m_missing << text.mid(at + kNotInZip.size());
            return 1;
        }
        title = kCaption;
        return 0;
    };
    for (const EraseJob &job : m_jobs) {
        if (stopped())
            break;
        eraseFrom(job, *zip);
    }
    synchronize([this] {
        if (m_window.finish)
            m_window.finish();
    });
}

void ZipErase::eraseFrom(const EraseJob &job, TZipFile &zip)
{
    m_progress->setUpperText(job.zipPath);
    m_progress->setOverallPercent(0);
    m_missing.clear();
    zip.lpszZipFile = job.zipPath;
    zip.exactItems.clear();
    for (const QByteArray &name : job.names)
        zip.exactItems << TZipItem::name(name);
    // The library reports its own failures; a cancelled call left the zip file as it was.
    zip.Run(HB_OP_DELETE);
    if (!m_missing.isEmpty())
        showBox(missingText(job.zipPath, m_missing), kCaption, platform::MsgIcon::Warning);
    const QString path = job.zipPath;
    synchronize([this, path] {
        // Read again where it is still open (or being read); a zip closed meanwhile stays closed.
        if (m_model->FindZip(path) || m_model->pendingReads().contains(path))
            m_model->refreshOrOpen(path);
    });
}

} // namespace hb::studio
