// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/registration.h"

#include "common/filemanagerentries.h"
#include "common/logging.h"
#include "common/productkey.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFile>

namespace hb::common {

using platform::Hive;
using platform::HiveEditor;

namespace {

// One string value to write: the value named name under key, set to data, in a hive the caller
// chooses.
struct Row
{
    // The number a report gives for a failed row; values under the same key share one, so a
    // failure at a ThreadingModel value reports the same number as its key's default value.
    int number;
    // Path below the hive, with parts separated by backslashes. No key depends on the paths passed
    // to the row builders, which lets registrationKeyRoots build rows from any folders.
    QString key;
    QString name; // empty: the key's default value
    QString data;
};

// Class ids of the shell extensions: each names a CLSID key, and it is also the data of the
// handler keys that point to that class.
const QString kZipExtension = QStringLiteral("{11C853F0-92D0-11D1-9561-00207811CFC1}");
const QString kUnzipExtension = QStringLiteral("{B9CCF694-933A-11D1-9563-00207811CFC1}");
const QString kDropHandler = QStringLiteral("{B3DF3351-4F87-11D2-B8CE-000000000000}");
const QString kSfxExtension = QStringLiteral("{A130C400-95CC-11D1-956F-00207811CFC1}");
const QString kFindExtension = QStringLiteral("{B805EAD1-502A-11D2-B8CF-000000000000}");

QString clsid(const QString &id) { return QStringLiteral("CLSID\\") + id; }

// Rows of the classes root, numbered 1 to 24 in write order: the .zip type and its Harbel File
// class come first, then each extension class followed by the handler keys that refer to it.
// registerShell relies on these numbers to tell which groups were written in full.
std::vector<Row> classesRootRows(const RegistrationPaths &p)
{
    // F and W end with "/", so file names append directly; with F "/opt/hb/", row 4's data is
    // "/opt/hb/hbstudio" "%1".
    const QString F = p.programFolder;
    const QString W = p.templatesFolder;
    const QString harbel = QStringLiteral("Harbel File");
    const QString apartment = QStringLiteral("Apartment");
    const QString threading = QStringLiteral("ThreadingModel");
    const QString inproc = QStringLiteral("\\InProcServer32");
    const QString handlers = QStringLiteral("\\shellex\\ContextMenuHandlers\\");
    return {
        {1, QStringLiteral(".zip"), {}, harbel},
        {2, harbel, {}, QStringLiteral("Compressed Harbel File")},
        {3, harbel + QStringLiteral("\\DefaultIcon"), {}, F + QStringLiteral("hbstudio.ico,0")},
        {4, harbel + QStringLiteral("\\Shell\\Open\\command"), {},
         QLatin1Char('"') + F + QStringLiteral("hbstudio\" \"%1\"")},
        {5, harbel + QStringLiteral("\\Shell\\Open\\ddeexec"), {}, QStringLiteral("%1")},
        {6, harbel + QStringLiteral("\\Shell\\Open\\ddeexec\\Application"), {}, QStringLiteral("hbstudio")},
        {7, harbel + QStringLiteral("\\Shell\\Open\\ddeexec\\Topic"), {}, QStringLiteral("Document")},
        {8, QStringLiteral(".zip\\ShellNew"), QStringLiteral("FileName"), W + QStringLiteral("New Harbel File.zip")},
        {9, clsid(kZipExtension), {}, QStringLiteral("Orvanta Zip Shell Extension")},
        {10, clsid(kZipExtension) + inproc, {}, QStringLiteral("libhbpackext.so")},
        {10, clsid(kZipExtension) + inproc, threading, apartment},
        {11, QStringLiteral("*") + handlers + QStringLiteral("Orvanta Zip"), {}, kZipExtension},
        {12, QStringLiteral("Folder") + handlers + QStringLiteral("Orvanta Zip"), {}, kZipExtension},
        {13, QStringLiteral("Drives") + handlers + QStringLiteral("Orvanta Zip"), {}, kZipExtension},
        {14, clsid(kUnzipExtension), {}, QStringLiteral("Orvanta Unzip Shell Extension")},
        {15, clsid(kUnzipExtension) + inproc, {}, QStringLiteral("libhbunpackext.so")},
        {15, clsid(kUnzipExtension) + inproc, threading, apartment},
        {16, harbel + handlers + QStringLiteral("Orvanta Unzip"), {}, kUnzipExtension},
        {17, clsid(kDropHandler), {}, QStringLiteral("Orvanta Drop Handler")},
        {18, clsid(kDropHandler) + inproc, {}, QStringLiteral("libhbdropext.so")},
        {18, clsid(kDropHandler) + inproc, threading, apartment},
        {19, harbel + QStringLiteral("\\shellex\\DropHandler"), {}, kDropHandler},
        {20, clsid(kSfxExtension), {}, QStringLiteral("Orvanta Self Extracting EXE Shell Extension")},
        {21, clsid(kSfxExtension) + inproc, {}, QStringLiteral("libhbsfxext.so")},
        {21, clsid(kSfxExtension) + inproc, threading, apartment},
        {22, harbel + handlers + QStringLiteral("Orvanta EXE"), {}, kSfxExtension},
        {23, clsid(kFindExtension), {}, QStringLiteral("Orvanta Find in Zip Shell Extension")},
        {24, clsid(kFindExtension) + inproc, {}, QStringLiteral("libhbfindext.so")},
        {24, clsid(kFindExtension) + inproc, threading, apartment},
    };
}

// Rows of the local machine hive, numbered 25 to 33 so that they follow the classes root rows and
// one number names a row across both hives: the Find-menu entry, the product key's RootDir and
// each engine file path below the product key.
std::vector<Row> localMachineRows(const RegistrationPaths &p)
{
    const QString F = p.programFolder;
    // Engine files sit in a subfolder of F; E ends with "/" so file names append directly.
    const QString E = F + engineFolderName() + QLatin1Char('/');
    const QString find = QStringLiteral(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FindExtensions\\Static\\Orvanta Zip Search");
    const QString product = productKeyPath();
    const QString zip = product + QLatin1Char('\\') + zipEngineKey();
    const QString unzip = product + QLatin1Char('\\') + unzipEngineKey();
    const QString engine = QStringLiteral("Engine"), settings = QStringLiteral("Settings"),
                  setup = QStringLiteral("Setup");
    return {
        {25, find, {}, kFindExtension},
        {26, find + QStringLiteral("\\0"), {}, QStringLiteral("In the &Zip Neighborhood...")},
        {27, find + QStringLiteral("\\0\\DefaultIcon"), {}, F + QStringLiteral("hbstudio.ico,0")},
        {28, product, QStringLiteral("RootDir"), F},
        {29, zip, engine, E + files::packer()},
        {29, zip, settings, E + files::packerSettings()},
        {29, zip, setup, E + files::packerSetup()},
        {30, unzip, engine, E + files::unpacker()},
        {30, unzip, settings, E + files::unpackerSettings()},
        {30, unzip, setup, E + files::unpackerSetup()},
        {31, product + QLatin1Char('\\') + zipTestEngineKey(), engine, E + files::tester()},
        {32, product + QLatin1Char('\\') + viewSetupKey(), QStringLiteral("cSettings"), E + files::packerViewSettings()},
        {32, product + QLatin1Char('\\') + viewSetupKey(), QStringLiteral("dSettings"), E + files::unpackerViewSettings()},
        {33, product + QLatin1Char('\\') + installSetupKey(), settings, E + files::unpackerInstallSettings()},
    };
}

// Writes the rows in order in one rewrite; at the first value that cannot be written it stops and
// keeps what came before. Returns the row that failed, or 0.
int writeRows(Hive hive, const std::vector<Row> &rows, int *error)
{
    int failedRow = 0;
    const bool ok = platform::editHive(
        hive,
        [&](HiveEditor &editor) {
            // Rows are written in vector order, so a failed row's number also tells which earlier
            // rows were stored.
            for (const Row &row : rows)
                if (!editor.setString(row.key, row.name, row.data)) {
                    failedRow = row.number;
                    break;
                }
            // The lambda reports success even after a value failed; the failure travels out
            // through failedRow instead.
            return true;
        },
        error);
    // When the hive rewrite itself fails, the first row's number is returned, so callers still see
    // a nonzero row; the error then comes from editHive.
    if (!ok)
        return rows.front().number;
    // A value that could not be set while the rewrite went through is given RegInvalidData as its
    // error.
    if (failedRow && error)
        *error = platform::RegInvalidData;
    return failedRow;
}

// Desktop entry rules: inside a quoted argument ", `, $ and \ are escaped with \; then the value as
// a whole escapes \ again, and % becomes %%.
QString quoteForExec(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The second pass works on the quoted text, so the backslashes added by the first pass are
    // doubled too.
    QString value;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('%'))
            value += QStringLiteral("%%");
        else
            value += c;
    }
    return value;
}

// Makes the desktop entry the default for zip files in mimeapps.list, keeping every other line.
bool setDefaultZipApplication(const QString &entryName)
{
    const QString path = platform::userConfigFolder() + QStringLiteral("mimeapps.list");
    QStringList lines;
    platform::readTextLines(path, &lines); // a missing file starts empty
    const QString section = QStringLiteral("[Default Applications]");
    const QStringList types = zipMimeTypes();
    QStringList out;
    bool inSection = false, sectionSeen = false;
    // Appends one line for each zip MIME type naming entryName, each line ending with ";".
    auto addDefaults = [&] {
        for (const QString &type : types)
            out.append(type + QLatin1Char('=') + entryName + QLatin1Char(';'));
    };
    // Lines before any section header are never in the section. Only lines inside [Default
    // Applications] whose key is a zip type are dropped, to be replaced by fresh ones.
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        // A header closes the previous section: if that was the default section, the new defaults
        // go at its end, before this header.
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (inSection)
                addDefaults();
            // The trimmed line must match exactly; a second [Default Applications] section also
            // gets the defaults.
            inSection = trimmed == section;
            sectionSeen = sectionSeen || inSection;
            out.append(line);
            continue;
        }
        if (inSection) {
            // The key is the trimmed text before the first "=", so "application/zip =
            // other.desktop;" is dropped as well.
            const QString type = trimmed.section(QLatin1Char('='), 0, 0).trimmed();
            if (types.contains(type))
                continue;
        }
        out.append(line);
    }
    // The file may end inside the section, and its defaults must still be added.
    if (inSection)
        addDefaults();
    // Without the section it is added at the end, separated by a blank line unless the output is
    // empty or already ends with one.
    if (!sectionSeen) {
        if (!out.isEmpty() && !out.last().isEmpty())
            out.append(QString());
        out.append(section);
        addDefaults();
    }
    // The config folder may not exist yet. The result of mkpath is not checked here; the result of
    // the write is what gets returned.
    QDir().mkpath(platform::userConfigFolder());
    // Desktop files of this kind use plain line ends.
    QByteArray data = out.join(QLatin1Char('\n')).toUtf8() + '\n';
    return platform::writeFileAtomic(path, data);
}

bool writeDesktopEntry(const RegistrationPaths &paths)
{
    // The entry goes to applications/ under the user's data folder. Nothing is written when that
    // folder cannot be made.
    const QString folder = platform::userDataFolder() + QStringLiteral("applications/");
    if (!QDir().mkpath(folder))
        return false;
    // Exec quotes the program path by the desktop entry rules and passes the files as %F; MimeType
    // lists the same two types as zipMimeTypes.
    const QStringList lines{
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=Harbel Studio"),
        QStringLiteral("GenericName=Zip Archive Manager"),
        QStringLiteral("Comment=Open, create and repair zip files"),
        QStringLiteral("Exec=") + desktopExecLine(paths.programFolder + QStringLiteral("hbstudio")),
        QStringLiteral("Icon=") + studioIconName(),
        QStringLiteral("Terminal=false"),
        QStringLiteral("MimeType=application/zip;application/x-zip-compressed;"),
        QStringLiteral("Categories=Utility;Archiving;Compression;Qt;"),
    };
    QByteArray data = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    // The default application is set only after the entry file has been written.
    if (!platform::writeFileAtomic(folder + studioDesktopEntryName(), data))
        return false;
    return setDefaultZipApplication(studioDesktopEntryName());
}

// The keys of the rows, without those beneath another key of the list.
QStringList keyRoots(const std::vector<Row> &rows)
{
    // Worked case: .zip, Harbel File and Harbel File\DefaultIcon give the roots .zip and Harbel
    // File; a later .zip\ShellNew is covered by .zip.
    QStringList roots;
    // Case is ignored in the comparison. The added backslash keeps .zipx from counting as beneath
    // .zip.
    auto below = [](const QString &key, const QString &ancestor) {
        return key.startsWith(ancestor + QLatin1Char('\\'), Qt::CaseInsensitive);
    };
    for (const Row &row : rows) {
        bool covered = false;
        for (const QString &root : roots)
            covered = covered || root.compare(row.key, Qt::CaseInsensitive) == 0 || below(row.key, root);
        if (covered)
            continue;
        // A later key may be an ancestor of earlier roots. Those roots are replaced by it, so no
        // root lies beneath another.
        roots.removeIf([&](const QString &root) { return below(root, row.key); });
        roots.append(row.key);
    }
    return roots;
}

} // namespace

RegistrationKeys registrationKeyRoots()
{
    // Only the data of the rows uses the folders, never the keys, so any folders give the same
    // roots.
    const RegistrationPaths any{QStringLiteral("/"), QStringLiteral("/")};
    return RegistrationKeys{keyRoots(classesRootRows(any)), keyRoots(localMachineRows(any))};
}

QString studioIconName()
{
    return QStringLiteral("orvanta-hbstudio");
}

QStringList zipMimeTypes()
{
    return {QStringLiteral("application/zip"), QStringLiteral("application/x-zip-compressed")};
}

QString studioDesktopEntryName()
{
    return QStringLiteral("orvanta-hbstudio.desktop");
}

QString desktopExecArgument(const QString &argument)
{
    return quoteForExec(argument);
}

QString desktopExecLine(const QString &program)
{
    // %F is added after quoting, so its percent sign is not doubled.
    return quoteForExec(program) + QStringLiteral(" %F");
}

RegistrationPaths currentRegistrationPaths()
{
    return RegistrationPaths{platform::installationFolder(), platform::userTemplatesFolder()};
}

QString RegistrationResult::message() const
{
    // A failed row takes precedence: failed entries are reported only when every row was written.
    if (failedRow == 0 && !entriesNotWritten.isEmpty())
        return QStringLiteral("The file-manager entries could not be written: ") +
               entriesNotWritten.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (failedRow == 0)
        return {};
    return QStringLiteral("The registration stopped at entry ") + QString::number(failedRow) +
           QStringLiteral(": the registry could not be written (error ") + QString::number(error) +
           QStringLiteral(").");
}

RegistrationResult registerShell(const RegistrationPaths &paths)
{
    RegistrationResult result;
    // Probe: without write access to the product key nothing at all is written.
    if (!platform::RegistryKey::create(Hive::LocalMachine, productKeyPath())) {
        result.probeFailed = true;
        return result;
    }
    // Classes root rows go first. A failure stops them and leaves the local-machine rows
    // unwritten.
    const std::vector<Row> classes = classesRootRows(paths);
    result.failedRow = writeRows(Hive::ClassesRoot, classes, &result.error);
    // The desktop entry goes with rows 1 to 7 (the file type, its icon, the Open command and DDE).
    // It is written when no row failed or when the first failure came after row 7.
    if (result.failedRow == 0 || result.failedRow > 7)
        result.desktopEntryWritten = writeDesktopEntry(paths);
    // The local-machine rows run only when every classes root row was written, so failedRow names
    // at most one failure.
    if (result.failedRow == 0)
        result.failedRow = writeRows(Hive::LocalMachine, localMachineRows(paths), &result.error);
    // The file-manager entries of each class go with its rows: an entry is written when the rows
    // of its class (and of its handlers) were.
    const int written = result.failedRow == 0 ? 1000 : result.failedRow;
    FileManagerEntryGroups groups;
    // compress needs rows 9 to 13, decompress 14 to 16, selfExtract 20 to 22, find 23 to 27 (its
    // class and the Find-menu rows), and applets row 28, the product key's RootDir.
    groups.compress = written > 13;
    groups.decompress = written > 16;
    groups.selfExtract = written > 22;
    groups.find = written > 27;
    groups.applets = written > 28;
    // Entries are written even after a failed row, for the groups whose rows made it; the names
    // that could not be written are kept for message().
    result.entriesNotWritten = writeFileManagerEntries(paths.programFolder, groups);
    if (!result.entriesNotWritten.isEmpty())
        qCWarning(lcCommon) << "file-manager entries not written" << result.entriesNotWritten;
    if (result.failedRow)
        qCWarning(lcCommon) << "registration stopped at row" << result.failedRow << "error" << result.error;
    return result;
}

} // namespace hb::common
