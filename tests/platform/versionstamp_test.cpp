// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/versionstamp.h"

#include "platform/folders.h"
#include "tests/support/testinstall.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hb::platform;

TEST(VersionStamp, EveryProgramAndLibraryCarriesTheProjectVersion)
{
    EXPECT_FALSE(ownVersion().isEmpty());
    QDir root(hb::test::buildInstallationFolder());
    QStringList binaries = root.entryList({QStringLiteral("*.so")}, QDir::Files);
    for (const QString &engine :
         QDir(root.filePath(QStringLiteral("ExecutableEngine"))).entryList(QDir::Files | QDir::Executable))
        binaries.append(QStringLiteral("ExecutableEngine/") + engine);
    for (const QString &program : root.entryList(QDir::Files | QDir::Executable))
        binaries.append(program);
    // A .so that is also executable shows up in two of the root listings, so duplicates are
    // dropped before checking.
    binaries.removeDuplicates();
    // Without this check, an empty or wrong installation folder would pass with nothing checked.
    ASSERT_TRUE(binaries.contains(QStringLiteral("libhbplatform.so")));
    for (const QString &name : binaries) {
        QFile f(root.filePath(name));
        // Only files that open and begin with the four-byte ELF magic are checked.
        if (!f.open(QIODevice::ReadOnly) || !f.read(4).startsWith("\x7f" "ELF"))
            continue; // shipped scripts and data files
        EXPECT_EQ(readVersionStamp(root.filePath(name)), ownVersion()) << name.toStdString();
    }
}

TEST(VersionStamp, FilesWithoutAStampGiveNothing)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("text"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file carries the ELF magic but is far shorter than any header, so readVersionStamp must
    // give up rather than read past its end.
    f.write("\x7f" "ELF garbage that is far too short");
    f.close();
    EXPECT_TRUE(readVersionStamp(text).isEmpty());
    EXPECT_TRUE(readVersionStamp(dir.filePath(QStringLiteral("missing"))).isEmpty());
    // A system binary is an ELF file that carries no project stamp.
    EXPECT_TRUE(readVersionStamp(QStringLiteral("/bin/sh")).isEmpty());
}
