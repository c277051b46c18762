// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/install/installer.h"

#include "common/filemanagerentries.h"
#include "common/registration.h"
#include "common/unregistration.h"
#include "platform/core/filelock.h"
#include "platform/core/treedelete.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/versionstamp.h"
#include "setup/common/setupfiles.h"
#include "setup/install/installlayout.h"

#include <QFile>
#include <QVersionNumber>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::setup {

namespace fs = std::filesystem;
using platform::FileError;

namespace {

fs::path toPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

FileError failure(int error, const QString &verb, const fs::path &path)
{
    return FileError{error ? error : EIO,
                     verb + QStringLiteral(" \"") + fromPath(path) + QLatin1Char('"')};
}

bool isFolder(const fs::path &path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies the tree below source into target (an existing folder): folders, regular files and the
// files links name (a real copy: programs find their folder by resolving links), modes kept, each
// folder writable by its owner. Links to folders and special files are left out. The relative
// paths of the files copied are appended to *files.
bool copyTree(const fs::path &source, const fs::path &target, QStringList *files, FileError *error)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
    if (ec) {
        *error = failure(ec.value(), QStringLiteral("Cannot read"), source);
        return false;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            *error = failure(ec.value(), QStringLiteral("Cannot read"), it->path());
            return false;
        }
        const fs::path from = it->path();
        const fs::path to = target / from.lexically_relative(source);
        const fs::file_status own = it->symlink_status(ec);
        if (fs::is_directory(own)) {
            fs::create_directory(to, ec);
            if (!ec)
                fs::permissions(to, fs::status(from).permissions() | fs::perms::owner_all, ec);
            if (ec) {
                *error = failure(ec.value(), QStringLiteral("Cannot create"), to);
                return false;
            }
            continue;
        }
        if (!fs::is_regular_file(fs::status(from, ec)))
            continue;
        if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec) {
            // Which side failed: the source that cannot be read, or the copy that cannot be
            // written.
            const bool readable = ::access(from.c_str(), R_OK) == 0;
            *error =
                failure(ec.value(),
                        readable ? QStringLiteral("Cannot write") : QStringLiteral("Cannot read"),
                        readable ? to : from);
            return false;
        }
        files->append(fromPath(from.lexically_relative(source)));
    }
    return true;
}

// --- The record --------------------------------------------------------------------------------

struct Record
{
    QString version;
    QStringList files;   // relative to the copy
    QStringList folders; // absolute, made by the installation outside the copy
};

Record readRecord(const QString &copy)
{
    Record record;
    QStringList lines;
    platform::readTextLines(copy + installRecordName(), &lines);
    for (const QString &line : lines) {
        const QString value = line.section(QLatin1Char(' '), 1);
        if (line.startsWith(QStringLiteral("version ")))
            record.version = value;
        else if (line.startsWith(QStringLiteral("file ")))
            record.files.append(value);
        else if (line.startsWith(QStringLiteral("folder ")))
            record.folders.append(value);
    }
    return record;
}

bool writeRecord(const QString &copy, const Record &record, FileError *error)
{
    QStringList lines{QStringLiteral("version ") + record.version};
    // A name with a line break would be a second line: it is left out (and so never removed).
    auto oneLine = [](const QString &s) {
        return !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r'));
    };
    for (const QString &file : record.files)
        if (oneLine(file))
            lines.append(QStringLiteral("file ") + file);
    for (const QString &folder : record.folders)
        if (oneLine(folder) && !lines.contains(QStringLiteral("folder ") + folder))
            lines.append(QStringLiteral("folder ") + folder);
    return platform::writeTextLines(copy + installRecordName(), lines, error);
}

// A temporary folder beside the copy, made private by mkdtemp and opened to the modes of the
// installation folder once filled.
bool makeTempFolder(const QString &vendor, fs::path *folder, FileError *error)
{
    QByteArray name = QFile::encodeName(vendor + QStringLiteral(".harbel98-XXXXXX"));
    if (!::mkdtemp(name.data())) {
        *error = FileError{errno, QStringLiteral("Cannot create a folder in \"") + vendor +
                                      QLatin1Char('"')};
        return false;
    }
    *folder = fs::path(name.toStdString());
    ::chmod(name.constData(), 0755);
    return true;
}

QString versionOf(const QString &folder)
{
    return platform::readVersionStamp(folder + QStringLiteral("hbinstall"));
}

bool isOlder(const QString &copyVersion, const QString &sourceVersion)
{
    if (sourceVersion.isEmpty())
        return false;
    if (copyVersion.isEmpty())
        return true; // no stamp: not made by a version this one knows
    return QVersionNumber::fromString(copyVersion) < QVersionNumber::fromString(sourceVersion);
}

// Puts the files of the old copy that a refresh keeps into the new tree: every file but those the
// new version ships as a program, library, help, picture or template.
bool carryOver(const fs::path &oldCopy, const fs::path &newCopy, FileError *error)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(oldCopy, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(oldCopy);
        const fs::path to = newCopy / rel;
        const fs::file_status own = it->symlink_status(ec);
        if (fs::is_directory(own)) {
            fs::create_directories(to, ec);
            continue;
        }
        if (fromPath(rel) == installRecordName())
            continue;
        if (fs::is_regular_file(fs::symlink_status(to)) && isReplacedOnRefresh(fromPath(to)))
            continue;
        fs::remove(to, ec);
        if (fs::is_symlink(own))
            fs::copy_symlink(it->path(), to, ec);
        else if (fs::is_regular_file(own))
            fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            *error = failure(ec.value(), QStringLiteral("Cannot copy"), it->path());
            return false;
        }
    }
    if (ec) {
        *error = failure(ec.value(), QStringLiteral("Cannot read"), oldCopy);
        return false;
    }
    return true;
}

} // namespace

// --- Installing --------------------------------------------------------------------------------

Installer::Installer(QString sourceFolder) : m_source(std::move(sourceFolder))
{
    if (!m_source.endsWith(QLatin1Char('/')))
        m_source += QLatin1Char('/');
}

InstallOutcome Installer::install()
{
    InstallOutcome outcome;
    const QString vendor = userVendorFolder();
    QStringList created;
    if (!makeFolders(vendor, &created, &outcome.error))
        return outcome;
    // Two installers at once: the second waits here and then finds the copy made.
    core::FileLock lock;
    const core::LockResult locked =
        lock.acquire(QFile::encodeName(vendor).toStdString(), core::LockKind::Exclusive, true, {});
    if (locked.status != core::LockResult::Locked) {
        outcome.error = FileError{locked.sysErrno ? locked.sysErrno : EIO,
                                  QStringLiteral("Cannot lock \"") + vendor + QLatin1Char('"')};
        return outcome;
    }
    if (!copyOrRefresh(&outcome))
        return outcome;
    outcome.ok = integrate(created, &outcome.error);
    return outcome;
}

bool Installer::copyOrRefresh(InstallOutcome *outcome)
{
    const QString copy = userCopyFolder();
    const fs::path copyPath = toPath(copy);
    const bool exists = isFolder(copyPath);
    if (exists && sameFile(copy, m_source)) {
        outcome->copy = InstallOutcome::Copy::Current;
        return true;
    }
    const QString sourceVersion = versionOf(m_source);
    if (exists && !isOlder(versionOf(copy), sourceVersion)) {
        outcome->copy = InstallOutcome::Copy::Current;
        return true;
    }
    fs::path temp;
    if (!makeTempFolder(userVendorFolder(), &temp, &outcome->error))
        return false;
    Record record;
    record.version = sourceVersion;
    if (exists)
        record.folders = readRecord(copy).folders;
    bool ok = copyTree(toPath(m_source), temp, &record.files, &outcome->error);
    if (ok && exists)
        ok = carryOver(copyPath, temp, &outcome->error);
    if (ok)
        ok = writeRecord(fromPath(temp) + QLatin1Char('/'), record, &outcome->error);
    if (ok) {
        // The files reach the disk before the rename makes them the copy (one sync of the file
        // system rather than one per file).
        const int folder = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 || ::syncfs(folder) != 0) {
            outcome->error = failure(errno, QStringLiteral("Cannot write"), temp);
            ok = false;
        }
        if (folder >= 0)
            ::close(folder);
    }
    if (ok) {
        // A new copy is renamed into place; a refresh exchanges the two trees in one step, so
        // the copy is the old or the new one at every moment.
        const unsigned flags = exists ? RENAME_EXCHANGE : RENAME_NOREPLACE;
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, copyPath.c_str(), flags) != 0) {
            outcome->error =
                FileError{errno, QStringLiteral("Cannot rename \"") + fromPath(temp) +
                                     QStringLiteral("\" to \"") + copy + QLatin1Char('"')};
            ok = false;
        }
    }
    core::removeTree(temp.native()); // the half copy, or the old tree after an exchange
    if (ok)
        outcome->copy = exists ? InstallOutcome::Copy::Refreshed : InstallOutcome::Copy::Made;
    return ok;
}

bool Installer::integrate(const QStringList &madeBefore, FileError *error)
{
    const QString copy = userCopyFolder();
    QStringList created = madeBefore; // the data folder's own parents too, in a fresh home
    const bool ok = placeFiles(&created, error);
    // The folders made are recorded even after a failure, so that a removal takes them too.
    if (!created.isEmpty()) {
        Record record = readRecord(copy);
        record.folders += created;
        FileError recordError;
        if (!writeRecord(copy, record, &recordError) && ok) {
            *error = recordError;
            return false;
        }
    }
    return ok;
}

bool Installer::placeFiles(QStringList *created, FileError *error)
{
    const QString copy = userCopyFolder();
    QString copiedTo;
    if (!copyNewFileTemplate(copy, created, &copiedTo, error))
        return false;
    for (int size : iconSizes()) {
        const fs::path source = toPath(shippedIconPath(copy, size));
        const QString target = userIconPath(size);
        if (!makeFolders(target.left(target.lastIndexOf(QLatin1Char('/')) + 1), created, error))
            return false;
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) {
            *error = failure(ENOENT, QStringLiteral("Cannot read"), source);
            return false;
        }
        fs::copy_file(source, toPath(target), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            *error = failure(ec.value(), QStringLiteral("Cannot write"), toPath(target));
            return false;
        }
    }
    // The folders the registration writes into, made here so that the record names them.
    const QString registry = platform::hiveFilePath(platform::Hive::LocalMachine);
    if (!makeFolders(registry.left(registry.lastIndexOf(QLatin1Char('/')) + 1), created, error) ||
        !makeFolders(platform::userDataFolder() + QStringLiteral("applications/"), created, error))
        return false;
    for (const QString &entry : common::fileManagerEntryPaths())
        if (!makeFolders(entry.left(entry.lastIndexOf(QLatin1Char('/')) + 1), created, error))
            return false;
    const common::RegistrationResult registration =
        common::registerShell(common::RegistrationPaths{copy, platform::userTemplatesFolder()});
    // Without write access to the product key the registration is skipped, as at every start.
    if (!registration.probeFailed && !registration.ok()) {
        *error = FileError{EIO, registration.message()};
        return false;
    }
    return true;
}

// --- Removing ----------------------------------------------------------------------------------

namespace {

void unlinkOrNote(const fs::path &path, QStringList *failures)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR)
        failures->append(QLatin1Char('"') + fromPath(path) + QStringLiteral("\": ") +
                         platform::systemErrorText(errno));
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) && fa.size() == fb.size() &&
           fa.readAll() == fb.readAll();
}

// The Studio's temporary folder, only when it is a real folder of this user.
void removeTempFolder(QStringList *failures)
{
    const fs::path harbix = toPath(platform::systemTempFolder() + QStringLiteral("Harbix-") +
                                   QString::number(::getuid()));
    struct stat st
    {
    };
    if (::lstat(harbix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return;
    if (!core::removeTree(harbix.native()))
        failures->append(QLatin1Char('"') + fromPath(harbix) +
                         QStringLiteral("\" could not be removed completely"));
}

// True when every folder between base and base / rel is a real folder, not a link.
bool realFoldersOnTheWay(const fs::path &base, const fs::path &rel)
{
    fs::path folder = base;
    for (const fs::path &part : rel.parent_path()) {
        folder /= part;
        if (!isFolder(folder))
            return false;
    }
    return true;
}

// Removes the folder when it is empty (a folder still holding something stays, silently).
void removeIfEmpty(const fs::path &folder)
{
    ::rmdir(folder.c_str());
}

} // namespace

RemovalOutcome removeInstallation()
{
    RemovalOutcome outcome;
    const QString vendor = userVendorFolder();
    const QString copy = userCopyFolder();
    const fs::path copyPath = toPath(copy);
    core::FileLock lock;
    if (isFolder(toPath(vendor)))
        lock.acquire(QFile::encodeName(vendor).toStdString(), core::LockKind::Exclusive, true, {});

    const Record record = readRecord(copy);

    outcome.failures += common::removeRegistration();
    // The file-manager entries (service menus, scripts, applets, settings modules).
    outcome.failures += common::removeFileManagerEntries();

    for (int size : iconSizes())
        unlinkOrNote(toPath(userIconPath(size)), &outcome.failures);

    // The template only when it is still the one shipped: the user may have made it their own.
    const QString templateFile = platform::userTemplatesFolder() + newFileTemplateName();
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(templateFile).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        sameBytes(templateFile, copy + newFileTemplateName()))
        unlinkOrNote(toPath(templateFile), &outcome.failures);

    removeTempFolder(&outcome.failures);

    if (isFolder(copyPath)) {
        // The installation's files; the folders that held them go when left empty, deepest first.
        std::set<fs::path> folders;
        QStringList ours = record.files + systemWrittenFiles();
        for (const QString &file : ours) {
            const fs::path path = (copyPath / toPath(file)).lexically_normal();
            // Never a file outside the copy, whatever the record says, and never through a link
            // that took the place of one of its folders.
            const fs::path rel = path.lexically_relative(copyPath);
            if (rel.empty() || *rel.begin() == ".." || !realFoldersOnTheWay(copyPath, rel))
                continue;
            unlinkOrNote(path, &outcome.failures);
            for (fs::path parent = rel.parent_path(); !parent.empty();
                 parent = parent.parent_path())
                folders.insert(copyPath / parent);
        }
        std::vector<fs::path> deepestFirst(folders.begin(), folders.end());
        std::sort(deepestFirst.begin(), deepestFirst.end(),
                  [](const fs::path &a, const fs::path &b) {
                      return a.native().size() > b.native().size();
                  });
        for (const fs::path &folder : deepestFirst)
            removeIfEmpty(folder);
        // What is left is the user's.
        std::error_code ec;
        for (fs::recursive_directory_iterator it(copyPath, fs::directory_options::none, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!fs::is_directory(it->symlink_status(ec)) || fs::is_empty(it->path(), ec))
                outcome.kept.append(fromPath(it->path()));
        }
        removeIfEmpty(copyPath);
    }
    lock.release();
    // The folders the installation made outside the copy, deepest first, when left empty.
    QStringList folders = record.folders;
    folders.append(vendor);
    std::sort(folders.begin(), folders.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &folder : folders)
        removeIfEmpty(toPath(folder));
    return outcome;
}

} // namespace hb::setup
