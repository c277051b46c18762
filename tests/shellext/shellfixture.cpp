// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/shellext/shellfixture.h"

#include "common/registration.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace hb::test {

// Parses "<count>\n" and then "<length>\n<bytes>\n" for each argument; a missing file gives an
// empty list. For "2\n1\na\n0\n\n" the result is one record, {"a", ""}.
QList<Arguments> readRecords(const QString &program)
{
    QFile f(program + QStringLiteral(".record"));
    QList<Arguments> records;
    if (!f.open(QIODevice::ReadOnly))
        return records;
    const QByteArray data = f.readAll();
    qsizetype at = 0;
    // Reads the decimal number that ends at the next newline and moves at past that newline, even
    // when parsing fails; it returns false when no newline remains.
    auto number = [&](qsizetype *value) {
        const qsizetype end = data.indexOf('\n', at);
        if (end < 0)
            return false;
        bool ok = false;
        *value = data.mid(at, end - at).toLongLong(&ok);
        at = end + 1;
        return ok;
    };
    qsizetype count = 0;
    while (at < data.size() && number(&count)) {
        Arguments record;
        for (qsizetype i = 0; i < count; ++i) {
            qsizetype length = 0;
            // A length that would run past the end drops the partial record and keeps the complete
            // records before it.
            if (!number(&length) || at + length >= data.size() + 1)
                return records;
            record.append(data.mid(at, length));
            at += length + 1;
        }
        records.append(record);
    }
    return records;
}

// Polls 600 times, 50 ms apart (about 30 seconds), then returns what is there, so the caller's
// size check shows the shortfall.
QList<Arguments> waitForRecords(const QString &program, int count)
{
    // The extensions start programs without waiting: give them time to run, not a time limit.
    for (int i = 0; i < 600; ++i) {
        const QList<Arguments> records = readRecords(program);
        if (records.size() >= count)
            return records;
        QThread::msleep(50);
    }
    return readRecords(program);
}

bool writeFileBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // Truncate replaces any old content; success needs every byte written and flushed.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() &&
           f.flush();
}

Arguments args(std::initializer_list<QString> list)
{
    Arguments out;
    for (const QString &s : list)
        out.append(s.toUtf8());
    return out;
}

QStringList ShellInstallation::standInPrograms()
{
    return {QStringLiteral("hbquickpack"), QStringLiteral("hbquickunpack"),
            QStringLiteral("hbstudio"), QStringLiteral("ExecutableEngine/hbpackcfg"),
            QStringLiteral("ExecutableEngine/hbunpackcfg")};
}

ShellInstallation::ShellInstallation(const QString &folderName)
    : m_sandbox(std::make_unique<Sandbox>(true))
{
    // Each early return leaves m_valid false, and tests check this through isValid().
    if (!m_sandbox->isValid())
        return;
    m_sandbox->applyToThisProcess();
    QString copy = m_sandbox->installFolder();
    // The trailing slash is removed so rename gets a plain folder path; m_folder keeps its slash.
    copy.chop(1);
    m_folder = m_sandbox->root() + folderName + QLatin1Char('/');
    // Only a name other than the default moves the copy, and a failed move leaves the installation
    // invalid.
    if (folderName != QStringLiteral("Harbel98") && !QDir().rename(copy, m_folder.chopped(1)))
        return;
    for (const QString &name : standInPrograms()) {
        // QFile::copy does not overwrite an existing file, so the shipped program is removed
        // first.
        QFile::remove(m_folder + name);
        if (!QFile::copy(QStringLiteral(HB_SHELLEXT_STANDIN), m_folder + name))
            return;
        QFile::setPermissions(m_folder + name,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Registration uses the copied folder and the sandbox's templates folder, so the registered
    // paths point into this copy.
    const common::RegistrationResult result =
        common::registerShell({m_folder, m_sandbox->root() + QStringLiteral("home/Templates/")});
    m_valid = result.ok();
}

ShellInstallation::~ShellInstallation() = default;

} // namespace hb::test
