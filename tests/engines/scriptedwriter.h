// SPDX-License-Identifier: GPL-3.0-or-later
// A writer in place of the writing zip component: it records each call and plays a script of
// progress and messages, so the compression engine is tested without libhbzip32.so.
//
// Environment (for the scripted hbpacker program):
//   HB_FAKE_ZIP_RECORD    file that gets one JSON object per call
//   HB_FAKE_ZIP_MESSAGES  messages sent at each call, "number|boxType|text" separated by ";;"
#pragma once

#include "engines/packer/zipwriter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace hb::test {

struct ScriptedMessage
{
    int number = 1;
    int boxType = HB_BOX_ERROR;
    QString text;
};

struct RecordedCall
{
    int operation = 0;
    hb::engines::ZipWriterProperties properties;
    QStringList messagesAfterHandler; // the texts handed back to the library
    QList<int> handled;               // the callback's answers
};

class ScriptedZipWriter : public hb::engines::ZipWriter
{
public:
    QList<ScriptedMessage> messages;
    QList<RecordedCall> calls;
    QString recordFile;
    // Called on the worker before each item's gate pass (tests use it to meet the worker).
    std::function<void(const QString &item)> beforeItem;

    // Fills messages and recordFile from the environment.
    void readEnvironment();

    int run(int operation, const hb::engines::ZipWriterProperties &properties,
            const hb::engines::ZipWriterCallbacks &callbacks,
            hb::platform::PauseGate *gate) override;
};

// Each exact item as "<kind>:<path>" ("T:/a", "N:/b.txt").
QStringList itemTexts(const TZipItems &items);

} // namespace hb::test
