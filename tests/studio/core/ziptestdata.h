// SPDX-License-Identifier: GPL-3.0-or-later
// Small zip files for the Studio's tests, written by Python's zipfile module.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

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

} // namespace hb::studio::test
