// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/zipmessagebox.h"

#include "platform/messagebox.h"
#include "platform/ziplib/include/hbziplib.h"

#include "platform/filenames.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace hb::ziplib {

// The program's own folder comes first, then its parent with a trailing slash, and
// loadLibraryEntry tries them in that order.
QStringList defaultLibraryFolders()
{
    const QString own = hb::platform::ownFolder();
    QDir parent(own);
    parent.cdUp();
    return {own, parent.absolutePath() + QLatin1Char('/')};
}

// Folders are tried in order, skipping empty entries and folders without the file, and a file that
// dlopen refuses moves on to the next folder; failing to load any, or to find the entry, ends the
// program, so a return is never null.
void *loadLibraryEntry(const QStringList &folders, const QString &fileName, const char *entryName,
                       const QString &loadFailure, const QString &entryFailure, void **library)
{
    *library = nullptr;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        QString path = folder;
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += fileName;
        if (!QFile::exists(path))
            continue;
        *library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (*library)
            break;
    }
    if (!*library)
        fatalLoadFailure(loadFailure);
    void *entry = dlsym(*library, entryName);
    if (!entry)
        fatalLoadFailure(entryFailure);
    return entry;
}

using hb::platform::MsgButton;
using hb::platform::MsgIcon;

namespace {

int answerFor(MsgButton button)
{
    switch (button) {
    case MsgButton::Ok:
        return HB_ID_OK;
    case MsgButton::Yes:
        return HB_ID_YES;
    case MsgButton::No:
        return HB_ID_NO;
    case MsgButton::YesToAll:
        return HB_ID_YESTOALL;
    case MsgButton::NoToAll:
        return HB_ID_NOTOALL;
    case MsgButton::Rename:
        return HB_ID_RENAME;
    // Cancel and any button not listed give HB_ID_CANCEL.
    default:
        return HB_ID_CANCEL;
    }
}

} // namespace

int showLibraryBox(int boxType, const QString &text, const QString &title, QString *typed)
{
    hb::platform::MessageBoxRequest request;
    request.caption = title;
    request.text = text;
    switch (boxType) {
    case HB_BOX_INFO:
        request.icon = MsgIcon::Information;
        break;
    case HB_BOX_WARNING:
        request.icon = MsgIcon::Warning;
        break;
    case HB_BOX_OVERWRITE:
        request.icon = MsgIcon::Question;
        request.buttons = {MsgButton::Yes, MsgButton::YesToAll, MsgButton::No, MsgButton::NoToAll,
                           MsgButton::Rename};
        // Index 2 picks No as the default button.
        request.defaultIndex = 2;
        break;
    case HB_BOX_PASSWORD:
        request.icon = MsgIcon::Question;
        request.buttons = {MsgButton::Ok, MsgButton::Cancel};
        request.hasTextField = true;
        request.textIsPassword = true;
        break;
    case HB_BOX_MEDIUM:
        // The path comes in as the field's value (showLibraryBoxInto); a caller that cannot
        // answer ends with Cancel instead of being asked again.
        request.icon = MsgIcon::Question;
        request.buttons = {MsgButton::Ok, MsgButton::Cancel};
        // Index 1 makes Cancel the default.
        request.defaultIndex = 1;
        request.hasTextField = true;
        break;
    case HB_BOX_YESNO:
        request.icon = MsgIcon::Question;
        request.buttons = {MsgButton::Yes, MsgButton::No};
        request.defaultIndex = 1;
        break;
    // Unknown box types show as an error with the request's default buttons.
    default:
        request.icon = MsgIcon::Error;
        break;
    }
    // Only the medium box starts with a value in the field, and the field's text comes back only
    // for the two boxes that have one.
    if (boxType == HB_BOX_MEDIUM && typed)
        request.textFieldValue = *typed;
    const hb::platform::MessageBoxAnswer answer = hb::platform::showMessageBox(request);
    if ((boxType == HB_BOX_PASSWORD || boxType == HB_BOX_MEDIUM) && typed)
        *typed = answer.text;
    return answerFor(answer.button);
}

// The text is split at byte pathAt into the prompt before it (trimmed) and the path from it as
// file-name bytes: "Insert disk /mnt/a" with pathAt 12 gives prompt "Insert disk" and path
// "/mnt/a", while a negative or too large pathAt makes the whole text the prompt and the path
// empty.
int showLibraryBoxInto(int boxType, char *text, size_t textSize, int64_t pathAt,
                       const QString &title)
{
    if (boxType != HB_BOX_MEDIUM) {
        QString qtext = QString::fromUtf8(text);
        const int answer = showLibraryBox(boxType, qtext, title, &qtext);
        copyToBuffer(qtext, text, textSize);
        return answer;
    }
    const size_t length = std::strlen(text);
    const size_t at = pathAt >= 0 ? std::min(size_t(pathAt), length) : length;
    const QString prompt = QString::fromUtf8(text, qsizetype(at)).trimmed();
    QString path =
        hb::platform::fileNameFromBytes(QByteArrayView(text + at, qsizetype(length - at)));
    const int answer = showLibraryBox(boxType, prompt, title, &path);
    // Any answer other than OK leaves the library's buffer as it was.
    if (answer == HB_ID_OK) {
        const QByteArray bytes = hb::platform::fileNameBytes(path);
        // The bytes plus their terminating zero must fit in textSize.
        if (size_t(bytes.size()) >= textSize)
            return HB_ID_CANCEL; // a path longer than any the library takes
        std::memcpy(text, bytes.constData(), size_t(bytes.size()));
        text[bytes.size()] = 0;
    }
    return answer;
}

void fatalLoadFailure(const QString &text)
{
    // The box has an empty caption, and the program then exits with code 1, so this never returns.
    hb::platform::messageBox(text, QString(), MsgIcon::Warning);
    std::exit(1);
}

void copyToBuffer(const QString &text, char *buffer, size_t size)
{
    // A null buffer or zero size writes nothing.
    if (!buffer || size == 0)
        return;
    const QByteArray bytes = text.toUtf8();
    // At most size - 1 bytes are taken, leaving room for the zero, and the loop backs off over
    // UTF-8 continuation bytes so no character is cut: "abé" (61 62 C3 A9) with size 4 takes n
    // from 3 to 2 and writes "ab".
    size_t n = std::min<size_t>(size_t(bytes.size()), size - 1);
    while (n > 0 && n < size_t(bytes.size()) &&
           (static_cast<unsigned char>(bytes[qsizetype(n)]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buffer, bytes.constData(), n);
    buffer[n] = 0;
}

} // namespace hb::ziplib
