// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/engines/scriptedwriter.h"

#include "common/zipmessagebox.h"
#include "platform/threads.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace hb::test {

QStringList itemTexts(const TZipItems &items)
{
    QStringList out;
    for (const TZipItem &item : items)
        out << QLatin1Char(item.kind) + QLatin1Char(':') + QString::fromUtf8(item.bytes);
    return out;
}

void ScriptedZipWriter::readEnvironment()
{
    recordFile = qEnvironmentVariable("HB_FAKE_ZIP_RECORD");
    const QString script = qEnvironmentVariable("HB_FAKE_ZIP_MESSAGES");
    for (const QString &m : script.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QStringList parts = m.split(QLatin1Char('|'));
        if (parts.size() >= 3)
            messages.append({parts[0].toInt(), parts[1].toInt(), parts.mid(2).join(QLatin1Char('|'))});
    }
}

int ScriptedZipWriter::run(int operation, const hb::engines::ZipWriterProperties &p,
                           const hb::engines::ZipWriterCallbacks &cb, hb::platform::PauseGate *gate)
{
    // The call is only added to calls, and only written to the record file, once run reaches its
    // end, so an abort from the opening major callback leaves no trace of the call at all.
    RecordedCall call{operation, p, {}, {}};
    // A nonzero answer from the major callback at 0 percent aborts before any item is looked at or
    // any scripted message is played.
    if (cb.major && cb.major(p.lpszZipFile, 0))
        return HB_ZE_ABORT;
    int rc = HB_ZE_OK;
    // For each item, the hook runs first, then the gate, then the minor callback. A test can
    // therefore hold the worker in beforeItem before it reaches the pause gate.
    for (const TZipItem &exact : p.exactItems) {
        const QString item = QString::fromUtf8(exact.bytes);
        if (beforeItem)
            beforeItem(item);
        if (gate && !gate->pass()) {
            rc = HB_ZE_ABORT;
            break;
        }
        // A true answer from the minor callback cancels only when HB_ZSO_MINORCANCEL is set in the
        // sub-options. Without it, the answer is ignored and the loop goes on.
        if (cb.minor && cb.minor(QStringLiteral("Adding:  ") + item, 100) &&
            (p.wZipSubOptions & HB_ZSO_MINORCANCEL)) {
            rc = HB_ZE_ABORT;
            break;
        }
    }
    // The script is played in order at every call, even after an abort, so each call records one
    // text and one answer per scripted message.
    for (const ScriptedMessage &m : messages) {
        QString text = m.text, title;
        int result = HB_ID_OK;
        const int handled = cb.message ? cb.message(m.number, m.boxType, 0, 0, text, title, result) : 0;
        // What the component does when the handler leaves the box to it.
        if (!handled)
            hb::ziplib::showLibraryBox(m.boxType, text, title, nullptr);
        call.messagesAfterHandler << text;
        call.handled << handled;
    }
    // The closing 100 percent report is sent only when no item aborted.
    if (rc == HB_ZE_OK && cb.major)
        cb.major(p.lpszZipFile, 100);
    calls << call;
    if (!recordFile.isEmpty()) {
        QJsonObject o;
        o[QStringLiteral("operation")] = operation;
        o[QStringLiteral("zip")] = p.lpszZipFile;
        o[QStringLiteral("items")] = QJsonArray::fromStringList(itemTexts(p.exactItems));
        o[QStringLiteral("password")] = p.lpszEncryptCode;
        o[QStringLiteral("suffixes")] = p.lpszStoreSuffixes;
        o[QStringLiteral("factor")] = p.CompFactor;
        o[QStringLiteral("options")] = int(p.Options);
        o[QStringLiteral("formats")] = int(p.ZipFormats);
        o[QStringLiteral("zso")] = int(p.wZipSubOptions);
        o[QStringLiteral("mv")] = int(p.wMultiVolControl);
        o[QStringLiteral("messages")] = QJsonArray::fromStringList(call.messagesAfterHandler);
        QFile f(recordFile);
        // The file is opened for appending, so each call adds one compact line. If it cannot be
        // opened, the call is silently not recorded.
        if (f.open(QIODevice::Append))
            f.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
    }
    return rc;
}

} // namespace hb::test
