// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filedialog.h"

#include "platform/dialogseam.h"
#include "platform/logging.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace hb::platform {

namespace {

// One seam for the process, built on first use; it holds the handler, the presenter and the count
// of answers taken.
detail::DialogSeam<FileDialogRequest, FileDialogAnswer> &seam()
{
    static detail::DialogSeam<FileDialogRequest, FileDialogAnswer> s;
    return s;
}

// The word that means cancel both in the answers and in the log.
const QString kCancel = QStringLiteral("cancel");

FileDialogAnswer answerFromValue(const QJsonValue &value)
{
    FileDialogAnswer answer;
    // A string other than "cancel" or empty is one path; an array gives its non-empty strings;
    // null, numbers and objects cancel.
    if (value.isString()) {
        const QString path = value.toString();
        if (path != kCancel && !path.isEmpty())
            answer.paths = {path};
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            if (item.isString() && !item.toString().isEmpty())
                answer.paths.append(item.toString());
    }
    // Accepted exactly when some path came through, so an array of only empty strings cancels.
    answer.accepted = !answer.paths.isEmpty();
    return answer;
}

// The next answer of HB_FILEDIALOG_ANSWERS, or a cancel once they are used up.
FileDialogAnswer nextAnswerFromEnvironment()
{
    const QString answers = qEnvironmentVariable("HB_FILEDIALOG_ANSWERS");
    // The index is taken on every call, even when the answers are malformed, so each dialog uses
    // up one slot in order.
    const int index = seam().takeAnswerIndex();
    // A value not starting with '[' answers only the first dialog; an unset variable reads as
    // empty text, which cancels.
    if (!answers.startsWith(QLatin1Char('[')))
        return index == 0 ? answerFromValue(QJsonValue(answers)) : FileDialogAnswer();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answers.toUtf8(), &error);
    // A malformed value cancels every dialog, with a warning each time.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qCWarning(lcPlatform) << "HB_FILEDIALOG_ANSWERS is not a JSON array:"
                              << error.errorString();
        return {};
    }
    const QJsonArray items = document.array();
    // For example, ["/a.zip", null] accepts /a.zip at the first dialog, cancels the second and
    // every later one.
    return index < items.size() ? answerFromValue(items.at(index)) : FileDialogAnswer();
}

QJsonValue answerForLog(const FileDialogRequest &request, const FileDialogAnswer &answer)
{
    // A cancel logs "cancel"; open-files logs an array even for one path; other kinds log the
    // first path.
    if (!answer.accepted)
        return kCancel;
    if (request.kind == FileDialogKind::OpenFiles)
        return QJsonArray::fromStringList(answer.paths);
    return answer.path();
}

FileDialogAnswer answerFromLog(const QString &logPath, const FileDialogRequest &request)
{
    // Answers come from HB_FILEDIALOG_ANSWERS whatever the log file already holds.
    FileDialogAnswer answer = nextAnswerFromEnvironment();
    // Several paths for a dialog that takes one are cut to the first, so the log shows what the
    // caller receives.
    if (request.kind != FileDialogKind::OpenFiles && answer.paths.size() > 1)
        answer.paths = answer.paths.mid(0, 1);

    QJsonObject entry;
    entry.insert(QStringLiteral("kind"), fileDialogKindName(request.kind));
    entry.insert(QStringLiteral("caption"), request.caption);
    entry.insert(QStringLiteral("folder"), request.folder);
    entry.insert(QStringLiteral("filter"), request.filters.join(QStringLiteral(";;")));
    entry.insert(QStringLiteral("answer"), answerForLog(request, answer));
    // Compact JSON has no line breaks, so each dialog becomes exactly one line of the log.
    QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    line += '\n';
    // The file is opened for each dialog in append mode and closed when log goes out of scope; a
    // failed write only warns, and the answer is still returned.
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(line) != line.size())
        qCWarning(lcPlatform) << "cannot write the file-dialog log" << logPath;
    return answer;
}

FileDialogAnswer answerOnConsole(const FileDialogRequest &request)
{
    // The console fallback only reports and cancels; nothing is read from standard input.
    std::fprintf(stderr, "%s dialog \"%s\" cancelled: no window system\n",
                 fileDialogKindName(request.kind).toLocal8Bit().constData(),
                 request.caption.toLocal8Bit().constData());
    return {};
}

} // namespace

QString fileDialogKindName(FileDialogKind kind)
{
    switch (kind) {
    case FileDialogKind::OpenFile:
        return QStringLiteral("open");
    case FileDialogKind::OpenFiles:
        return QStringLiteral("open-files");
    case FileDialogKind::SaveFile:
        return QStringLiteral("save");
    case FileDialogKind::Folder:
        return QStringLiteral("folder");
    }
    // Reached only for a value outside the enumerators, which falls back to the open spelling.
    return QStringLiteral("open");
}

FileDialogHandler setFileDialogHandler(FileDialogHandler handler)
{
    // Swapped under the seam's lock, so the previous handler is returned.
    return seam().setHandler(std::move(handler));
}

void setFileDialogPresenter(FileDialogHandler presenter)
{
    seam().setPresenter(std::move(presenter));
}

FileDialogAnswer showFileDialog(const FileDialogRequest &request)
{
    // HB_FILEDIALOG_LOG is read on every call, so a change takes effect at the next dialog.
    return seam().show(request, "HB_FILEDIALOG_LOG", answerFromLog, answerOnConsole);
}

QString chooseFile(FileDialogKind kind, const QString &caption, const QString &folder,
                   const QStringList &filters, const QString &defaultSuffix, QObject *parent)
{
    FileDialogRequest request;
    request.kind = kind;
    request.caption = caption;
    request.folder = folder;
    request.filters = filters;
    request.defaultSuffix = defaultSuffix;
    request.parent = parent;
    const FileDialogAnswer answer = showFileDialog(request);
    // path() is empty when paths is, so an accepted answer with no paths also gives empty text.
    return answer.accepted ? answer.path() : QString();
}

} // namespace hb::platform
