// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/uu/uutasks.h"

#include "platform/filenames.h"
#include "studio/core/neighborhood.h"
#include "studio/packaging/uu/uucodec.h"

namespace hb::studio {

namespace {

// What a run's events report to its task. The components call their events on the thread that
// runs them, so the run of the calling thread is the one they belong to.
struct UuRun
{
    // Filled in during one decode by the decoder's handlers and read by DisUUE::run afterwards.
    std::function<bool(const QString &path)> allowReplace;
    QString firstError;
    QString output;
};
// Each thread sees only its own run, so two decodes on different threads do not mix their events.
thread_local UuRun *t_run = nullptr;

class RunScope
{
public:
    // t_run points at the run only while the scope lives. On leaving, including by an exception,
    // it is cleared back to null.
    explicit RunScope(UuRun &run) { t_run = &run; }
    ~RunScope() { t_run = nullptr; }
};

} // namespace

QString replaceQuestion(const QString &path)
{
    return u'"' + path + QStringLiteral("\" already exists. Replace it?");
}

UuComponents::UuComponents()
{
    // These settings are made once and shared by every task that uses these components.
    encoder.setCompressMethod(packaging::cmUUEncode);
    encoder.setKBytesPerVolume(0);
    encoder.setWriteTableToFile(false);
    encoder.setProgressNotify(packaging::TProgressNotify::TwentyFive);
    decoder.setCpuType(packaging::cptAuto);
    decoder.setVolumeStartNum(0);

    // With no run on this thread or no allowReplace set, replacing is refused.
    decoder.OnFileExists = [](packaging::TUUDecode *, const QString &path, const QDateTime &,
                              bool &accept) {
        accept = t_run && t_run->allowReplace && t_run->allowReplace(path);
    };
    // Only the first error's text is kept; later errors in the same run are dropped.
    decoder.OnError = [](packaging::TUUDecode *, const QString &, const QString &text,
                         const QString &, int) {
        if (t_run && t_run->firstError.isEmpty())
            t_run->firstError = text;
    };
    decoder.OnEnd = [](packaging::TUUDecode *, const QString &path, bool) {
        if (t_run)
            t_run->output = path;
    };
}

UuTask::UuTask(QString displayName, std::shared_ptr<UuComponents> components, Neighborhood *model)
    : Task(std::move(displayName)), m_components(std::move(components)), m_model(model)
{
}

// The status reaches the model's ui only through synchronize, like every touch of the model in
// these tasks.
void UuTask::showStatus(const QString &text)
{
    synchronize([&] { m_model->ui().showStatus(text); });
}

// Only an explicit Yes allows the replace; any other answer refuses it.
bool UuTask::allowReplace(const QString &path)
{
    const platform::MessageBoxRequest question{QStringLiteral("Orvanta Harbel"),
                                               replaceQuestion(path),
                                               platform::MsgIcon::Question,
                                               {platform::MsgButton::Yes, platform::MsgButton::No},
                                               1};
    return showBox(question).button == platform::MsgButton::Yes;
}

// --- Encoding ------------------------------------------------------------------------------------

UUThread::UUThread(std::shared_ptr<UuComponents> components, Neighborhood *model, QString zipPath,
                   QString chosenPath)
    : UuTask(QStringLiteral("UU-Encoding: ") + zipPath, std::move(components), model),
      m_zipPath(std::move(zipPath)), m_chosenPath(std::move(chosenPath))
{
}

QString UUThread::successText(const QString &zipPath, const QString &output)
{
    return QStringLiteral("File ") + zipPath + QStringLiteral(" UU-Encoded as ") + output + u'.';
}

QString UUThread::failureText(const QString &zipPath)
{
    return QStringLiteral("File ") + zipPath +
           QStringLiteral(" not UU-Encoded successfully, sorry.");
}

// The encoder may write a name other than the one the save dialog confirmed. If that other file
// exists and the user refuses to replace it, nothing is encoded and the failure text is shown.
void UUThread::run()
{
    showStatus(QStringLiteral("Encoding file ") + m_zipPath);
    // The save dialog confirmed the chosen name only; the ".enc" name the encoder writes may be
    // another file.
    const QString output = packaging::withEncExtension(m_chosenPath);
    if (output != m_chosenPath && platform::fileStatus(output).exists && !allowReplace(output)) {
        showStatus(failureText(m_zipPath));
        return;
    }
    QString used;
    // Encode reports the path it actually wrote in used, and the success text names that path.
    const bool ok = m_components->encoder.Encode(m_zipPath, m_chosenPath, &used);
    showStatus(ok ? successText(m_zipPath, used) : failureText(m_zipPath));
}

// --- Decoding ------------------------------------------------------------------------------------

DisUUE::DisUUE(std::shared_ptr<UuComponents> components, Neighborhood *model, QString file)
    : UuTask(QStringLiteral("UU-Decoding: ") + file, std::move(components), model),
      m_file(std::move(file))
{
}

QString DisUUE::successText(const QString &file)
{
    return QStringLiteral("File \"") + file + QStringLiteral("\" UU-Decoded.");
}

QString DisUUE::failureText(const QString &file, const QString &firstError)
{
    QString text =
        QStringLiteral("File \"") + file + QStringLiteral("\" not UU-Decoded successfully, sorry.");
    if (!firstError.isEmpty())
        text += u' ' + firstError;
    return text;
}

void DisUUE::run()
{
    showStatus(QStringLiteral("UU-Decoding file \"") + m_file + QStringLiteral("\"."));
    UuRun run;
    run.allowReplace = [this](const QString &path) { return allowReplace(path); };
    bool ok = false;
    {
        // The scope covers only Extract, so the decoder's events during this call feed this run.
        // The output goes to the encoded file's own folder, and with no slash that folder string
        // is empty.
        const RunScope scope(run);
        const qsizetype slash = m_file.lastIndexOf(u'/');
        ok = m_components->decoder.Extract(m_file, m_file.left(slash + 1));
    }
    // The status and any refresh share one synchronize. The zip is read again only when decoding
    // succeeded, an output path was recorded, and FindZip finds that zip open in the model.
    synchronize([&] {
        m_model->ui().showStatus(ok ? successText(m_file) : failureText(m_file, run.firstError));
        // A decoded zip file that is open in the Studio shows what it now holds.
        if (ok && !run.output.isEmpty() && m_model->FindZip(run.output))
            m_model->refreshOrOpen(run.output);
    });
}

} // namespace hb::studio
