// SPDX-License-Identifier: GPL-3.0-or-later
// TUnzipFile: the component through which programs read zip files. It loads libhbunzip32.so when
// created (from the program's folder, then its parent, nowhere else) and frees it when destroyed;
// a failed load shows "Could not load HBUNZIP32.DLL!", a missing entry "Could not load hbunzip
// function!", in a warning box, and ends the program with exit code 1.
//
// Run(code) builds the command record from the properties and calls the library on the calling
// thread; callbacks are called on that thread. The member iteration (codes 1 and 2) belongs to
// this component: several components read at the same time.
//
// exactItems, when not empty, is used in place of lpszFileSpec by code 8: entry names byte for
// byte, each with its kind (a name, a folder's files, a folder's tree).
#pragma once

#include "common/zipitems.h"
#include "platform/ziplib/include/hbziplib.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace hb::platform {
class PauseGate;
}

class TUnzipFile
{
public:
    // Options
    static constexpr unsigned RecurseFlag = HB_OPT_RECURSE;
    static constexpr unsigned QuietFlag = HB_OPT_QUIET;
    static constexpr unsigned TestFlag = HB_OPT_TEST;
    // wUnzipSubOptions
    static constexpr unsigned USO_MINORCANCEL = HB_USO_MINORCANCEL;

    TUnzipFile();
    // Looks for the library in the given folders only, in order (tests).
    explicit TUnzipFile(const QStringList &libraryFolders);
    ~TUnzipFile();
    TUnzipFile(const TUnzipFile &) = delete;
    TUnzipFile &operator=(const TUnzipFile &) = delete;

    // 1 count, 2 next member's information, 5 comment size, 6 comment, 8 extract (or test with
    // TestFlag). 0 or above 9: false at once. The library's result is kept in returnCode(). An
    // exact item holding a zero byte is refused with HB_ZE_PARMS before the library is called.
    bool Run(int code);
    int returnCode() const { return m_returnCode; }

    // Properties
    QString lpszZipFile;
    QString lpszFileSpec = QStringLiteral("*.*");
    TZipItems exactItems;     // when not empty, in place of lpszFileSpec
    QString lpszReturnString; // filled by code 6
    QString lpszEncryptCode;
    unsigned Options = 0;
    unsigned wUnzipSubOptions = 0;
    qint64 count = 0; // in/out

    // Extraction settings (code 8 without TestFlag), as in the decompression settings file.
    QString lpszDestination;
    unsigned action = HB_ACTION_EXTRACT_ALL;
    unsigned overwrite = HB_OVERWRITE_NEVER;
    bool overwriteReadOnly = true;
    bool preserveFolders = true;
    bool dosifyNames = false;
    unsigned maxThreads = 0;
    hb::platform::PauseGate *pauseGate = nullptr;

    // The member information of the last code 2: the 310-byte record and what it cannot hold.
    QByteArray memberInfo() const;
    QString memberName() const; // the whole name
    quint64 memberSize() const;
    quint64 memberCompressedSize() const;

    // Callbacks. The progress ones answer true to cancel. The message callback gets the message
    // number, box type, two integers, the text (a password question expects the password in it),
    // the title to set, and the answer (HB_ID_*) to give; it returns 1 when it handled the
    // message, 0 to have the box shown by this component with the title it set.
    std::function<bool(const QString &text, int percent)> OnMajorCallback;
    std::function<bool(const QString &itemText, int percent)> OnMinorCallback;
    std::function<int(int number, int boxType, qint64 param1, qint64 param2, QString &text,
                      QString &title, int &RtnResult)>
        OnMessageCallback;

private:
    void load(const QStringList &folders);
    static int majorThunk(void *user, const char *text, int percent);
    static int minorThunk(void *user, const char *text, int percent);
    static int messageThunk(void *user, int number, int boxType, int64_t p1, int64_t p2, char *text,
                            size_t textSize, char *title, size_t titleSize, int *result);
    static int gateThunk(void *gate);

    void *m_library = nullptr;
    HbZipEntry m_entry = nullptr;
    std::unique_ptr<HbZipCommand> m_command;
    int m_returnCode = 0;
};
