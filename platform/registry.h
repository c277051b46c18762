// SPDX-License-Identifier: GPL-3.0-or-later
// The registry store: HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT as one text file per hive in
// $XDG_CONFIG_HOME/Orvanta/registry/ ("HKEY_LOCAL_MACHINE.reg", "HKEY_CLASSES_ROOT.reg"), in the
// layout of a registry export:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Orvanta\Harbel 98]
//   "RootDir"="/opt/harbel/"
//   @="default value"
//
// "\" and '"' in names and data are written as "\\" and "\"". Values hold one line. Key and value
// names compare without regard to case and keep the case they were first written in.
//
// Every write reads, changes and rewrites the hive atomically (temporary file, then rename) while
// holding an exclusive lock on "<hive>.lock"; reads take that lock shared. Values are read from
// the file at each call, so other processes' writes are seen.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace hb::platform {

enum class Hive { LocalMachine, ClassesRoot };
enum class KeyAccess { Read, Full };

// Windows error numbers the store answers with.
enum RegistryError : int {
    RegOk = 0,
    RegFileNotFound = 2,  // no such key or value
    RegAccessDenied = 5,  // full access asked on a hive that cannot be written
    RegInvalidData = 13,  // a value with a line break
    RegWriteFault = 29,   // the hive could not be written
    RegReadFault = 30,    // the hive could not be read or parsed
};

QString hiveName(Hive hive);             // "HKEY_LOCAL_MACHINE"
QString hiveFilePath(Hive hive);         // .../Orvanta/registry/HKEY_LOCAL_MACHINE.reg

class RegistryKey
{
public:
    // Opens an existing key. Full access fails with RegAccessDenied when the hive file, or its
    // folder, cannot be written.
    static std::optional<RegistryKey> open(Hive hive, const QString &path, KeyAccess access,
                                           int *error = nullptr);
    // Opens with full access, creating the key (and its parents) when missing.
    static std::optional<RegistryKey> create(Hive hive, const QString &path, int *error = nullptr);

    Hive hive() const { return m_hive; }
    QString path() const { return m_path; }
    KeyAccess access() const { return m_access; }

    // An empty name is the key's default value. Returns false (RegFileNotFound) when missing.
    bool readString(const QString &name, QString *value, int *error = nullptr) const;
    // Reads into a buffer of bufferSize bytes as the Windows readers do: at most bufferSize - 1
    // characters; a missing value reads as the empty text.
    QString readStringOrEmpty(const QString &name, int bufferSize = 1024) const;

    bool writeString(const QString &name, const QString &value, int *error = nullptr);
    bool deleteValue(const QString &name, int *error = nullptr);

    QStringList valueNames(int *error = nullptr) const;  // the default value is not listed
    QStringList subKeyNames(int *error = nullptr) const; // direct children only

    // Removes a subkey (a path below this key) with everything beneath it.
    bool deleteSubKey(const QString &subPath, int *error = nullptr);

private:
    RegistryKey(Hive hive, QString path, KeyAccess access)
        : m_hive(hive), m_path(std::move(path)), m_access(access) {}
    Hive m_hive;
    QString m_path;
    KeyAccess m_access;
};

// Several writes committed in one rewrite of the hive (the shell registration). The function gets
// an editor; what it did is written when it returns true (so a routine that stops at a failed value
// and returns true keeps what it wrote before). Values written in an earlier batch stay when a later
// one fails.
class HiveEditor
{
public:
    virtual ~HiveEditor() = default;
    // False, with nothing changed, for a value with a line break.
    virtual bool setString(const QString &keyPath, const QString &name, const QString &value) = 0;
    virtual bool readString(const QString &keyPath, const QString &name, QString *value) const = 0;
    virtual void deleteKey(const QString &keyPath) = 0;
};
bool editHive(Hive hive, const std::function<bool(HiveEditor &)> &edit, int *error = nullptr);

// Removes the keys (each with everything beneath it) and then every parent key they leave without
// values and without subkeys, in one rewrite under the hive's lock. A hive left without any key
// goes as a whole: its file, then its lock file. A missing hive or key is no failure.
bool deleteKeysPruned(Hive hive, const QStringList &keyPaths, int *error = nullptr);

} // namespace hb::platform
