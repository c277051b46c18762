// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace hb::platform {

namespace {
// Appends "/" only when it is missing, so "a" becomes "a/" and "a/" stays as it is.
QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
} // namespace

QString systemTempFolder()
{
    return withSlash(QDir::tempPath());
}

QByteArray currentFolderBytes()
{
    std::vector<char> buffer(4096);
    // getcwd reports ERANGE while the buffer is too short, so the buffer doubles. Any other
    // failure, such as a removed folder, gives an empty array.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    QByteArray folder(buffer.data());
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

QString ownExecutablePath()
{
    char buffer[4096];
    // readlink writes no terminating null, so its count n is the length. A failure or an empty
    // result gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return QFile::decodeName(QByteArray(buffer, static_cast<int>(n)));
}

QString ownFolder()
{
    const QString exe = ownExecutablePath();
    const int slash = exe.lastIndexOf(QLatin1Char('/'));
    // The slash is kept, e.g. "/opt/hb/bin/prog" gives "/opt/hb/bin/".
    return slash < 0 ? QString() : exe.left(slash + 1);
}

QString installationFolder()
{
    QString folder = ownFolder();
    const QString engine = QStringLiteral("/ExecutableEngine/");
    if (folder.endsWith(engine))
        folder.chop(engine.size() - 1);
    return folder;
}

QString createTempFile(const QString &folder, const QString &prefix, int *fd, int *error)
{
    // Only the first three characters of the prefix count, and an empty folder means the current
    // one.
    const QString base = withSlash(folder.isEmpty() ? QDir::currentPath() : folder) + prefix.left(3);
    // Like GetTempFileName: a unique number 1..0xFFFF in upper-case hexadecimal, starting at a
    // random point and stepping on while the name is taken.
    const quint32 start = QRandomGenerator::global()->bounded(1u, 0x10000u);
    int lastError = EEXIST;
    for (quint32 i = 0; i < 0xFFFF; ++i) {
        // Maps i onto 1..0xFFFF starting at start and wrapping, so the loop tries each number
        // once. For example, start 0xFFFF gives 0xFFFF, then 1, 2, and so on.
        const quint32 unique = (start - 1 + i) % 0xFFFF + 1;
        const QString path =
            base + QString::number(unique, 16).toUpper() + QStringLiteral(".tmp");
        const int made = ::open(QFile::encodeName(path).constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made >= 0) {
            if (fd)
                *fd = made;
            else
                ::close(made);
            if (error)
                *error = 0;
            return path;
        }
        lastError = errno;
        // Only a collision moves on to the next number. Any other error, such as a missing or
        // read-only folder, ends the search.
        if (lastError != EEXIST)
            break;
    }
    if (fd)
        *fd = -1;
    if (error)
        *error = lastError;
    return {};
}

QString createTempFileName(const QString &folder, const QString &prefix, int *error)
{
    return createTempFile(folder, prefix, nullptr, error);
}

QString userConfigFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative value falls back to the default under the home folder.
    if (config.isEmpty() || !config.startsWith(QLatin1Char('/')))
        config = QDir::homePath() + QStringLiteral("/.config");
    return withSlash(config);
}

QString userDataFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !data.startsWith(QLatin1Char('/')))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return withSlash(data);
}

QString userTemplatesFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("XDG_TEMPLATES_DIR");
    if (fromEnvironment.startsWith(QLatin1Char('/')))
        return withSlash(fromEnvironment);
    // user-dirs.dirs lines look like: XDG_TEMPLATES_DIR="$HOME/Templates"
    QFile dirs(userConfigFolder() + QStringLiteral("user-dirs.dirs"));
    if (dirs.open(QIODevice::ReadOnly)) {
        while (!dirs.atEnd()) {
            const QString line = QString::fromUtf8(dirs.readLine()).trimmed();
            const QString key = QStringLiteral("XDG_TEMPLATES_DIR=");
            if (!line.startsWith(key))
                continue;
            QString value = line.mid(key.size());
            // The size test keeps a lone '"', which both starts and ends with a quote, from being
            // cut.
            if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')) && value.size() >= 2)
                value = value.mid(1, value.size() - 2);
            // Only $HOME is expanded. A value that is still not absolute is skipped, and later
            // lines are read.
            value.replace(QStringLiteral("$HOME"), QDir::homePath());
            if (value.startsWith(QLatin1Char('/')))
                return withSlash(value);
        }
    }
    return withSlash(QDir::homePath() + QStringLiteral("/Templates"));
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace hb::platform
