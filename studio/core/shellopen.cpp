// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/shellopen.h"

#include "platform/folders.h"
#include "platform/process.h"
#include "platform/textfile.h"
#include "studio/core/studiologging.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

namespace hb::studio {

namespace {

QStringList environmentFolders(const char *variable, const QString &fallback)
{
    QStringList folders;
    const QString value = qEnvironmentVariable(variable);
    for (const QString &f : (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts))
        folders << (f.endsWith(u'/') ? f : f + u'/');
    return folders;
}

// The folders that hold desktop entries, most important first.
QStringList applicationFolders()
{
    QStringList folders{platform::userDataFolder() + QStringLiteral("applications/")};
    for (const QString &f :
         environmentFolders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        folders << f + QStringLiteral("applications/");
    return folders;
}

// The mimeapps.list files, most important first (the XDG order, desktop-specific lists omitted).
QStringList mimeappsLists()
{
    QStringList lists{platform::userConfigFolder() + QStringLiteral("mimeapps.list")};
    for (const QString &f : environmentFolders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        lists << f + QStringLiteral("mimeapps.list");
    for (const QString &f : applicationFolders())
        lists << f + QStringLiteral("mimeapps.list");
    return lists;
}

// The value of key in section of a desktop-style file; empty when it is not there.
QString iniValue(const QStringList &lines, const QString &section, const QString &key)
{
    bool inSection = false;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inSection = line == section;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

QString findDesktopEntry(const QString &id)
{
    for (const QString &folder : applicationFolders()) {
        // "vendor-app.desktop" may also live as vendor/app.desktop.
        QString nested = id;
        if (const qsizetype dash = nested.indexOf(u'-'); dash > 0)
            nested[dash] = u'/';
        for (const QString &candidate : {id, nested}) {
            const QString path = folder + candidate;
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

} // namespace

QString defaultApplicationFor(const QString &mimeType)
{
    const QString section = QStringLiteral("[Default Applications]");
    for (const QString &list : mimeappsLists()) {
        QStringList lines;
        if (!platform::readTextLines(list, &lines))
            continue;
        const QString value = iniValue(lines, section, mimeType);
        for (const QString &id : value.split(u';', Qt::SkipEmptyParts)) {
            const QString entry = findDesktopEntry(id.trimmed());
            if (!entry.isEmpty())
                return entry;
        }
    }
    return {};
}

QStringList execArguments(const QString &execLine, const QString &target)
{
    // Split first (double quotes group, backslash escapes inside them), then expand field codes in
    // each argument; an argument that is only a dropped field code disappears.
    QStringList raw;
    QString current;
    bool inQuotes = false, any = false;
    for (qsizetype i = 0; i < execLine.size(); ++i) {
        const QChar c = execLine[i];
        if (inQuotes) {
            if (c == u'\\' && i + 1 < execLine.size()) {
                current += execLine[++i];
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == u'"') {
            inQuotes = true;
            any = true;
        } else if (c == u' ' || c == u'\t') {
            if (any || !current.isEmpty())
                raw << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        raw << current;

    QStringList args;
    for (const QString &arg : std::as_const(raw)) {
        QString out;
        bool dropped = false;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] != u'%' || i + 1 >= arg.size()) {
                out += arg[i];
                continue;
            }
            const QChar code = arg[++i];
            if (code == u'%')
                out += u'%';
            else if (code == u'f' || code == u'F' || code == u'u' || code == u'U')
                out += target;
            else
                dropped = true;
        }
        if (!(dropped && out.isEmpty()))
            args << out;
    }
    return args;
}

int shellOpen(const QString &target, const QString &workingFolder)
{
    QString mimeType;
    const QUrl url(target);
    const bool isAddress = !target.startsWith(u'/') && url.isValid() && url.scheme().size() > 1;
    if (isAddress) {
        mimeType = QStringLiteral("x-scheme-handler/") + url.scheme().toLower();
    } else {
        const QFileInfo info(target);
        if (!info.exists())
            return kShellOpenFileNotFound;
        mimeType = QMimeDatabase().mimeTypeForFile(info).name();
    }
    QString entry = defaultApplicationFor(mimeType);
    if (entry.isEmpty() && !isAddress) {
        // A type without its own default takes its parent's (text/html for a guide page).
        for (const QString &parent : QMimeDatabase().mimeTypeForName(mimeType).allAncestors()) {
            entry = defaultApplicationFor(parent);
            if (!entry.isEmpty())
                break;
        }
    }
    if (entry.isEmpty()) {
        qCInfo(lcStudio) << "no default application for" << mimeType;
        return kShellOpenNoAssociation;
    }
    QStringList lines;
    platform::readTextLines(entry, &lines);
    const QString desktop = QStringLiteral("[Desktop Entry]");
    QStringList args = execArguments(iniValue(lines, desktop, QStringLiteral("Exec")), target);
    if (args.isEmpty())
        return kShellOpenNoAssociation;
    if (iniValue(lines, desktop, QStringLiteral("Terminal")) == u"true")
        args = QStringList{QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")} + args;
    QString program = args.takeFirst();
    if (!program.startsWith(u'/'))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return kShellOpenFileNotFound;
    int error = 0;
    if (!platform::startDetached(program, args, workingFolder, &error))
        return error > 0 && error <= 32 ? error : kShellOpenFileNotFound;
    return kShellOpenStarted;
}

} // namespace hb::studio
