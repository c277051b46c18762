// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/associations.h"

#include "platform/folders.h"
#include "platform/textfile.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

namespace hb::platform {

namespace {

// The slash is added only when missing, so "/usr/share" and "/usr/share/" both give "/usr/share/".
// Later concatenations then never double or drop a separator.
QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// An unset variable and an empty one both fall back. With XDG_DATA_DIRS unset,
// "/usr/local/share:/usr/share" gives "/usr/local/share/" and "/usr/share/". Empty items between
// colons are skipped.
QStringList environmentFolders(const char *variable, const QString &fallback)
{
    QStringList folders;
    const QString value = qEnvironmentVariable(variable);
    for (const QString &f : (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts))
        folders << withSlash(f);
    return folders;
}

// One file of the desktop-entry syntax, read as groups of keys (the first of a key wins, as
// readers of these files do).
class KeyFile
{
public:
    // An unreadable file leaves m_read false and no values, so every lookup on it answers empty.
    // Keys that come before any group header go under the empty group name.
    explicit KeyFile(const QString &path)
    {
        QStringList lines;
        if (!readTextLines(path, &lines))
            return;
        m_read = true;
        QString group;
        for (const QString &raw : std::as_const(lines)) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            if (line.startsWith(u'[') && line.endsWith(u']')) {
                group = line.mid(1, line.size() - 2);
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            // This skips lines without "=" and lines that start with "=", which would have an
            // empty key.
            if (eq <= 0)
                continue;
            // Group and key are joined by a newline into one hash key. A trimmed line read line by
            // line holds no newline, so one group's key cannot match another's.
            const QString key = group + u'\n' + line.left(eq).trimmed();
            if (!m_values.contains(key))
                m_values.insert(key, line.mid(eq + 1).trimmed());
        }
    }
    bool read() const { return m_read; }
    QString value(const QString &group, const QString &key) const
    {
        return m_values.value(group + u'\n' + key);
    }
    // A ";"-separated list of desktop file IDs.
    QStringList ids(const QString &group, const QString &key) const
    {
        QStringList out;
        // Items are trimmed and empty ones are dropped, so "a.desktop; ;b.desktop;" gives two IDs.
        for (const QString &id : value(group, key).split(u';', Qt::SkipEmptyParts))
            if (!id.trimmed().isEmpty())
                out << id.trimmed();
        return out;
    }

private:
    QHash<QString, QString> m_values;
    bool m_read = false;
};

// The lists of one folder, most important first, and its cache (application folders only).
struct Level
{
    QStringList lists;
    QString cache;
};

// With desktops ["gnome"], the config folder "/etc/xdg/" gives "/etc/xdg/gnome-mimeapps.list" and
// then "/etc/xdg/mimeapps.list". A data folder "/usr/share/" gives the same two names under
// "/usr/share/applications/", plus its "mimeinfo.cache". All config levels come before all data
// levels.
std::vector<Level> levels(const AssociationFolders &folders)
{
    std::vector<Level> out;
    auto add = [&](const QString &folder, bool withCache) {
        Level level;
        for (const QString &desktop : folders.desktops)
            level.lists << folder + desktop + QStringLiteral("-mimeapps.list");
        level.lists << folder + QStringLiteral("mimeapps.list");
        if (withCache)
            level.cache = folder + QStringLiteral("mimeinfo.cache");
        out.push_back(level);
    };
    for (const QString &f : folders.configFolders)
        add(withSlash(f), false);
    for (const QString &f : folders.dataFolders)
        add(withSlash(f) + QStringLiteral("applications/"), true);
    return out;
}

bool installed(const QString &id, const AssociationFolders &folders)
{
    return !findDesktopEntry(id, folders).isEmpty();
}

// Steps 1 and 2 of the lookup for one type (see the header).
QString lookupOne(const QString &type, const std::vector<Level> &levelList,
                  const AssociationFolders &folders)
{
    const QString defaults = QStringLiteral("Default Applications");
    const QString added = QStringLiteral("Added Associations");
    const QString removed = QStringLiteral("Removed Associations");
    QSet<QString> gone;
    // Step 1 walks every list in order. Each list's removals are recorded before its defaults are
    // read, so a removal hides a default of the same list and of every later list.
    for (const Level &level : levelList) {
        for (const QString &list : level.lists) {
            const KeyFile file(list);
            for (const QString &id : file.ids(removed, type))
                gone.insert(id);
            for (const QString &id : file.ids(defaults, type))
                if (!gone.contains(id) && installed(id, folders))
                    return findDesktopEntry(id, folders);
        }
    }
    // Step 2 starts with an empty removal set, so step 1's removals do not carry over. In each
    // list the added IDs are tried before that list's removals are recorded. A data level's cache
    // is read after all of that level's lists.
    gone.clear();
    for (const Level &level : levelList) {
        for (const QString &list : level.lists) {
            const KeyFile file(list);
            for (const QString &id : file.ids(added, type))
                if (!gone.contains(id) && installed(id, folders))
                    return findDesktopEntry(id, folders);
            for (const QString &id : file.ids(removed, type))
                gone.insert(id);
        }
        if (level.cache.isEmpty())
            continue;
        // The cache and every list are parsed again for each type looked up; nothing is kept
        // between calls.
        const KeyFile cache(level.cache);
        for (const QString &id : cache.ids(QStringLiteral("MIME Cache"), type))
            if (!gone.contains(id) && installed(id, folders))
                return findDesktopEntry(id, folders);
    }
    return {};
}

} // namespace

// Config folders are the user folder, then XDG_CONFIG_DIRS (default "/etc/xdg"). Data folders are
// the user folder, then XDG_DATA_DIRS. Desktop names keep XDG_CURRENT_DESKTOP's order and are
// lowercased, so "GNOME:Unity" gives "gnome" and "unity".
AssociationFolders AssociationFolders::fromEnvironment()
{
    AssociationFolders f;
    f.configFolders << userConfigFolder()
                    << environmentFolders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    f.dataFolders << userDataFolder()
                  << environmentFolders("XDG_DATA_DIRS",
                                        QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString &d :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        f.desktops << d.toLower();
    return f;
}

QString findDesktopEntry(const QString &id, const AssociationFolders &folders)
{
    // An ID that is empty, holds "/" or does not end in ".desktop" finds nothing.
    if (id.isEmpty() || id.contains(u'/') || !id.endsWith(QStringLiteral(".desktop")))
        return {};
    // "vendor-app.desktop" may also live as vendor/app.desktop.
    QStringList candidates{id};
    // Only the first dash becomes a folder separator: "org-foo-bar.desktop" also tries
    // "org/foo-bar.desktop", but never "org/foo/bar.desktop".
    if (const qsizetype dash = id.indexOf(u'-'); dash > 0) {
        QString nested = id;
        nested[dash] = u'/';
        candidates << nested;
    }
    // Folders are searched in order, and within each the plain ID before the nested form. The
    // first existing file in the most important data folder decides.
    for (const QString &data : folders.dataFolders) {
        for (const QString &candidate : std::as_const(candidates)) {
            const QString path = withSlash(data) + QStringLiteral("applications/") + candidate;
            if (!QFileInfo(path).isFile())
                continue;
            // The first entry of an ID hides the others, also when it hides itself.
            const KeyFile entry(path);
            // A hidden first match ends the search with empty; a later folder's file with the same
            // ID is not tried.
            if (entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("Hidden")) == u"true")
                return {};
            return path;
        }
    }
    return {};
}

QString associatedApplication(const QString &mimeType, const AssociationFolders &folders)
{
    if (mimeType.isEmpty())
        return {};
    // The levels are built once and reused for the type and for each of its ancestors.
    const std::vector<Level> levelList = levels(folders);
    QString found = lookupOne(mimeType, levelList, folders);
    if (!found.isEmpty())
        return found;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    // An unknown type name has no ancestors, so only the direct lookup counts. Ancestors are tried
    // in the order allAncestors() gives them.
    const QStringList parents = type.isValid() ? type.allAncestors() : QStringList();
    for (const QString &parent : parents) {
        found = lookupOne(parent, levelList, folders);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString associatedApplication(const QString &mimeType)
{
    return associatedApplication(mimeType, AssociationFolders::fromEnvironment());
}

QString mimeTypeOfFile(const QString &path)
{
    return QMimeDatabase().mimeTypeForFile(path).name();
}

bool isTextType(const QString &mimeType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    // An unknown type name answers false.
    return type.isValid() && type.inherits(QStringLiteral("text/plain"));
}

QStringList desktopExecArguments(const QString &execLine, const QString &target)
{
    // Split first (double quotes group, backslash escapes inside them), then expand field codes in
    // each argument; an argument that is only a dropped field code disappears.
    QStringList raw;
    // any records that a quote was seen. An argument written as "" is then kept as an empty
    // string, where repeated blanks give no argument.
    QString current;
    bool inQuotes = false, any = false;
    for (qsizetype i = 0; i < execLine.size(); ++i) {
        const QChar c = execLine[i];
        if (inQuotes) {
            // Inside quotes, a backslash takes the next character literally, so \" gives a quote
            // without ending the quoted part. A backslash at the very end of the line is kept as
            // itself. Outside quotes, backslashes are plain characters.
            if (c == u'\\' && i + 1 < execLine.size())
                current += execLine[++i];
            else if (c == u'"')
                inQuotes = false;
            else
                current += c;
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
        // Example with target "/tmp/a.zip": app --name "My App" %U gives app, --name, My App and
        // /tmp/a.zip. A "%" as the last character of an argument is kept as it is.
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
        // An argument disappears only when a field code was dropped and nothing else is left: %i
        // alone vanishes, but --icon=%i stays as "--icon=".
        if (!(dropped && out.isEmpty()))
            args << out;
    }
    return args;
}

bool desktopEntryCommand(const QString &desktopFile, const QString &target, QString *program,
                         QStringList *arguments)
{
    // An unreadable file, or an Exec line that is missing or yields no arguments, answers false.
    // The outputs are then left untouched.
    const KeyFile entry(desktopFile);
    if (!entry.read())
        return false;
    const QString group = QStringLiteral("Desktop Entry");
    QStringList args = desktopExecArguments(entry.value(group, QStringLiteral("Exec")), target);
    if (args.isEmpty())
        return false;
    // With Terminal=true, the terminal program becomes the first argument, so it is the name
    // resolved below and must be found in PATH.
    if (entry.value(group, QStringLiteral("Terminal")) == u"true")
        args = QStringList{QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")} + args;
    QString first = args.takeFirst();
    // findExecutable answers empty when the name is not in PATH, which the next check turns into
    // false. A name holding "/" is used as written.
    if (!first.contains(u'/'))
        first = QStandardPaths::findExecutable(first);
    if (first.isEmpty() || !QFileInfo(first).isExecutable())
        return false;
    *program = first;
    *arguments = args;
    return true;
}

} // namespace hb::platform
