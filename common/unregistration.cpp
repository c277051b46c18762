// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/unregistration.h"

#include "common/registration.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/textfile.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace hb::common {

namespace {

// Names the hive and its registry error for the failure list.
QString keyFailure(platform::Hive hive, int error)
{
    return QStringLiteral("The registry hive ") + platform::hiveName(hive) +
           QStringLiteral(" could not be rewritten (error ") + QString::number(error) +
           QLatin1Char(')');
}

// Removes a file of ours; a missing one is no failure.
bool removeFile(const QString &path, QStringList *failures)
{
    // If path is a symbolic link, unlink removes the link itself. ENOENT means the file is already
    // gone, and that counts as success.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    failures->append(QLatin1Char('"') + path + QStringLiteral("\": ") +
                     platform::systemErrorText(errno));
    return false;
}

} // namespace

QByteArray withoutDefaultApplication(const QByteArray &mimeapps, const QString &entryName,
                                     const QStringList &mimeTypes)
{
    const QByteArray entry = entryName.toUtf8();
    // A trailing newline would give an empty last piece. It is dropped here and put back at the
    // end, so the file keeps its ending.
    QList<QByteArray> lines = mimeapps.split('\n');
    const bool endsWithNewline = mimeapps.endsWith('\n');
    if (endsWithNewline)
        lines.removeLast();
    QList<QByteArray> out;
    for (const QByteArray &line : lines) {
        // Only lines whose key is one of mimeTypes are touched, in any section; every other line
        // is kept byte for byte.
        const qsizetype equals = line.indexOf('=');
        const QByteArray type = equals < 0 ? QByteArray() : line.left(equals).trimmed();
        if (equals < 0 || !mimeTypes.contains(QString::fromUtf8(type))) {
            out.append(line);
            continue;
        }
        QList<QByteArray> apps = line.mid(equals + 1).trimmed().split(';');
        const qsizetype before = apps.size();
        // Pieces are compared with entry after trimming. Example:
        // "application/zip=orvanta-hbstudio.desktop;other.desktop;" splits into the entry,
        // other.desktop and an empty piece, and is rebuilt as "application/zip=other.desktop;".
        apps.removeIf([&](const QByteArray &app) { return app.trimmed() == entry; });
        // A line that does not name entry keeps its original spelling.
        if (apps.size() == before) {
            out.append(line);
            continue;
        }
        // Empty pieces, such as the one after the final ";", are dropped before the line is
        // rebuilt with a ";" at its end.
        apps.removeIf([](const QByteArray &app) { return app.trimmed().isEmpty(); });
        if (apps.isEmpty())
            continue; // a line left without an application
        out.append(line.left(equals + 1) + apps.join(';') + ';');
    }
    // A "[Default Applications]" section left empty goes, with the blank line before it.
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].trimmed() != "[Default Applications]")
            continue;
        qsizetype next = i + 1;
        while (next < out.size() && out[next].trimmed().isEmpty())
            ++next;
        // The section counts as empty when only blank lines lie between it and the next header or
        // the end. Only the first such section is removed.
        if (next < out.size() && !out[next].trimmed().startsWith('['))
            continue;
        qsizetype from = i;
        if (from > 0 && out[from - 1].trimmed().isEmpty())
            --from;
        out.erase(out.begin() + from, out.begin() + next);
        break;
    }
    QByteArray result = out.join('\n');
    // A result with no lines stays empty, without a newline.
    if (endsWithNewline && !out.isEmpty())
        result += '\n';
    return result;
}

QStringList removeRegistration()
{
    QStringList failures;
    const RegistrationKeys keys = registrationKeyRoots();
    int error = 0;
    // Both hives are tried even when the first fails, and error is reused for each call.
    if (!platform::deleteKeysPruned(platform::Hive::ClassesRoot, keys.classesRoot, &error))
        failures.append(keyFailure(platform::Hive::ClassesRoot, error));
    if (!platform::deleteKeysPruned(platform::Hive::LocalMachine, keys.localMachine, &error))
        failures.append(keyFailure(platform::Hive::LocalMachine, error));

    removeFile(platform::userDataFolder() + QStringLiteral("applications/") +
                   studioDesktopEntryName(),
               &failures);

    const QString mimeapps = platform::userConfigFolder() + QStringLiteral("mimeapps.list");
    QFile file(mimeapps);
    // Without mimeapps.list there is nothing more to undo.
    if (!file.exists())
        return failures;
    if (!file.open(QIODevice::ReadOnly)) {
        failures.append(QLatin1Char('"') + mimeapps + QStringLiteral("\": ") + file.errorString());
        return failures;
    }
    const QByteArray before = file.readAll();
    file.close();
    const QByteArray after =
        withoutDefaultApplication(before, studioDesktopEntryName(), zipMimeTypes());
    // An unchanged file is not rewritten.
    if (after == before)
        return failures;
    platform::FileError writeError;
    // A file left with only blanks is removed instead of written.
    if (after.trimmed().isEmpty())
        removeFile(mimeapps, &failures);
    else if (!platform::writeFileAtomic(mimeapps, after, &writeError))
        failures.append(writeError.message());
    return failures;
}

} // namespace hb::common
