// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry.h"

#include "platform/folders.h"
#include "platform/logging.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::platform {

namespace {

// Written as the first line by serializeHive; parseHive skips it wherever it appears.
const QLatin1String kHeader("Windows Registry Editor Version 5.00");

// One string value; names are matched without regard to case through sameName.
struct Value
{
    QString name; // empty: the default value
    QString data;
};

// Keys are kept flat: the hierarchy lives only in the backslash-separated path, and a file may
// list a child without its parents, which keyExists still counts as present.
struct Key
{
    QString path; // without the hive, "" for the hive's root
    std::vector<Value> values;
};

struct HiveData
{
    std::vector<Key> keys;
};

// Key paths and value names both match case-insensitively, so "Software" and "SOFTWARE" are one
// key.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Turns slashes into backslashes and strips leading and trailing separators: "/Software/Foo/"
// becomes "Software\Foo"; doubled separators inside are kept.
QString normalizePath(QString path)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

// True only for strict descendants: "Software\Foo" is below "software", but "SoftwareX" is not
// below "Software" because a backslash must follow the prefix, with at least one character after
// it. Every non-empty path is below the root "".
bool isBelow(const QString &path, const QString &ancestor)
{
    if (ancestor.isEmpty())
        return !path.isEmpty();
    return path.size() > ancestor.size() + 1 && path.at(ancestor.size()) == QLatin1Char('\\') &&
           sameName(path.left(ancestor.size()), ancestor);
}

// The file is read line by line, so a CR or LF inside a name, path or value could not be read
// back; writers refuse such text.
bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// Prefixes each backslash and double quote with a backslash, which parseQuoted removes again:
// a"b\c is written as a\"b\\c.
QString escape(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    for (const QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Reads a quoted, escaped string starting at line[*pos] == '"'; leaves *pos after the closing
// quote.
bool parseQuoted(const QString &line, qsizetype *pos, QString *out)
{
    if (*pos >= line.size() || line.at(*pos) != QLatin1Char('"'))
        return false;
    out->clear();
    for (qsizetype i = *pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            *out += line.at(++i);
        } else if (c == QLatin1Char('"')) {
            *pos = i + 1;
            return true;
        } else {
            *out += c;
        }
    }
    return false;
}

// Sections with the same path, in any case, merge into the first such key, and a later value of
// the same name replaces the earlier data; lines before the first section are ignored.
HiveData parseHive(const QStringList &lines, const QString &hiveLabel)
{
    HiveData hive;
    Key *current = nullptr;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line == kHeader || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            QString path = line.mid(1, line.size() - 2);
            // The hive label is stripped only when a backslash or the end follows it, so
            // "[HKEY_CLASSES_ROOTX]" stays a key path of its own.
            if (path.startsWith(hiveLabel, Qt::CaseInsensitive) &&
                (path.size() == hiveLabel.size() || path.at(hiveLabel.size()) == QLatin1Char('\\')))
                path = path.mid(hiveLabel.size());
            path = normalizePath(path);
            current = nullptr;
            for (Key &k : hive.keys)
                if (sameName(k.path, path))
                    current = &k;
            if (!current) {
                hive.keys.push_back(Key{path, {}});
                // current is pointed anew after each push_back, because growing the vector may
                // move the keys it points into.
                current = &hive.keys.back();
            }
            continue;
        }
        if (!current)
            continue;
        Value value;
        qsizetype pos = 0;
        // "@" is the default value, whose name stays empty.
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (!parseQuoted(line, &pos, &value.name)) {
            qCWarning(lcPlatform) << "registry: skipping a line it cannot read:" << line;
            continue;
        }
        if (pos >= line.size() || line.at(pos) != QLatin1Char('=')) {
            qCWarning(lcPlatform) << "registry: skipping a line it cannot read:" << line;
            continue;
        }
        ++pos;
        // Forms such as dword: or hex: have no opening quote after '=', so parseQuoted fails and
        // the line is not kept in the data that a rewrite writes back.
        if (!parseQuoted(line, &pos, &value.data))
            continue; // not a string value: this store keeps strings only
        bool replaced = false;
        for (Value &v : current->values)
            if (sameName(v.name, value.name)) {
                v.data = value.data;
                replaced = true;
            }
        if (!replaced)
            current->values.push_back(value);
    }
    return hive;
}

QStringList serializeHive(const HiveData &hive, const QString &hiveLabel)
{
    // Header, a blank line, then each key as a section named with the full hive label (the root
    // key as just the label), its values and a blank line; parseHive reads this form back into the
    // same keys.
    QStringList lines{kHeader, QString()};
    for (const Key &k : hive.keys) {
        lines.append(QLatin1Char('[') + hiveLabel +
                     (k.path.isEmpty() ? QString() : QLatin1Char('\\') + k.path) +
                     QLatin1Char(']'));
        for (const Value &v : k.values) {
            const QString name = v.name.isEmpty()
                                     ? QStringLiteral("@")
                                     : QLatin1Char('"') + escape(v.name) + QLatin1Char('"');
            lines.append(name + QStringLiteral("=\"") + escape(v.data) + QLatin1Char('"'));
        }
        lines.append(QString());
    }
    return lines;
}

// Exact path match only; the returned pointer holds until hive.keys next grows.
Key *findKey(HiveData &hive, const QString &path)
{
    for (Key &k : hive.keys)
        if (sameName(k.path, path))
            return &k;
    return nullptr;
}

// A key exists when it has its own entry or any entry lies below it, so a file holding only "A\B"
// makes "A" exist; the root always exists.
bool keyExists(const HiveData &hive, const QString &path)
{
    if (path.isEmpty())
        return true;
    for (const Key &k : hive.keys)
        if (sameName(k.path, path) || isBelow(k.path, path))
            return true;
    return false;
}

Key &ensureKey(HiveData &hive, const QString &path)
{
    // Parents first, so the file lists every key as an export would.
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString prefix;
    Key *key = nullptr;
    // For "A\B\C" this adds A, A\B and A\B\C as needed and returns the last; only the final
    // pointer is used, so earlier ones moved by a push_back are never read.
    for (const QString &part : parts) {
        prefix = prefix.isEmpty() ? part : prefix + QLatin1Char('\\') + part;
        key = findKey(hive, prefix);
        if (!key) {
            hive.keys.push_back(Key{prefix, {}});
            key = &hive.keys.back();
        }
    }
    // An empty path gives the root's own entry, with the path "".
    if (!key) {
        key = findKey(hive, QString());
        if (!key) {
            hive.keys.push_back(Key{QString(), {}});
            key = &hive.keys.back();
        }
    }
    return *key;
}

// An open lock file, released on destruction.
class HiveLock
{
public:
    // The lock is on a separate file beside the hive, so it works whether or not the hive file
    // exists yet; a shared lock falls back to a read-only open when the lock file cannot be opened
    // for writing.
    HiveLock(const QString &hivePath, bool exclusive)
    {
        const QByteArray name = QFile::encodeName(hivePath + QStringLiteral(".lock"));
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0 && !exclusive)
            m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        // Blocks until the lock is granted; a signal interrupting flock just retries.
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    ~HiveLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    // Reports only whether the lock file opened; modifyHive refuses to edit without it.
    bool held() const { return m_fd >= 0; }
    HiveLock(const HiveLock &) = delete;
    HiveLock &operator=(const HiveLock &) = delete;

private:
    int m_fd = -1;
};

// The store's error for a hive that could not be written.
int writeErrorCode(int sysErrno)
{
    // Permission and read-only file system errors become RegAccessDenied; any other errno is
    // RegWriteFault.
    return sysErrno == EACCES || sysErrno == EPERM || sysErrno == EROFS ? RegAccessDenied
                                                                        : RegWriteFault;
}

// A hive with no file reads as empty and succeeds; error is set only on a read failure and may be
// null.
bool loadHive(Hive hive, HiveData *data, int *error)
{
    const QString path = hiveFilePath(hive);
    if (!QFile::exists(path)) {
        *data = {};
        return true;
    }
    QStringList lines;
    FileError fileError;
    if (!readTextLines(path, &lines, &fileError)) {
        if (error)
            *error = RegReadFault;
        return false;
    }
    *data = parseHive(lines, hiveName(hive));
    return true;
}

bool readLocked(Hive hive, HiveData *data, int *error)
{
    // A shared lock, so readers run together but never read while a writer holds the exclusive
    // lock; it is released on return.
    const HiveLock lock(hiveFilePath(hive), false);
    return loadHive(hive, data, error);
}

// Creates the hive's folder as a side effect, then needs write and search rights on it so a new
// file can be made there; an existing hive file must itself be writable, while a missing one is
// accepted.
bool hiveWritable(Hive hive)
{
    const QString path = hiveFilePath(hive);
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray folderName = QFile::encodeName(folder);
    if (::access(folderName.constData(), W_OK | X_OK) != 0)
        return false;
    const QByteArray fileName = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::stat(fileName.constData(), &st) == 0 && ::access(fileName.constData(), W_OK) != 0)
        return false;
    return true;
}

// Reads, changes and rewrites the hive under the exclusive lock. With dropWhenEmpty a hive left
// without keys is not rewritten: its file goes, then its lock file, while the lock is still held.
bool modifyHive(Hive hive, const std::function<bool(HiveData &)> &change, int *error,
                bool dropWhenEmpty = false)
{
    const QString path = hiveFilePath(hive);
    // The folder must exist before the lock file can be created in it.
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    const HiveLock lock(path, true);
    if (!lock.held()) {
        if (error)
            *error = RegAccessDenied;
        return false;
    }
    HiveData data;
    if (!loadHive(hive, &data, error))
        return false;
    // A change that returns false ends the edit with nothing written, and modifyHive sets no error
    // for it.
    if (!change(data))
        return false;
    if (dropWhenEmpty && data.keys.empty()) {
        // ENOENT counts as done, since an empty hive may never have had a file.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
            if (error)
                *error = writeErrorCode(errno);
            return false;
        }
        ::unlink(QFile::encodeName(path + QStringLiteral(".lock")).constData());
        return true;
    }
    FileError fileError;
    if (!writeTextLines(path, serializeHive(data, hiveName(hive)), &fileError)) {
        qCWarning(lcPlatform) << "registry:" << fileError.text << systemErrorText(fileError.error);
        if (error)
            *error = writeErrorCode(fileError.error);
        return false;
    }
    return true;
}

void setOk(int *error)
{
    if (error)
        *error = RegOk;
}

// Edits the in-memory HiveData inside modifyHive's lock; m_failed remembers a refused setString so
// editHive can report RegInvalidData.
class Editor : public HiveEditor
{
public:
    explicit Editor(HiveData &data) : m_data(data) {}
    bool setString(const QString &keyPath, const QString &name, const QString &value) override
    {
        if (hasLineBreak(value) || hasLineBreak(name) || hasLineBreak(keyPath)) {
            m_failed = true;
            return false;
        }
        Key &key = ensureKey(m_data, normalizePath(keyPath));
        // A value of the same name, in any case, is updated in place and keeps its old spelling;
        // otherwise the value is appended.
        for (Value &v : key.values)
            if (sameName(v.name, name)) {
                v.data = value;
                return true;
            }
        key.values.push_back(Value{name, value});
        return true;
    }
    bool readString(const QString &keyPath, const QString &name, QString *value) const override
    {
        // Only an exact key entry is searched, so a key implied by its descendants has no values
        // here.
        for (const Key &k : m_data.keys)
            if (sameName(k.path, normalizePath(keyPath)))
                for (const Value &v : k.values)
                    if (sameName(v.name, name)) {
                        *value = v.data;
                        return true;
                    }
        return false;
    }
    void deleteKey(const QString &keyPath) override
    {
        const QString path = normalizePath(keyPath);
        // Removes the key and every descendant; for the root "" that is every key, the root's own
        // entry included.
        std::erase_if(m_data.keys, [&](const Key &k) {
            return sameName(k.path, path) || isBelow(k.path, path);
        });
    }
    bool failed() const { return m_failed; }

private:
    HiveData &m_data;
    bool m_failed = false;
};

} // namespace

QString hiveName(Hive hive)
{
    // Any hive other than LocalMachine maps to HKEY_CLASSES_ROOT.
    return hive == Hive::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                      : QStringLiteral("HKEY_CLASSES_ROOT");
}

QString hiveFilePath(Hive hive)
{
    return userConfigFolder() + QStringLiteral("Orvanta/registry/") + hiveName(hive) +
           QStringLiteral(".reg");
}

std::optional<RegistryKey> RegistryKey::open(Hive hive, const QString &path, KeyAccess access,
                                             int *error)
{
    const QString keyPath = normalizePath(path);
    // Full access checks writability at open, so a key that could not be written is refused here
    // rather than at its first write.
    if (access == KeyAccess::Full && !hiveWritable(hive)) {
        if (error)
            *error = RegAccessDenied;
        return std::nullopt;
    }
    HiveData data;
    if (!readLocked(hive, &data, error))
        return std::nullopt;
    // The key must exist as keyExists counts it; opening never creates it.
    if (!keyExists(data, keyPath)) {
        if (error)
            *error = RegFileNotFound;
        return std::nullopt;
    }
    setOk(error);
    return RegistryKey(hive, keyPath, access);
}

std::optional<RegistryKey> RegistryKey::create(Hive hive, const QString &path, int *error)
{
    const QString keyPath = normalizePath(path);
    if (!hiveWritable(hive)) {
        if (error)
            *error = RegAccessDenied;
        return std::nullopt;
    }
    HiveData current;
    if (!readLocked(hive, &current, error))
        return std::nullopt;
    // Writes only when the key has no entry of its own, so a key implied by a listed descendant
    // gets one, and an existing entry leaves the file untouched.
    if (!findKey(current, keyPath) || !keyExists(current, keyPath)) {
        const bool ok = modifyHive(
            hive,
            [&](HiveData &data) {
                ensureKey(data, keyPath);
                return true;
            },
            error);
        if (!ok)
            return std::nullopt;
    }
    setOk(error);
    return RegistryKey(hive, keyPath, KeyAccess::Full);
}

bool RegistryKey::readString(const QString &name, QString *value, int *error) const
{
    HiveData data;
    // Each read loads the file afresh under a shared lock, so changes made by other processes are
    // seen.
    if (!readLocked(m_hive, &data, error))
        return false;
    if (const Key *key = findKey(data, m_path)) {
        for (const Value &v : key->values)
            if (sameName(v.name, name)) {
                *value = v.data;
                setOk(error);
                return true;
            }
    }
    if (error)
        *error = RegFileNotFound;
    return false;
}

// Mimics a fixed buffer of bufferSize bytes with a terminating zero: with bufferSize 4, "héllo" (h
// one UTF-8 byte, é two) gives "hé", 3 bytes; a bufferSize of 1 or less gives an empty string.
QString RegistryKey::readStringOrEmpty(const QString &name, int bufferSize) const
{
    QString value;
    if (!readString(name, &value))
        return {};
    // The buffer holds bufferSize bytes including the terminating zero.
    const QByteArray bytes = value.toUtf8();
    if (bytes.size() < bufferSize)
        return value;
    // Cut at a character boundary so no character is split.
    QString cut;
    qsizetype used = 0;
    for (qsizetype i = 0; i < value.size();) {
        // A surrogate pair is measured as one character with its four UTF-8 bytes together; a high
        // surrogate at the very end is taken alone.
        const qsizetype len = value.at(i).isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const qsizetype bytesOf = value.mid(i, len).toUtf8().size();
        if (used + bytesOf > bufferSize - 1)
            break;
        cut += value.mid(i, len);
        used += bytesOf;
        i += len;
    }
    return cut;
}

bool RegistryKey::writeString(const QString &name, const QString &value, int *error)
{
    if (m_access != KeyAccess::Full) {
        if (error)
            *error = RegAccessDenied;
        return false;
    }
    // Name and value are checked here, so a line break is reported as RegInvalidData without
    // taking the lock.
    if (hasLineBreak(value) || hasLineBreak(name)) {
        if (error)
            *error = RegInvalidData;
        return false;
    }
    const bool ok = modifyHive(
        m_hive,
        [&](HiveData &data) {
            // setString goes through ensureKey, so a key that another process deleted since open
            // is created again with its parents.
            Editor editor(data);
            editor.setString(m_path, name, value);
            return true;
        },
        error);
    if (ok)
        setOk(error);
    return ok;
}

bool RegistryKey::deleteValue(const QString &name, int *error)
{
    if (m_access != KeyAccess::Full) {
        if (error)
            *error = RegAccessDenied;
        return false;
    }
    bool found = false;
    const bool ok = modifyHive(
        m_hive,
        [&](HiveData &data) {
            // The change returns whether anything was removed; when nothing was, modifyHive writes
            // nothing and the call reports RegFileNotFound. An empty name removes the default
            // value.
            if (Key *key = findKey(data, m_path))
                found = std::erase_if(key->values,
                                      [&](const Value &v) { return sameName(v.name, name); }) > 0;
            return found;
        },
        error);
    if (!ok && !found && error)
        *error = RegFileNotFound;
    if (ok)
        setOk(error);
    return ok;
}

QStringList RegistryKey::valueNames(int *error) const
{
    HiveData data;
    QStringList names;
    if (!readLocked(m_hive, &data, error))
        return names;
    // The default value, with its empty name, is not listed; a key without its own entry gives an
    // empty list with RegOk.
    if (const Key *key = findKey(data, m_path))
        for (const Value &v : key->values)
            if (!v.name.isEmpty())
                names.append(v.name);
    setOk(error);
    return names;
}

QStringList RegistryKey::subKeyNames(int *error) const
{
    HiveData data;
    QStringList names;
    if (!readLocked(m_hive, &data, error))
        return names;
    // Takes the first path part of each descendant of this key in file order, skipping names
    // already seen in any case: under "A", entries "A\B\C" and "a\b" give just "B".
    for (const Key &k : data.keys) {
        if (!isBelow(k.path, m_path))
            continue;
        const QString rest = m_path.isEmpty() ? k.path : k.path.mid(m_path.size() + 1);
        const QString child = rest.section(QLatin1Char('\\'), 0, 0);
        bool known = false;
        for (const QString &n : names)
            known = known || sameName(n, child);
        if (!known)
            names.append(child);
    }
    setOk(error);
    return names;
}

bool RegistryKey::deleteSubKey(const QString &subPath, int *error)
{
    if (m_access != KeyAccess::Full) {
        if (error)
            *error = RegAccessDenied;
        return false;
    }
    const QString sub = normalizePath(subPath);
    // subPath is relative to this key; on the root it is the whole path.
    const QString full = m_path.isEmpty() ? sub : m_path + QLatin1Char('\\') + sub;
    bool found = false;
    const bool ok = modifyHive(
        m_hive,
        [&](HiveData &data) {
            // Existence is checked before the deletion; when nothing matched, the change returns
            // false and nothing is written.
            found = keyExists(data, full);
            Editor(data).deleteKey(full);
            return found;
        },
        error);
    if (!found && error)
        *error = RegFileNotFound;
    if (ok)
        setOk(error);
    return ok;
}

bool editHive(Hive hive, const std::function<bool(HiveEditor &)> &edit, int *error)
{
    if (!hiveWritable(hive)) {
        if (error)
            *error = RegAccessDenied;
        return false;
    }
    bool invalid = false;
    const bool ok = modifyHive(
        hive,
        [&](HiveData &data) {
            Editor editor(data);
            // The callback's return decides whether the hive is written.
            const bool keep = edit(editor);
            invalid = editor.failed();
            return keep;
        },
        error);
    // A refused setString is reported as RegInvalidData only when the edit was not written.
    if (!ok && invalid && error)
        *error = RegInvalidData;
    else if (ok)
        setOk(error);
    return ok;
}

bool deleteKeysPruned(Hive hive, const QStringList &keyPaths, int *error)
{
    // With no hive file there is nothing to delete, and no folder or lock file is made.
    if (!QFile::exists(hiveFilePath(hive))) {
        setOk(error);
        return true;
    }
    const bool ok = modifyHive(
        hive,
        [&](HiveData &data) {
            Editor editor(data);
            for (const QString &keyPath : keyPaths) {
                QString key = normalizePath(keyPath);
                editor.deleteKey(key);
                // Parents left with neither values nor subkeys go too, up to the hive's root.
                while (key.contains(QLatin1Char('\\'))) {
                    // For "A\B\C", A\B and then A go when each has no values and no other subkey;
                    // the first parent holding either stops the climb.
                    key = key.left(key.lastIndexOf(QLatin1Char('\\')));
                    const Key *parent = findKey(data, key);
                    const bool hasChildren =
                        std::any_of(data.keys.begin(), data.keys.end(),
                                    [&](const Key &k) { return isBelow(k.path, key); });
                    if (hasChildren || (parent && !parent->values.empty()))
                        break;
                    editor.deleteKey(key);
                }
            }
            // An empty root entry goes too, so a hive with nothing else left has no keys and
            // dropWhenEmpty removes its file.
            std::erase_if(data.keys,
                          [](const Key &k) { return k.path.isEmpty() && k.values.empty(); });
            return true;
        },
        error, true);
    if (ok)
        setOk(error);
    return ok;
}

} // namespace hb::platform
