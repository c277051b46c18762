// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/enginerun.h"

#include "common/logging.h"
#include "platform/folders.h"
#include "platform/process.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::common {

namespace {

// Writes every byte and closes the descriptor; errno on failure, 0 on success.
int writeAndClose(int fd, const QByteArray &bytes)
{
    // The first errno wins and is the only one returned; a failed fchmod skips the writing but
    // still reaches the close below, so the descriptor is never leaked.
    int error = 0;
    // The umask may have taken bits away; it can never have added any.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        error = errno;
    // A short write just advances done: 10 bytes written as 4 then 6 leave the loop with done ==
    // 10. EINTR retries the same call, and a write that returns 0 is taken as EIO so the loop
    // cannot spin forever.
    qsizetype done = 0;
    while (error == 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += n;
    }
    // Close runs on every path; its failure counts only when nothing failed before, and an EINTR
    // from close is not counted as a failure.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

// Falls back to the run's caption when none is given, and goes through run.showBox when one is
// set, so a task can silence boxes after it has been killed.
void show(const EngineRun &run, const QString &text, platform::MsgIcon icon,
          const QString &caption = {})
{
    platform::MessageBoxRequest box;
    box.caption = caption.isEmpty() ? run.caption : caption;
    box.text = text;
    box.icon = icon;
    if (run.showBox)
        run.showBox(box);
    else
        platform::showMessageBox(box);
}

} // namespace

// Steps run in a fixed order: build the list, name left-out entries, stop before any file exists
// when there is no work, then create, write, start, wait. From the moment the temp file exists,
// every return path removes it.
EngineOutcome runEngineJob(const EngineRun &run, const EngineJob &job)
{
    EngineOutcome outcome;
    const ListText list = writeList(job);
    outcome.leftOut = list.leftOut;
    // The left-out box is shown here, before the NothingToDo return, which is why
    // reportEngineOutcome shows no second box in that case.
    if (!list.leftOut.isEmpty()) {
        qCWarning(lcCommon) << "left out of the engine's list:" << list.leftOut;
        show(run, leftOutText(list.leftOut), platform::MsgIcon::Warning);
    }
    if (!list.hasWork) {
        outcome.status = EngineOutcome::Status::NothingToDo;
        return outcome;
    }

    int fd = -1;
    outcome.listFolder = run.listFolder;
    outcome.listFile =
        platform::createTempFile(run.listFolder, QStringLiteral("hbs"), &fd, &outcome.error);
    // An empty path means createTempFile failed and has set outcome.error; no descriptor is open,
    // so nothing needs closing or removing.
    if (outcome.listFile.isEmpty()) {
        qCWarning(lcCommon) << "no list file in" << run.listFolder << outcome.error;
        outcome.status = EngineOutcome::Status::ListNotWritten;
        return outcome;
    }
    // outcome.error is overwritten: 0 here means the list is fully written and closed.
    outcome.error = writeAndClose(fd, list.bytes);
    if (outcome.error != 0) {
        qCWarning(lcCommon) << "cannot write the list file" << outcome.listFile << outcome.error;
        QFile::remove(outcome.listFile);
        outcome.status = EngineOutcome::Status::ListNotWritten;
        return outcome;
    }

    // Argument order is fixed: "kavel", the list file, then the settings file only when one is
    // named.
    QStringList arguments{QStringLiteral("kavel"), outcome.listFile};
    if (!run.settingsFile.isEmpty())
        arguments << run.settingsFile;
    platform::StartResult started;
    // An empty program gets ENOENT without trying to start anything, so it reports like a missing
    // engine (NotStarted).
    if (run.program.isEmpty())
        started.error = ENOENT; // no engine named (an empty registry value)
    else
        started = platform::startProgram(run.program, arguments, run.workingFolder);
    if (!started.ok()) {
        qCWarning(lcCommon) << "cannot start" << run.program << started.error;
        QFile::remove(outcome.listFile);
        outcome.status = EngineOutcome::Status::NotStarted;
        outcome.error = started.error;
        return outcome;
    }
    // Blocks with no time-out; the list file is removed only after the engine has ended, because
    // the engine reads it while it runs.
    const platform::ExitStatus ended = platform::waitForProgram(started.pid);
    QFile::remove(outcome.listFile);
    outcome.status = EngineOutcome::Status::Ended;
    // A program stopped by a signal has no exit code, so exitCode becomes -1 and signal carries
    // the number.
    outcome.exitCode = ended.exited ? ended.code : -1;
    outcome.signal = ended.signal;
    return outcome;
}

int reportEngineOutcome(const EngineRun &run, const EngineOutcome &outcome,
                        const EngineWords &words)
{
    using Status = EngineOutcome::Status;
    switch (outcome.status) {
    case Status::Ended:
        if (outcome.succeeded())
            return 0;
        show(
            run,
            words.work + QStringLiteral(" did not succeed: the ") + words.engineName +
                (outcome.signal
                     ? QStringLiteral(" was stopped (signal %1).").arg(outcome.signal)
                     : QStringLiteral(" reported a failure (exit code %1).").arg(outcome.exitCode)),
            platform::MsgIcon::Warning);
        // A signal, or an exit code of 0 or below, gives 1; otherwise the engine's own code passes
        // through, so exit code 2 returns 2 and signal 9 returns 1.
        return outcome.signal || outcome.exitCode <= 0 ? 1 : outcome.exitCode;
    case Status::NotStarted:
        show(run, words.missingText, platform::MsgIcon::Error, words.missingCaption);
        return 1;
    case Status::ListNotWritten: {
        QString text = QStringLiteral("Cannot write a list file for the ") + words.engineName +
                       QStringLiteral(" in \"") + outcome.listFolder + QStringLiteral("\".");
        const QString reason = platform::systemErrorText(outcome.error);
        if (!reason.isEmpty())
            text += QLatin1Char(' ') + reason + QLatin1Char('.');
        show(run, text, platform::MsgIcon::Error);
        return 1;
    }
    case Status::NothingToDo:
        // An empty job gives 0; a job whose every entry was left out gives 1, its entries having
        // been named in their box already.
        return outcome.leftOut.isEmpty() ? 0 : 1;
    }
    // Reached only for a status value outside the enum.
    return 1;
}

} // namespace hb::common
