// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/packaging/sfx/packagebuilder.h"

#include "common/unzipfile.h"
#include "common/zipfile.h"
#include "platform/core/treedelete.h"
#include "platform/filenames.h"
#include "platform/pkfactory/include/pkfactory.h"
#include "studio/core/neighborhood.h"
#include "studio/packaging/sfx/sfxmessages.h"

#include <QFile>
#include <QSaveFile>

namespace hb::studio::sfx {

namespace {

QByteArray bytesOf(const QString &text)
{
    return platform::fileNameBytes(text);
}

// Answers every request of the zip library itself: it never shows a box of its own.
int answerEverything(int, int, qint64, qint64, QString &, QString &, int &result)
{
    // Sets HB_ID_OK as the answer and returns 1 for any message, whatever its kind or numbers.
    result = HB_ID_OK;
    return 1;
}

// Removes the build's private folder whatever happens.
struct FolderGuard
{
    QString path;
    ~FolderGuard()
    {
        // An empty path, from a MakeTempFolder that failed, removes nothing.
        if (!path.isEmpty())
            core::removeTree(bytesOf(path).toStdString());
    }
};

} // namespace

PackageBuilder::PackageBuilder(PackageFactory &factory, BuildProgress progress)
    : m_factory(factory), m_progress(std::move(progress))
{
}

QString PackageBuilder::templateName(int kind)
{
    // Kind 0 and any value other than 1 and 2 use the standard template.
    switch (kind) {
    case 1:
        return QStringLiteral("enhanced.pks");
    case 2:
        return QStringLiteral("setupscr.pks");
    default:
        return QStringLiteral("standard.pks");
    }
}

void PackageBuilder::cancel()
{
    // Set before the lock, so the build's next check sees it; the script is removed under the lock
    // so run() cannot be setting or clearing its name meanwhile, and with no build running only
    // the flag changes.
    m_cancelled = true;
    std::lock_guard lock(m_scriptMutex);
    if (!m_script.isEmpty())
        QFile::remove(QFile::decodeName(m_script));
}

bool PackageBuilder::readEntries(const QString &zip, const QString &libraryFolder, bool *keepModes)
{
    *keepModes = false;
    TUnzipFile unzip(QStringList{libraryFolder});
    unzip.lpszZipFile = zip;
    unzip.OnMessageCallback = answerEverything;
    // An empty zip name or a count that fails makes run() report the zip unreadable.
    if (zip.isEmpty() || !unzip.Run(HB_OP_COUNT))
        return false;
    const qint64 count = unzip.count;
    // Every entry is read, also after a mode was found, so an entry that cannot be read still
    // fails the whole check; records shorter than 302 bytes count as without a mode.
    for (qint64 i = 0; i < count; ++i) {
        if (!unzip.Run(HB_OP_NEXT_MEMBER))
            return false;
        // Bytes 300-301 of the record: the entry's Unix mode. Key 70400 stays when any entry
        // carries one.
        const QByteArray info = unzip.memberInfo();
        if (info.size() >= 302 && (uchar(info[300]) | uchar(info[301])) != 0)
            *keepModes = true;
    }
    return true;
}

int PackageBuilder::addStubFiles(const BuildRequest &request, const QString &folder, QString *copy)
{
    // The stub control file: the marker, the window class, the setup program, its parameters.
    const QString control = folder + QStringLiteral("hbstubrun.txt");
    {
        // QSaveFile makes the file appear only on commit: an open failure gives HB_ZE_CREAT, a
        // failed commit HB_ZE_WRITE. Window class "W", program "setup.exe" and no parameters give
        // DeleteMe, W, setup.exe and an empty line, each ending with CR LF.
        QSaveFile file(control);
        if (!file.open(QIODevice::WriteOnly))
            return HB_ZE_CREAT;
        file.write("DeleteMe\r\n");
        file.write(request.windowClass.toUtf8() + "\r\n");
        file.write(request.exec.toUtf8() + "\r\n");
        file.write(request.param.toUtf8() + "\r\n");
        if (!file.commit())
            return HB_ZE_WRITE;
    }
    *copy = folder + QStringLiteral("hbpool.zip");
    if (!QFile::copy(request.zip, *copy))
        return HB_ZE_READ;
    // The copy is made readable and writable by its owner before files are added to it.
    QFile::setPermissions(*copy, QFile::ReadOwner | QFile::WriteOwner);
    TZipFile zip(QStringList{request.studioFolder});
    zip.lpszZipFile = *copy;
    // Exactly these two files are added, the control file and the stub runner from the Studio's
    // folder, at level 9 and without their folder names.
    zip.exactItems = {TZipItem::name(bytesOf(control)),
                      TZipItem::name(bytesOf(request.studioFolder + QStringLiteral("hbstubrun")))};
    zip.CompFactor = 9;
    zip.Options = TZipFile::NoDirectoryNamesFlag;
    zip.OnMessageCallback = answerEverything;
    // Run's own result is not used; returnCode() gives the answer, 0 for success.
    zip.Run(HB_OP_ADD);
    return zip.returnCode();
}

bool PackageBuilder::setString(int key, const QString &value, int *code)
{
    *code = m_factory.setPkString(m_script, key, bytesOf(value));
    // A call the factory accepts still gives false once cancel() was called, so run() stops at the
    // next step and reports Cancelled.
    return *code == 0 && !m_cancelled;
}

bool PackageBuilder::setInt(int key, int value, int *code)
{
    *code = m_factory.setPkInt(m_script, key, value);
    return *code == 0 && !m_cancelled;
}

bool PackageBuilder::removeKey(int key, int *code)
{
    *code = m_factory.removePkKey(m_script, key);
    return *code == 0 && !m_cancelled;
}

BuildResult PackageBuilder::run(const BuildRequest &request)
{
    BuildResult result;
    auto failed = [&](int code) {
        // After a cancel, the code is ignored and no box text is set.
        if (m_cancelled) {
            result.outcome = BuildResult::Cancelled;
            return result;
        }
        result.outcome = BuildResult::Failed;
        result.code = code;
        result.caption = QStringLiteral("Error");
        result.text = complicationText(factoryMessage(code));
        return result;
    };

    // 1. The zip's entries; any Unix mode keeps key 70400.
    bool keepModes = false;
    if (!readEntries(request.zip, request.studioFolder, &keepModes)) {
        result.outcome = BuildResult::ZipUnreadable;
        result.caption = QStringLiteral("Error");
        result.text = invalidZipText();
        return result;
    }
    if (m_cancelled)
        return failed(0);

    // 2. The private folder and the script, a copy of the kind's template. A copy that fails
    // leaves no script: the first call answers 29.
    FolderGuard folder{MakeTempFolder(QStringLiteral("sfx"))};
    if (folder.path.isEmpty())
        return failed(PK_E_NOSCRIPT);
    const bool setup = request.kind == int(PackageKindIndex::Setup);
    if (setup && m_progress.preparingSetup)
        m_progress.preparingSetup();
    {
        std::lock_guard lock(m_scriptMutex);
        // Under the lock, so cancel() finds either no script or its full name.
        m_script = bytesOf(folder.path + QStringLiteral("hbpool.pks"));
    }
    QFile::copy(request.studioFolder + templateName(request.kind), QFile::decodeName(m_script));
    QFile::setPermissions(QFile::decodeName(m_script), QFile::ReadOwner | QFile::WriteOwner);

    int code = 0;
    // The user's zip, unless addStubFiles replaces it with the private copy's path.
    QString zipForPackage = request.zip;
    // 3. The setup kind.
    if (setup) {
        if (!setString(PK_KEY_LOGO, request.logo, &code) ||
            !setString(PK_KEY_SETUP_TEXT, request.text, &code))
            return failed(code);
        // With a program, the stub files go into a private zip copy; without one, the three
        // setup-program keys are removed from the script.
        if (!request.exec.isEmpty()) {
            const int zipCode = addStubFiles(request, folder.path, &zipForPackage);
            if (m_cancelled)
                return failed(0);
            // Zip library codes take their text from zipMessage, not factoryMessage.
            if (zipCode != 0) {
                result.outcome = BuildResult::Failed;
                result.code = zipCode;
                result.caption = QStringLiteral("Error");
                result.text = complicationText(zipMessage(zipCode));
                return result;
            }
        } else if (!removeKey(PK_KEY_SETUP_PROGRAM, &code) ||
                   !removeKey(PK_KEY_SETUP_ARGUMENT, &code) ||
                   !removeKey(PK_KEY_SETUP_PRIVATE_FOLDER, &code)) {
            return failed(code);
        }
    }
    // 4. to 10.
    if (!setInt(PK_KEY_16BIT, request.old ? 1 : 0, &code) ||
        !setString(PK_KEY_ZIP, zipForPackage, &code) ||
        !setString(PK_KEY_OUTPUT, request.save, &code) ||
        !setString(PK_KEY_PICTURE, request.studioFolder + QStringLiteral("tm256.bmp"), &code) ||
        (!keepModes && !removeKey(PK_KEY_UNIX_MODES, &code)))
        return failed(code);
    // Signing needs both a certificate and a key; with either empty, no signing key is set.
    if (!request.cert.isEmpty() && !request.key.isEmpty()) {
        if (!setInt(PK_KEY_SIGN, 1, &code) || !setString(PK_KEY_SOFTWARE, request.soft, &code) ||
            !setString(PK_KEY_URL, request.url, &code) ||
            !setString(PK_KEY_CERTIFICATE, request.cert, &code) ||
            !setString(PK_KEY_PRIVATE_KEY, request.key, &code) ||
            !setInt(PK_KEY_DIGEST, 1, &code) || !setInt(PK_KEY_SIGNATURE_LAYOUT, 1, &code))
            return failed(code);
    }
    if (!setString(PK_KEY_INFO, request.info, &code))
        return failed(code);

    // 11. The package.
    if (m_progress.makingExecutable)
        m_progress.makingExecutable();
    // The script is forgotten under the lock after the build, so a later cancel() removes nothing;
    // a cancel during the build still turns the result into Cancelled.
    code = m_factory.createPkPackage(m_script, 0);
    {
        std::lock_guard lock(m_scriptMutex);
        m_script.clear();
    }
    if (code != 0 || m_cancelled)
        return failed(code);
    result.outcome = BuildResult::Built;
    return result;
}

} // namespace hb::studio::sfx
