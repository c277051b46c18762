// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/zipfile.h"

#include "common/zipmessagebox.h"
#include "platform/filenames.h"
#include "platform/folders.h"
#include "platform/threads.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <cstring>

TZipFile::TZipFile()
{
    load(hb::ziplib::defaultLibraryFolders());
}

TZipFile::TZipFile(const QStringList &libraryFolders)
{
    load(libraryFolders);
}

void TZipFile::load(const QStringList &folders)
{
    // loadLibraryEntry ends the program when the library or its hbzip entry cannot be loaded, so
    // m_entry is never null afterwards.
    m_entry = reinterpret_cast<HbZipEntry>(
        hb::ziplib::loadLibraryEntry(folders, QStringLiteral("libhbzip32.so"), "hbzip",
                                     QStringLiteral("Could not load HBZIP32.DLL!"),
                                     QStringLiteral("Could not load hbzip function!"), &m_library));
    m_command = std::make_unique<HbZipCommand>();
    std::memset(m_command.get(), 0, sizeof(HbZipCommand));
}

TZipFile::~TZipFile()
{
    if (m_library)
        dlclose(m_library);
}

bool TZipFile::Run(int code)
{
    // Codes outside 1..9 return false with m_returnCode left from the previous run.
    if (code <= 0 || code > 9)
        return false;
    QByteArray exact;
    // This fails only on an item holding a zero byte, and the library is not called then.
    if (!packZipItems(exactItems, &exact)) {
        m_returnCode = HB_ZE_PARMS;
        return false;
    }
    HbZipCommand &c = *m_command;
    // The whole record is cleared on each run, so nothing from an earlier call reaches the
    // library; every field it needs is set again below.
    std::memset(&c, 0, sizeof c);
    const QByteArray zipFile = hb::platform::fileNameBytes(lpszZipFile);
    // Items are file-system paths: encoded as file names (a name that is not valid UTF-8 on disk
    // comes back to its bytes).
    const QByteArray items = hb::platform::fileNameBytes(lpszItemList);
    const QByteArray password = lpszEncryptCode.toUtf8();
    const QByteArray suffixes = lpszStoreSuffixes.toUtf8();
    const QByteArray comment = lpszComment.toUtf8();
    c.structSize = sizeof(HbZipCommand);
    c.version = HB_ZIP_COMMAND_VERSION;
    c.lpszZipFile = zipFile.constData();
    c.lpszItemList = items.constData();
    // An empty exactItems list passes a null pointer, so the library reads lpszItemList instead.
    c.exactItems = exactItems.isEmpty() ? nullptr : exact.constData();
    c.lpszEncryptCode = password.constData();
    c.lpszStoreSuffixes = suffixes.constData();
    c.lpszComment = comment.constData();
    c.CompFactor = CompFactor;
    c.Options = Options;
    c.ZipFormats = ZipFormats;
    c.wZipSubOptions = wZipSubOptions;
    c.wMultiVolControl = wMultiVolControl;
    c.maxThreads = maxThreads;
    c.pauseGate = pauseGate;
    // The gate thunk is installed only when a gate exists, so without one the library gets no gate
    // callback.
    c.onGate = pauseGate ? &TZipFile::gateThunk : nullptr;
    c.onMajor = &TZipFile::majorThunk;
    c.onMinor = &TZipFile::minorThunk;
    c.onMessage = &TZipFile::messageThunk;
    // The thunks cast this user pointer back to the TZipFile to reach its callbacks.
    c.user = this;
    m_returnCode = m_entry(&c, code);
    // The local arrays these point into are freed when Run returns, and the record outlives it, so
    // the pointers are cleared.
    c.lpszZipFile = c.lpszItemList = c.lpszEncryptCode = c.lpszStoreSuffixes = c.lpszComment =
        c.exactItems = nullptr;
    return m_returnCode == 0;
}

int TZipFile::majorThunk(void *user, const char *text, int percent)
{
    auto *self = static_cast<TZipFile *>(user);
    // With no callback the thunk answers 0 and the library goes on; a true answer becomes 1.
    return self->OnMajorCallback && self->OnMajorCallback(QString::fromUtf8(text), percent);
}

int TZipFile::minorThunk(void *user, const char *text, int percent)
{
    auto *self = static_cast<TZipFile *>(user);
    return self->OnMinorCallback && self->OnMinorCallback(QString::fromUtf8(text), percent);
}

int TZipFile::messageThunk(void *user, int number, int boxType, int64_t p1, int64_t p2, char *text,
                           size_t textSize, char *title, size_t titleSize, int *result)
{
    auto *self = static_cast<TZipFile *>(user);
    QString qtext = QString::fromUtf8(text);
    QString qtitle = QString::fromUtf8(title);
    // The answer starts from the library's value, so a callback that handles the message but
    // leaves the answer alone returns it unchanged.
    int answer = *result;
    int handled = 0;
    if (self->OnMessageCallback)
        handled = self->OnMessageCallback(number, boxType, p1, p2, qtext, qtitle, answer);
    hb::ziplib::copyToBuffer(qtitle, title, titleSize);
    // On this path any change the callback made to the text is dropped, because the box works on
    // the library's original buffer.
    if (!handled && boxType == HB_BOX_MEDIUM) {
        // The path in the text is file name bytes: shown and written back as they are.
        *result = hb::ziplib::showLibraryBoxInto(boxType, text, textSize, p2, qtitle);
        return 1;
    }
    if (!handled)
        answer = hb::ziplib::showLibraryBox(boxType, qtext, qtitle, &qtext);
    *result = answer;
    // The text is written back even when the callback handled the message, so its changes reach
    // the library, cut to textSize at a whole UTF-8 character.
    hb::ziplib::copyToBuffer(qtext, text, textSize);
    return 1;
}

int TZipFile::gateThunk(void *gate)
{
    return static_cast<hb::platform::PauseGate *>(gate)->pass() ? 1 : 0;
}
