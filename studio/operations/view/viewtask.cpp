// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/view/viewtask.h"

#include "common/enginerun.h"
#include "common/settingsfile.h"
#include "common/unzipfile.h"
#include "common/zipfile.h"
#include "platform/core/treedelete.h"
#include "platform/filenames.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "studio/core/neighborhood.h"
#include "studio/core/studiologging.h"
#include "studio/operations/cleanup/foldersinuse.h"
#include "studio/operations/cleanup/openwhileinuse.h"
#include "studio/operations/enginetasks/operationsetup.h"
#include "studio/operations/view/privatesettings.h"
#include "studio/operations/view/viewrules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::studio {

namespace {

// A program that returns this quickly with the file untouched most likely handed the file to an
// instance that was already running.
constexpr qint64 kHandedOffMs = 2000;


// The look-up and the removal of folder entries talk to nobody: their messages (an entry not
// found, the entry deleted) are expected and kept from the user; a question is declined.
int quietly(int, int, qint64, qint64, QString &, QString &, int &answer)
{
    // Every message is swallowed without a box, and any question is answered with cancel.
    answer = HB_ID_CANCEL;
    return 1;
}

} // namespace

// The display name joins zip path and inner path, e.g. "Viewing: /x/a.zip [docs/b.txt]".
View::View(ViewServices services, ViewRequest request)
    : Task(viewtext::taskName(request.zipPath, request.entryPath)), m_services(std::move(services)),
      m_request(std::move(request))
{
}

void View::status(const QString &text)
{
    // Without a showStatus service nothing is shown; otherwise the call is handed to synchronize,
    // with text captured by value.
    if (m_services.showStatus)
        synchronize([this, text] { m_services.showStatus(text); });
}

void View::box(const QString &text, platform::MsgIcon icon)
{
    showBox(text, viewtext::caption(), icon);
}

void View::run()
{
    // The item's path is joined to folders of ours: one that would lead elsewhere is refused.
    if (!staysInside(m_request.entryPath)) {
        box(QStringLiteral("The item \"") + m_request.entryPath +
            QStringLiteral("\" cannot be viewed: its name leads outside its folder."));
        return;
    }
    QString password;
    if (m_request.encrypted) {
        // The password is asked through synchronize; a missing service or a synchronize that
        // returns false ends the task without a message.
        if (!m_services.askPassword || !synchronize([&] { password = m_services.askPassword(); }))
            return;
        if (password.isEmpty())
            return; // an empty password cancels, silently
    }
    // The zip as it is now: a write-back into a zip moved or replaced meanwhile would change a
    // different file than the user opened.
    const FileStamp zip = FileStamp::of(m_request.zipPath);
    // Only device and inode are kept; writeBack compares them later, so a zip rewritten in place
    // still counts as the same file.
    m_zipDevice = zip.device;
    m_zipInode = zip.inode;

    // The folder stays in use while the task runs, so a clean-up leaves it alone.
    std::shared_ptr<void> inUse;
    // The hold in inUse is moved to the viewer for a shown item; otherwise it is released when
    // run() returns.
    const QString folder = FoldersInUse::instance().makeAndUse(
        [] { return MakeTempFolder(QStringLiteral("View")); }, &inUse);
    if (folder.isEmpty()) {
        box(QStringLiteral("No temporary folder could be made in \"") + harbixFolder() +
            QStringLiteral("\" (the Studio's temporary folder)."));
        return;
    }

    // Ended means a box was already shown; Failed means the engine ended but left no regular file,
    // which only gets the status line.
    switch (extract(folder, password)) {
    case Extraction::Ended:
        return;
    case Extraction::Failed:
        status(viewtext::extractionFailed());
        return;
    case Extraction::Done:
        break;
    }
    // staysInside was checked above, so joining the inner path keeps the file inside folder.
    const QString file = folder + m_request.entryPath;
    // view.txt is read anew on each view; extensions listed there are only shown, all others are
    // edited and may be written back.
    if (readViewExtensions(m_services.studioFolder).contains(itemExtension(m_request.entryPath)))
        openShown(file, folder, std::move(inUse));
    else
        editAndWriteBack(file, folder, password);
}

View::Extraction View::extract(const QString &folder, const QString &password)
{
    // This private file carries the password for this one engine run and is deleted when settings
    // leaves scope at the latest.
    PrivateSettings settings;
    if (!settings.writeDecompression(common::DecompressionSettings::forViewOrInstall(password))) {
        box(settings.errorText());
        return Extraction::Ended;
    }
    common::EngineRun run = engineRun(m_services.engines.unzipEngine, settings.path(),
                                      m_services.studioFolder, viewtext::caption());
    // Engine message boxes go through the task's showBox, so they appear as the task's own.
    run.showBox = [this](const platform::MessageBoxRequest &request) { showBox(request); };
    common::ExtractJob job;
    job.layout = common::ExtractLayout::View;
    // One group: the zip, the target folder and the single inner path to extract.
    job.groups = {common::ExtractGroup{
        platform::fileNameBytes(m_request.zipPath), platform::fileNameBytes(folder), {m_request.entryPath}}};
    const common::EngineOutcome outcome = common::runEngineJob(run, job);
    settings.remove(); // the engine has ended: the password goes with the file
    using S = common::EngineOutcome::Status;
    // NotStarted gets the missing module box directly; any other ending but a normal one is
    // described by reportEngineOutcome.
    if (outcome.status == S::NotStarted) {
        box(viewtext::unzipMissing());
        return Extraction::Ended;
    }
    if (outcome.status != S::Ended) {
        common::EngineWords words;
        words.missingText = viewtext::unzipMissing();
        words.work = QStringLiteral("Extracting \"") + m_request.entryPath + u'"';
        words.engineName = QStringLiteral("decompression engine");
        common::reportEngineOutcome(run, outcome, words);
        return Extraction::Ended;
    }
    struct stat st
    {
    };
    // lstat does not follow links, so a symbolic link extracted in the item's place counts as a
    // failure, as does a folder or a missing file.
    const QByteArray file = platform::fileNameBytes(QString(folder + m_request.entryPath));
    if (::lstat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return Extraction::Failed;
    return Extraction::Done;
}

void View::openShown(const QString &file, const QString &folder, std::shared_ptr<void> inUse)
{
    // Not waited for; the folder stays in use while the program that shows it lives.
    if (!openWhileInUse(file, folder, std::move(inUse)))
        box(viewtext::unableToOpen());
    // The status line says complete even after the box reported that the file could not be opened.
    status(viewtext::complete(m_request.entryPath));
}

void View::editAndWriteBack(const QString &file, const QString &folder, const QString &password)
{
    // Kind None means the extracted file has neither an associated program nor a text type.
    const Viewer viewer = chooseViewer(file, m_services.studioFolder);
    if (viewer.kind == Viewer::Kind::None) {
        box(viewtext::unableToOpen());
        return;
    }
    // The stamp and the clock are taken before the program starts, so the change check and the
    // hand-off timing both cover its whole run.
    const FileStamp before = FileStamp::of(file);
    QElapsedTimer clock;
    clock.start();
    const platform::StartResult started =
        platform::startProgram(viewer.program, viewer.arguments, folder);
    if (!started.ok()) {
        box(viewtext::unableToOpen());
        return;
    }
    qCInfo(lcStudio).noquote() << displayName() << "viewer started:" << viewer.program;
    status(viewtext::waiting(m_request.entryPath));
    // This blocks the task's thread until the program ends.
    platform::waitForProgram(started.pid);
    const FileStamp after = FileStamp::of(file);
    // An unchanged file gets the hand-off text if the program returned within kHandedOffMs: after
    // 300 ms it reads as handed off, after 5 s as a plain completion. Nothing is written back.
    if (after == before) {
        status(clock.elapsed() < kHandedOffMs ? viewtext::completeHandedOff(m_request.entryPath)
                                              : viewtext::complete(m_request.entryPath));
        return;
    }
    // A changed stamp with exists false means the file was deleted or renamed away, so there is
    // nothing to write.
    if (!after.exists) {
        box(QStringLiteral("The edited file \"") + file +
            QStringLiteral("\" is gone: nothing was written into the zip file."));
        return;
    }
    bool always = false;
    // The setting is read through synchronize; without the service, the question is always asked.
    if (m_services.alwaysUpdate)
        synchronize([&] { always = m_services.alwaysUpdate(); });
    if (!always) {
        const platform::MsgButton answer = showBox(
            viewtext::updateQuestion(m_request.aes), viewtext::updateCaption(m_request.entryPath),
            platform::MsgIcon::Question, {platform::MsgButton::Yes, platform::MsgButton::No});
        // Any answer but Yes, including closing the box, leaves the zip as it was.
        if (answer != platform::MsgButton::Yes)
            return;
    }
    const QString why = writeBack(file, password);
    if (!why.isEmpty()) {
        // On any failure the edit is copied out of the temporary folder, so the box can name where
        // it survives.
        const QString kept = keepCopy(file);
        box(viewtext::notWritten(m_request.entryPath, m_request.zipPath, why, kept, file),
            platform::MsgIcon::Warning);
        return;
    }
    status(viewtext::complete(m_request.entryPath));
}

QString View::writeBack(const QString &file, const QString &password)
{
    // The zip is checked before anything is staged: a missing zip, or a different file at the path
    // by device and inode, ends the write-back with a reason.
    const FileStamp zip = FileStamp::of(m_request.zipPath);
    if (!zip.exists)
        return QStringLiteral("the zip file is gone");
    if (zip.device != m_zipDevice || zip.inode != m_zipInode)
        return QStringLiteral("the zip file was moved or replaced since the item was opened");

    // Only the item goes back: a tree that holds nothing but the edited file under its inner
    // path, so an editor's backup and lock files beside it never enter the zip.
    std::shared_ptr<void> stageInUse;
    // A separate stage folder, held from the clean-up like the view folder, receives only the
    // edited file.
    const QString stage = FoldersInUse::instance().makeAndUse(
        [] { return MakeTempFolder(QStringLiteral("Stage")); }, &stageInUse);
    if (stage.isEmpty())
        return QStringLiteral("no temporary folder could be made");
    // The engine stores the staging tree's folders as folder entries; those the zip did not have
    // are taken out again, so that only the item goes in.
    const QStringList newFolders = foldersWithoutEntries();
    const QString staged = stage + m_request.entryPath;
    // The staged file's folder with its trailing "/": for "a/b/c.txt" it is the stage path
    // followed by "a/b/".
    const QString stagedFolder = staged.left(staged.lastIndexOf(u'/') + 1);
    QString why;
    // A hard link stages the file without copying its data; where link fails, for example across
    // file systems, a copy is tried instead.
    if (!QDir().mkpath(stagedFolder) ||
        (::link(platform::fileNameBytes(file).constData(), platform::fileNameBytes(staged).constData()) != 0 &&
         !QFile::copy(file, staged))) {
        why = QStringLiteral("the edited file could not be staged");
    }
    if (why.isEmpty()) {
        PrivateSettings settings;
        common::CompressionSettings values = common::CompressionSettings::forViewEdit(password);
        if (!settings.writeCompression(values)) {
            why = settings.errorText();
        } else {
            common::EngineRun run = engineRun(m_services.engines.zipEngine, settings.path(),
                                              m_services.studioFolder, viewtext::caption());
            run.showBox = [this](const platform::MessageBoxRequest &r) { showBox(r); };
            common::CompressJob job;
            job.zipFile = platform::fileNameBytes(m_request.zipPath);
            job.trees = {platform::fileNameBytes(stage)};
            const common::EngineOutcome outcome = common::runEngineJob(run, job);
            // The file is removed as soon as the engine ends, so the password does not outlive the
            // run.
            settings.remove();
            using S = common::EngineOutcome::Status;
            if (outcome.status == S::NotStarted) {
                box(viewtext::zipMissing());
                why = QStringLiteral("the compression engine could not be started");
            } else if (!outcome.succeeded()) {
                // Only a normal exit without a signal reports its code, e.g. exit code 2 gives
                // "(exit code 2)"; a signal or any other ending gives the general text.
                why = outcome.status == S::Ended && outcome.signal == 0
                          ? QStringLiteral("the compression engine reported a failure or was "
                                           "cancelled (exit code %1)")
                                .arg(outcome.exitCode)
                          : QStringLiteral("the compression engine did not end normally");
            }
        }
    }
    // The stage goes in every case; removing a hard link there leaves the edited file in the view
    // folder intact.
    core::removeTree(platform::fileNameBytes(stage).toStdString());
    if (why.isEmpty())
        removeAddedFolderEntries(newFolders);
    return why;
}

QStringList View::foldersWithoutEntries() const
{
    QStringList missing;
    // For "a/b/c.txt", last is 3 and the loop tests "a/" then "a/b/"; a path with no "/" has no
    // folder and yields an empty list.
    const qsizetype last = m_request.entryPath.lastIndexOf(u'/');
    if (last <= 0)
        return missing;
    TUnzipFile zip(QStringList{m_services.studioFolder});
    zip.lpszZipFile = m_request.zipPath;
    zip.Options = TUnzipFile::TestFlag | TUnzipFile::QuietFlag;
    // With the test and quiet options each run only looks the name up, and quietly answers every
    // message it sends.
    zip.OnMessageCallback = quietly;
    for (qsizetype at = m_request.entryPath.indexOf(u'/'); at > 0 && at <= last;
         at = m_request.entryPath.indexOf(u'/', at + 1)) {
        const QString folder = m_request.entryPath.left(at + 1);
        zip.exactItems = {TZipItem::name(folder.toUtf8())};
        zip.Run(8);
        // HB_ZE_NONE is taken as the folder having no entry of its own, so the folder is listed
        // for removal after the write-back.
        if (zip.returnCode() == HB_ZE_NONE)
            missing << folder;
    }
    return missing;
}

void View::removeAddedFolderEntries(const QStringList &folders) const
{
    // With nothing to remove the zip is not opened.
    if (folders.isEmpty())
        return;
    TZipFile zip(QStringList{m_services.studioFolder});
    zip.lpszZipFile = m_request.zipPath;
    zip.Options = TZipFile::QuietFlag;
    zip.OnMessageCallback = quietly;
    for (const QString &folder : folders)
        zip.exactItems << TZipItem::name(folder.toUtf8());
    // The edit is in the zip either way: a folder entry left over is only reported.
    if (!zip.Run(HB_OP_DELETE) || zip.returnCode() != HB_ZE_OK)
        qCWarning(lcStudio).noquote() << displayName() << "folder entries not removed, code"
                                      << zip.returnCode();
}

QString View::keepCopy(const QString &file)
{
    QString base = m_services.keptFolder;
    // Without a configured kept folder, a folder under the user's data folder is used.
    if (base.isEmpty())
        base = platform::userDataFolder() + QStringLiteral("Harbel/Kept edits/");
    if (!QDir().mkpath(base))
        return {};
    QByteArray pattern = platform::fileNameBytes(QString(base + QStringLiteral("hbsXXXXXX")));
    // mkdtemp replaces the trailing XXXXXX in place with a unique name and makes that folder with
    // mode 0700, so two kept copies of the same item never collide.
    if (!::mkdtemp(pattern.data()))
        return {};
    const QString kept = platform::fileNameFromBytes(pattern) + u'/' + itemName(m_request.entryPath);
    // Any failure returns an empty text, which notWritten reads as no copy kept.
    return QFile::copy(file, kept) ? kept : QString();
}

} // namespace hb::studio
