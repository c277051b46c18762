// SPDX-License-Identifier: GPL-3.0-or-later
// What the shell-extension tests share: a registered copy of the installation whose programs are
// stand-ins that record their arguments, and the records they leave.
#pragma once

#include "tests/support/testinstall.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace hb::test {

using Arguments = QList<QByteArray>;

// One recorded start per element, in order.
QList<Arguments> readRecords(const QString &program);

// Waits until program has recorded count starts (or a generous limit passes, which the test then
// sees as fewer records) and returns them.
QList<Arguments> waitForRecords(const QString &program, int count);

class ShellInstallation
{
public:
    // A sandbox applied to this process, the installation copied to a folder named folderName
    // inside it, registered, and the programs the extensions start replaced by the stand-in.
    explicit ShellInstallation(const QString &folderName = QStringLiteral("Harbel98"));
    ~ShellInstallation();

    bool isValid() const { return m_valid; }
    Sandbox &sandbox() { return *m_sandbox; }
    QString folder() const { return m_folder; } // ends with "/"
    QString program(const QString &name) const { return m_folder + name; }

    // The stand-ins: hbquickpack, hbquickunpack, hbstudio, ExecutableEngine/hbpackcfg and
    // ExecutableEngine/hbunpackcfg.
    static QStringList standInPrograms();

private:
    std::unique_ptr<Sandbox> m_sandbox;
    QString m_folder;
    bool m_valid = false;
};

// Writes a small file; false when it cannot.
bool writeFileBytes(const QString &path, const QByteArray &data = "x");

// Arguments as bytes from texts (UTF-8).
Arguments args(std::initializer_list<QString> list);

} // namespace hb::test
