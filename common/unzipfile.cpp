// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/unzipfile.h"

#include "common/zipmessagebox.h"
#include "platform/filenames.h"
#include "platform/folders.h"
#include "platform/threads.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

TUnzipFile::TUnzipFile()
{
    load(hb::ziplib::defaultLibraryFolders());
}

TUnzipFile::TUnzipFile(const QStringList &libraryFolders)
{
    load(libraryFolders);
}

// loadLibraryEntry ends the program when the library or its entry cannot be loaded, so once it
// returns m_entry is never null and Run can call it unchecked.
void TUnzipFile::load(const QStringList &folders)
{
    m_entry = reinterpret_cast<HbZipEntry>(hb::ziplib::loadLibraryEntry(
        folders, QStringLiteral("libhbunzip32.so"), "hbunzip",
        QStringLiteral("Could not load HBUNZIP32.DLL!"),
        QStringLiteral("Could not load hbunzip function!"), &m_library));
    m_command = std::make_unique<HbZipCommand>();
    // The record is zero-filled once here and not again by Run, so what the library leaves in it
    // carries over between calls; before the first code 2, memberName() is empty and memberInfo()
    // all zeros.
    std::memset(m_command.get(), 0, sizeof(HbZipCommand));
}

TUnzipFile::~TUnzipFile()
{
    // The release code goes to the library while it is still loaded, since after the dlclose below
    // m_entry may point at code that is gone.
    if (m_entry && m_command)
        m_entry(m_command.get(), HB_OP_RELEASE);
    if (m_library)
        dlclose(m_library);
}

bool TUnzipFile::Run(int code)
{
    // Rejected codes leave m_returnCode as the previous run set it.
    if (code <= 0 || code > 9)
        return false;
    QByteArray exact;
    if (!packZipItems(exactItems, &exact)) {
        m_returnCode = HB_ZE_PARMS;
        return false;
    }
    // Each string pointer stored in the record comes from a local QByteArray that lives until Run
    // returns, which covers the library call.
    HbZipCommand &c = *m_command;
    // The iteration state and the last member stay; everything else comes from the properties.
    const QByteArray zipFile = hb::platform::fileNameBytes(lpszZipFile);
    const QByteArray fileSpec = lpszFileSpec.toUtf8();
    const QByteArray password = lpszEncryptCode.toUtf8();
    const QByteArray destination = hb::platform::fileNameBytes(lpszDestination);
    std::vector<char> returnString;
    c.structSize = sizeof(HbZipCommand);
    c.version = HB_ZIP_COMMAND_VERSION;
    c.lpszZipFile = zipFile.constData();
    c.lpszEncryptCode = password.constData();
    c.lpszFileSpec = fileSpec.constData();
    // With no exact items the library gets a null pointer and goes by lpszFileSpec instead.
    c.exactItems = exactItems.isEmpty() ? nullptr : exact.constData();
    c.Options = Options;
    c.wUnzipSubOptions = wUnzipSubOptions;
    c.count = count;
    c.action = action;
    c.overwrite = overwrite;
    c.overwriteReadOnly = overwriteReadOnly;
    c.preserveFolders = preserveFolders;
    c.dosifyNames = dosifyNames;
    c.lpszDestination = destination.constData();
    c.maxThreads = maxThreads;
    c.pauseGate = pauseGate;
    c.onGate = pauseGate ? &TUnzipFile::gateThunk : nullptr;
    c.onMajor = &TUnzipFile::majorThunk;
    c.onMinor = &TUnzipFile::minorThunk;
    c.onMessage = &TUnzipFile::messageThunk;
    c.user = this;
    if (code == HB_OP_COMMENT) {
        // Sized count + 1, as code 5 reported.
        returnString.assign(size_t(std::max<qint64>(count, 0)) + 1, 0);
        c.lpszReturnString = returnString.data();
        c.returnStringSize = returnString.size();
    } else {
        c.lpszReturnString = nullptr;
        c.returnStringSize = 0;
    }
    m_returnCode = m_entry(&c, code);
    // Copied back after every code, so the count from code 1 or the size from code 5 reaches the
    // caller and sizes the next code 6 buffer.
    count = c.count;
    if (code == HB_OP_COMMENT && m_returnCode == 0)
        lpszReturnString = QString::fromUtf8(returnString.data());
    // The arrays behind these pointers are freed on return, and the record outlives Run, so the
    // pointers are cleared.
    c.lpszZipFile = c.lpszEncryptCode = c.lpszFileSpec = c.lpszDestination = c.exactItems = nullptr;
    c.lpszReturnString = nullptr;
    return m_returnCode == 0;
}

QByteArray TUnzipFile::memberInfo() const
{
    return QByteArray(reinterpret_cast<const char *>(m_command->memberInfo), HB_MEMBER_INFO_SIZE);
}

QString TUnzipFile::memberName() const
{
    return m_command->memberName ? QString::fromUtf8(m_command->memberName) : QString();
}

quint64 TUnzipFile::memberSize() const
{
    return m_command->memberSize;
}

quint64 TUnzipFile::memberCompressedSize() const
{
    return m_command->memberCompressedSize;
}

int TUnzipFile::majorThunk(void *user, const char *text, int percent)
{
    auto *self = static_cast<TUnzipFile *>(user);
    // Without a callback the thunk answers 0 and the library goes on; a true answer becomes 1.
    return self->OnMajorCallback && self->OnMajorCallback(QString::fromUtf8(text), percent);
}

int TUnzipFile::minorThunk(void *user, const char *text, int percent)
{
    auto *self = static_cast<TUnzipFile *>(user);
    return self->OnMinorCallback && self->OnMinorCallback(QString::fromUtf8(text), percent);
}

int TUnzipFile::messageThunk(void *user, int number, int boxType, int64_t p1, int64_t p2,
                             char *text, size_t textSize, char *title, size_t titleSize,
                             int *result)
{
    auto *self = static_cast<TUnzipFile *>(user);
    QString qtext = QString::fromUtf8(text);
    QString qtitle = QString::fromUtf8(title);
    // The answer starts as the library's own value, so a callback that handles the message without
    // setting it passes that value back.
    int answer = *result;
    int handled = 0;
    if (self->OnMessageCallback)
        handled = self->OnMessageCallback(number, boxType, p1, p2, qtext, qtitle, answer);
    hb::ziplib::copyToBuffer(qtitle, title, titleSize);
    if (!handled && boxType == HB_BOX_MEDIUM) {
        // The path in the text is file name bytes: shown and written back as they are.
        *result = hb::ziplib::showLibraryBoxInto(boxType, text, textSize, p2, qtitle);
        return 1;
    }
    // For a password box the typed text replaces qtext and is what goes back into the library's
    // buffer below, cut to textSize.
    if (!handled)
        answer = hb::ziplib::showLibraryBox(boxType, qtext, qtitle, &qtext);
    *result = answer;
    hb::ziplib::copyToBuffer(qtext, text, textSize);
    return 1;
}

int TUnzipFile::gateThunk(void *gate)
{
    // The gate is the pauseGate that Run put in the record; the library receives 1 when pass()
    // returns true, 0 otherwise.
    return static_cast<hb::platform::PauseGate *>(gate)->pass() ? 1 : 0;
}
