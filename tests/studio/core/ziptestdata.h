// SPDX-License-Identifier: GPL-3.0-or-later
// Small zip files for the Studio's tests, written by Python's zipfile module.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace hb::studio::test {

struct ZipItem
{
    QString name;
    int size = 0;        // bytes of content (a repeating text)
    bool stored = false; // stored instead of deflated
};

// Writes a zip file holding the items in order; names ending with "/" are directory entries.
inline bool makeZip(const QString &path, const std::vector<ZipItem> &items)
{
    static const char *script = R"(
import sys, zipfile
path = sys.argv[1]
args = sys.argv[2:]
with zipfile.ZipFile(path, 'w') as z:
    for i in range(0, len(args), 3):
        name, size, stored = args[i], int(args[i + 1]), args[i + 2] == '1'
        info = zipfile.ZipInfo(name, (2020, 5, 17, 10, 30, 0))
        info.compress_type = zipfile.ZIP_STORED if stored or name.endswith('/') else zipfile.ZIP_DEFLATED
        info.external_attr = (0o40755 << 16) | 0x10 if name.endswith('/') else (0o100644 << 16)
        z.writestr(info, (b'harbel ' * (size // 7 + 1))[:size])
)";
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(script), path};
    for (const ZipItem &item : items)
        args << item.name << QString::number(item.size)
             << QString::fromLatin1(item.stored ? "1" : "0");
    QProcess p;
    p.start(QStringLiteral("python3"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Writes a zip file whose entry names are given as raw bytes (hexadecimal), stored without the
// UTF-8 flag exactly as given: names that are not UTF-8, names with line breaks or ":".
inline bool makeRawNameZip(const QString &path, const QList<QByteArray> &names)
{
    static const char *script = R"(
import sys, zipfile
class RawInfo(zipfile.ZipInfo):
    __slots__ = ('raw',)
    def _encodeFilenameFlags(self):
        # The name's bytes as given, without the UTF-8 flag.
        return self.raw, self.flag_bits & ~0x800
path = sys.argv[1]
with zipfile.ZipFile(path, 'w') as z:
    for hexname in sys.argv[2:]:
        info = RawInfo(bytes.fromhex(hexname).decode('latin-1'), (2020, 5, 17, 10, 30, 0))
        info.raw = bytes.fromhex(hexname)
        info.external_attr = 0o100644 << 16
        z.writestr(info, b'harbel ' * 3)
)";
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(script), path};
    for (const QByteArray &name : names)
        args << QString::fromLatin1(name.toHex());
    QProcess p;
    p.start(QStringLiteral("python3"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Copies a file to a path given as bytes (a name that is not UTF-8, which Qt's file classes
// cannot reach).
inline bool copyToRawName(const QString &source, const QByteArray &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    const int fd = ::open(target.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == ssize_t(data.size());
    return ::close(fd) == 0 && ok;
}

} // namespace hb::studio::test
