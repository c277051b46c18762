// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/filemanagerentries.h"

#include "common/registration.h"
#include "platform/filenames.h"
#include "platform/folders.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hb::common {

namespace {

// Class identifiers that Exec lines and scripts pass to hbshellhost after "invoke".
const QString kCompressClass = QStringLiteral("{11C853F0-92D0-11D1-9561-00207811CFC1}");
const QString kDecompressClass = QStringLiteral("{B9CCF694-933A-11D1-9563-00207811CFC1}");
const QString kSelfExtractClass = QStringLiteral("{A130C400-95CC-11D1-956F-00207811CFC1}");
const QString kFindClass = QStringLiteral("{B805EAD1-502A-11D2-B8CF-000000000000}");

// One context-menu entry; group points at the FileManagerEntryGroups flag that decides whether it
// is written.
struct ContextEntry
{
    bool FileManagerEntryGroups::*group;
    const char *file;     // service menu file name
    const char *action;   // its action's identifier
    // The script is stored under this exact text, so GNOME Files shows it as the menu item.
    const char *menuText; // also the script's name
    const QString *clsid;
    // Written verbatim after "MimeType=", its trailing ";" included.
    const char *mimeTypes;
    // When true, the service menu gets X-KDE-MaxNumberOfUrls=1, so it is offered for a single
    // selection only.
    bool oneFile;
};

const ContextEntry kContextEntries[] = {
    {&FileManagerEntryGroups::compress, "orvanta-compress.desktop", "orvantaCompress",
     "Compress into Zip...", &kCompressClass, "all/all;", false},
    {&FileManagerEntryGroups::decompress, "orvanta-decompress.desktop", "orvantaDecompress",
     "Decompress...", &kDecompressClass, "application/zip;", false},
    {&FileManagerEntryGroups::selfExtract, "orvanta-selfextract.desktop", "orvantaSelfExtract",
     "Make Self Extracting...", &kSelfExtractClass, "application/zip;", true},
};

// One settings applet; the same file name is written in both the applications folder and the
// settings-module folder, and appletData follows "panel" on the Exec line.
struct Applet
{
    const char *file; // the same name as application and as System Settings module
    const char *name;
    const char *comment;
    const char *appletData;
};

const Applet kApplets[] = {
    {"orvanta-zip-settings.desktop", "Orvanta Zip",
     "Configures how zip files are to be created and modified.", "1"},
    {"orvanta-unzip-settings.desktop", "Orvanta Unzip",
     "Configures how zip files are to be decompressed.", "0"},
};

const char *const kFindFile = "orvanta-find.desktop";

// Each folder is built by appending to userDataFolder(), so these paths are only well formed when
// that result ends with "/".
QString serviceMenuFolder()
{
    return platform::userDataFolder() + QStringLiteral("kio/servicemenus/");
}
QString scriptFolder()
{
    return platform::userDataFolder() + QStringLiteral("nautilus/scripts/Harbel/");
}
QString applicationFolder()
{
    return platform::userDataFolder() + QStringLiteral("applications/");
}
QString settingsModuleFolder()
{
    return platform::userDataFolder() + QStringLiteral("plasma/systemsettings/externalmodules/");
}

// A desktop entry is UTF-8 text, one value a line.
bool canCarry(const QString &folder)
{
    // Rejects escaped (non-UTF-8) bytes and any character below 0x20 or DEL, since a line break
    // would end the Exec value early.
    if (platform::hasEscapedBytes(folder))
        return false;
    for (const QChar c : folder)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

// "'...'" for the shell, with every "'" closed, escaped and reopened.
QByteArray shellQuoted(const QByteArray &bytes)
{
    // A quote is closed, escaped and reopened: a'b becomes 'a'\''b', which the shell reads back as
    // the three bytes a'b.
    QByteArray out = "'";
    for (const char c : bytes) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

// Only the program path is quoted by desktopExecArgument; arguments are appended unchanged, so
// they must be fixed text or field codes.
QString hostExec(const QString &folder, const QString &arguments)
{
    return desktopExecArgument(folder + QStringLiteral("hbshellhost")) + QLatin1Char(' ') +
           arguments;
}

bool writeFile(const QString &path, const QByteArray &data, QFile::Permissions mode,
               QStringList *failed)
{
    // The folder is everything before the last "/"; the three steps short-circuit, so a failed
    // mkpath skips the write and a failed write skips the chmod, each recording the path once.
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (!QDir().mkpath(folder) || !platform::writeFileAtomic(path, data) ||
        !QFile::setPermissions(path, mode)) {
        failed->append(path);
        return false;
    }
    return true;
}

// Joined with "\n", closed by a final newline, and encoded as UTF-8.
QByteArray lines(const QStringList &l)
{
    return l.join(QLatin1Char('\n')).toUtf8() + '\n';
}

// Mode 0755; kReadable below is 0644.
const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::ExeOther;
const QFile::Permissions kReadable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// %F lets the file manager pass the selected files as local paths after "--", which separates them
// from hbshellhost's own arguments.
QByteArray serviceMenu(const ContextEntry &e, const QString &folder)
{
    QStringList l{
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Service"),
        QStringLiteral("X-KDE-ServiceTypes=KonqPopupMenu/Plugin"),
        QStringLiteral("MimeType=") + QLatin1String(e.mimeTypes),
        QStringLiteral("X-KDE-Protocols=file"),
    };
    if (e.oneFile)
        l.append(QStringLiteral("X-KDE-MaxNumberOfUrls=1"));
    l += QStringList{
        QStringLiteral("Actions=") + QLatin1String(e.action) + QLatin1Char(';'),
        QString(),
        QStringLiteral("[Desktop Action ") + QLatin1String(e.action) + QLatin1Char(']'),
        QStringLiteral("Name=") + QLatin1String(e.menuText),
        QStringLiteral("Icon=") + studioIconName(),
        QStringLiteral("Exec=") +
            hostExec(folder, QStringLiteral("invoke ") + *e.clsid + QStringLiteral(" -- %F")),
    };
    return lines(l);
}

// exec replaces the shell with hbshellhost, and "$@" hands each selected name over as its own
// argument, unchanged.
QByteArray script(const ContextEntry &e, const QString &folder)
{
    return "#!/bin/sh\n"
           "exec " +
           shellQuoted(platform::fileNameBytes(QString(folder + QStringLiteral("hbshellhost")))) +
           " invoke " + shellQuoted(e.clsid->toUtf8()) + " -- \"$@\"\n";
}

QByteArray application(const QString &name, const QString &comment, const QString &exec,
                       const QString &folder, const QString &categories)
{
    return lines({
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=") + name,
        QStringLiteral("Comment=") + comment,
        QStringLiteral("Exec=") + exec,
        QStringLiteral("Icon=") + studioIconName(),
        QStringLiteral("Terminal=false"),
        QStringLiteral("Categories=") + categories,
    });
}

// Its Exec line matches the applet's application entry, so both start hbshellhost with the same
// "panel" argument.
QByteArray settingsModule(const Applet &a, const QString &folder)
{
    return lines({
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Service"),
        QStringLiteral("X-KDE-ServiceTypes=SystemSettingsExternalApp"),
        QStringLiteral("X-KDE-System-Settings-Parent-Category=applications"),
        QStringLiteral("Name=") + QLatin1String(a.name),
        QStringLiteral("Comment=") + QLatin1String(a.comment),
        QStringLiteral("Exec=") +
            hostExec(folder, QStringLiteral("panel ") + QLatin1String(a.appletData)),
        QStringLiteral("Icon=") + studioIconName(),
    });
}

} // namespace

// Whether the folder can be carried is decided once; when it cannot, every desktop-entry path goes
// into failed unwritten, while scripts are still written.
QStringList writeFileManagerEntries(const QString &folder, const FileManagerEntryGroups &groups)
{
    QStringList failed;
    const bool carried = canCarry(folder);
    for (const ContextEntry &e : kContextEntries) {
        if (!(groups.*e.group))
            continue;
        const QString menu = serviceMenuFolder() + QLatin1String(e.file);
        if (carried)
            writeFile(menu, serviceMenu(e, folder), kExecutable, &failed);
        else
            failed.append(menu);
        // Scripts carry any name: the shell's single quotes keep every byte.
        writeFile(scriptFolder() + QLatin1String(e.menuText), script(e, folder), kExecutable,
                  &failed);
    }
    if (groups.find) {
        const QString path = applicationFolder() + QLatin1String(kFindFile);
        if (carried)
            writeFile(
                path,
                application(
                    QStringLiteral("In the Zip Neighborhood..."),
                    QStringLiteral(
                        "Search the Zip Neighborhood for zip files or files inside zip files"),
                    hostExec(folder, QStringLiteral("invoke ") + kFindClass), folder,
                    QStringLiteral("Utility;Archiving;")),
                kReadable, &failed);
        else
            failed.append(path);
    }
    if (groups.applets) {
        for (const Applet &a : kApplets) {
            const QString app = applicationFolder() + QLatin1String(a.file);
            const QString module = settingsModuleFolder() + QLatin1String(a.file);
            // Both paths of the applet are reported together, neither being written.
            if (!carried) {
                failed << app << module;
                continue;
            }
            writeFile(app,
                      application(
                          QLatin1String(a.name), QLatin1String(a.comment),
                          hostExec(folder, QStringLiteral("panel ") + QLatin1String(a.appletData)),
                          folder, QStringLiteral("Settings;")),
                      kReadable, &failed);
            writeFile(module, settingsModule(a, folder), kReadable, &failed);
        }
    }
    return failed;
}

// Lists every path whatever the groups, so removal also finds entries written with other group
// settings.
QStringList fileManagerEntryPaths()
{
    QStringList paths;
    for (const ContextEntry &e : kContextEntries)
        paths << serviceMenuFolder() + QLatin1String(e.file)
              << scriptFolder() + QLatin1String(e.menuText);
    paths << applicationFolder() + QLatin1String(kFindFile);
    for (const Applet &a : kApplets)
        paths << applicationFolder() + QLatin1String(a.file)
              << settingsModuleFolder() + QLatin1String(a.file);
    return paths;
}

QStringList removeFileManagerEntries()
{
    QStringList failed;
    for (const QString &path : fileManagerEntryPaths()) {
        // A missing entry is already removed; a link is removed, never followed.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            continue;
        if (!QFile::remove(path))
            failed.append(path);
    }
    // The trailing "/" is dropped for rmdir; the folder goes only when empty, so scripts the user
    // added keep it.
    QString harbel = scriptFolder();
    harbel.chop(1);
    QDir folder(harbel);
    if (folder.exists() && folder.isEmpty() && !QDir().rmdir(harbel))
        failed.append(harbel);
    return failed;
}

} // namespace hb::common
