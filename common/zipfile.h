// SPDX-License-Identifier: GPL-3.0-or-later
// TZipFile: the component through which programs write zip files. It loads libhbzip32.so when
// created (from the program's folder, then its parent, nowhere else) and frees it when destroyed;
// a failed load shows "Could not load HBZIP32.DLL!", a missing entry "Could not load hbzip
// function!", in a warning box, and ends the program with exit code 1.
//
// Run(code) builds the command record from the properties and calls the library on the calling
// thread; the callbacks are called on that thread. Codes: 4 add the listed files (the zip is
// created when missing), 3 add to an existing zip (repair with FixFlag / FixHarderFlag, set the
// comment with AddCommentFlag), 1 bring up to date, 2 delete the items of lpszItemList.
//
// Items of lpszItemList are file-system paths ("/" separator) in double quotes separated by
// blanks: "dir/*.*" takes the files directly in dir (with RecurseFlag everything beneath it), a
// wildcard is allowed in the last component. For code 2 they are entry names inside the zip.
// exactItems, when not empty, is used in place of lpszItemList: literal paths (codes 4, 3, 1) or
// entry names (code 2), byte for byte, each with its kind.
#pragma once

#include "common/zipitems.h"
#include "platform/ziplib/include/hbziplib.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace hb::platform {
class PauseGate;
}

class TZipFile
{
public:
    // Options
    static constexpr unsigned RecurseFlag = HB_OPT_RECURSE;
    static constexpr unsigned FixFlag = HB_OPT_FIX;
    static constexpr unsigned FixHarderFlag = HB_OPT_FIX_HARDER;
    static constexpr unsigned DeleteOriginalFlag = HB_OPT_DELETE_ORIGINAL;
    static constexpr unsigned GrowExistingFlag = HB_OPT_GROW_EXISTING;
    static constexpr unsigned NoDirectoryNamesFlag = HB_OPT_NO_DIRECTORY_NAMES;
    static constexpr unsigned AddCommentFlag = HB_OPT_ADD_COMMENT;
    static constexpr unsigned IncludeSysHiddenFlag = HB_OPT_INCLUDE_SYS_HIDDEN;
    // ZipFormats
    static constexpr unsigned EncryptFlag = HB_FMT_ENCRYPT;
    static constexpr unsigned DontCompressTheseSuffixesFlag = HB_FMT_DONT_COMPRESS_SUFFIXES;
    static constexpr unsigned QuietFlag = HB_FMT_QUIET;
    // wZipSubOptions
    static constexpr unsigned ZSO_RELATIVEPATH = HB_ZSO_RELATIVEPATH;
    static constexpr unsigned ZSO_MINORCANCEL = HB_ZSO_MINORCANCEL;
    static constexpr unsigned ZSO_MANGLELONGNAMES = HB_ZSO_MANGLELONGNAMES;
    static constexpr unsigned ZSO_SKIPLOCKEDFILES = HB_ZSO_SKIPLOCKEDFILES;
    // wMultiVolControl
    static constexpr unsigned MV_USEMULTI = HB_MV_USEMULTI;
    static constexpr unsigned MV_FORMAT = HB_MV_FORMAT;
    static constexpr unsigned MV_WIPE = HB_MV_WIPE;
    static constexpr unsigned MV_SUBDIR = HB_MV_SUBDIR;
    static constexpr unsigned MV_SYSHIDE = HB_MV_SYSHIDE;
    static constexpr unsigned MV_CDFIRST = HB_MV_CDFIRST;

    TZipFile();
    // Looks for the library in the given folders only, in order (tests).
    explicit TZipFile(const QStringList &libraryFolders);
    ~TZipFile();
    TZipFile(const TZipFile &) = delete;
    TZipFile &operator=(const TZipFile &) = delete;

    // 4 add, 3 add to existing / repair / comment, 1 bring up to date, 2 delete. 0 or above 9:
    // false at once. The library's result is kept in returnCode(); true when it is 0. An exact
    // item holding a zero byte is refused with HB_ZE_PARMS before the library is called.
    bool Run(int code);
    int returnCode() const { return m_returnCode; }

    // Properties
    QString lpszZipFile;
    QString lpszItemList;
    TZipItems exactItems; // when not empty, in place of lpszItemList
    QString lpszEncryptCode;
    QString lpszStoreSuffixes; // ".ZIP;.CAB": stored, not compressed, with the suffix flag
    QString lpszComment;       // written by code 3 with AddCommentFlag
    unsigned CompFactor = 5;   // 1..9; 0 stores
    unsigned Options = 0;
    unsigned ZipFormats = 0;
    unsigned wZipSubOptions = 0;
    unsigned wMultiVolControl = 0;

    // Threads: the compressing threads stop at this gate too (Pause); 0 = one per processor.
    unsigned maxThreads = 0;
    hb::platform::PauseGate *pauseGate = nullptr;

    // Callbacks, as on TUnzipFile. The progress ones answer true to cancel (the minor one only
    // with ZSO_MINORCANCEL). The message callback gets the message number, box type, two
    // integers, the text (it may change it), the title to set, and the answer (HB_ID_*) to give;
    // it returns 1 when it handled the message, 0 to have the box shown by this component with
    // the title it set.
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
