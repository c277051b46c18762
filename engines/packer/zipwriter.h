// SPDX-License-Identifier: GPL-3.0-or-later
// What the compression engine needs from the writing zip component: the properties it sets and
// one call. The component (TZipFile on libhbzip32.so) sits behind it, and tests put a fake there.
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

namespace hb::engines {

// The properties of the writing component, named as the library names them.
struct ZipWriterProperties
{
    QString lpszZipFile;
    QString lpszItemList;
    TZipItems exactItems; // when not empty, in place of lpszItemList
    QString lpszEncryptCode;
    QString lpszStoreSuffixes;
    int CompFactor = 5;
    unsigned Options = 0;          // HB_OPT_*
    unsigned ZipFormats = 0;       // HB_FMT_*
    unsigned wZipSubOptions = 0;   // HB_ZSO_*
    unsigned wMultiVolControl = 0; // HB_MV_*

    bool operator==(const ZipWriterProperties &) const = default;
};

// The component's callbacks, with the conventions of TUnzipFile: progress answers true to cancel;
// the message callback returns 1 when it handled the message (with RtnResult set, and for a
// question the text), 0 to have the component show the box with the title it set.
struct ZipWriterCallbacks
{
    std::function<bool(const QString &text, int percent)> major;
    std::function<bool(const QString &itemText, int percent)> minor;
    std::function<int(int number, int boxType, qint64 param1, qint64 param2, QString &text,
                      QString &title, int &RtnResult)>
        message;
};

class ZipWriter
{
public:
    virtual ~ZipWriter() = default;
    // Runs one operation (4 add, 3 add to existing, 1 bring up to date) with the properties on the
    // calling thread; callbacks run on that thread; every thread of the operation stops at the
    // gate while it is paused. Returns the library's return code.
    virtual int run(int operation, const ZipWriterProperties &properties,
                    const ZipWriterCallbacks &callbacks, hb::platform::PauseGate *gate) = 0;
};

// The writer the program uses: the component on libhbzip32.so, looked for in the program's folder
// and its parent (or only in libraryFolders, for tests). When the library cannot be loaded this
// shows "Could not load HBZIP32.DLL!" in a warning box and ends the program with exit code 1.
std::unique_ptr<ZipWriter> makeLibraryZipWriter(const QStringList &libraryFolders = {});

} // namespace hb::engines
