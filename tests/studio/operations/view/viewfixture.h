// SPDX-License-Identifier: GPL-3.0-or-later
// What the view and install tests share: a sandbox whose desktop knows one fake program (a
// desktop entry in the sandbox's XDG_DATA_HOME made the default of a type in its mimeapps.list),
// the system's MIME database and nothing else of the system's desktop, and zips made by zip(1).
#pragma once

#include "platform/textfile.h"
#include "tests/support/testinstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace hb::studio::test {

class ViewSandbox
{
public:
    ViewSandbox()
    {
        // The system's MIME database stays visible; its desktop entries and defaults do not.
        QDir().mkpath(systemData());
        QFile::link(QStringLiteral("/usr/share/mime"), systemData() + QStringLiteral("mime"));
        QDir().mkpath(sandbox.root() + QStringLiteral("data/applications"));
    }

    // The fake editor: copies the file to "name~" (a backup beside it, as editors make) and saves
    // the file with one more line by renaming a new file over it. With HB_TEST_BARRIER it first
    // waits (at most ten seconds) until that many editors have started; with HB_TEST_WAIT_GONE it
    // waits (at most twenty) until that file is gone; with HB_TEST_LOCK it makes that file
    // read-only before saving.
    QString addFakeEditor(const QString &type = QStringLiteral("text/plain"))
    {
        const QString script = sandbox.root() + QStringLiteral("editor.sh");
        const QByteArray body =
            "#!/bin/sh\n"
            "if [ -n \"$HB_TEST_BARRIER\" ]; then\n"
            "  touch \"$HB_TEST_BARRIER/$$\"; n=0\n"
            "  while [ \"$(ls \"$HB_TEST_BARRIER\" | wc -l)\" -lt \"$HB_TEST_EDITORS\" ] && "
            "[ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done\n"
            "fi\n"
            "if [ -n \"$HB_TEST_WAIT_GONE\" ]; then\n"
            "  n=0; while [ -e \"$HB_TEST_WAIT_GONE\" ] && [ $n -lt 400 ]; do sleep 0.05; "
            "n=$((n+1)); done\n"
            "fi\n"
            "[ -n \"$HB_TEST_LOCK\" ] && chmod 0444 \"$HB_TEST_LOCK\"\n"
            "cp \"$1\" \"$1~\"\n"
            "{ cat \"$1~\"; echo \"added line\"; } > \"$1.new\" && mv \"$1.new\" \"$1\"\n";
        platform::writeFileAtomic(script, body);
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        addDefault(QStringLiteral("fakeedit.desktop"),
                   QStringLiteral("\"") + script + QStringLiteral("\" %f"), type);
        return script;
    }

    // A program that records its arguments and working folder in <root>/handler.out.
    void addRecorder(const QString &type)
    {
        const QString script = sandbox.root() + QStringLiteral("record.sh");
        platform::writeFileAtomic(script, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; "
                                          "done; } > \"$(dirname \"$0\")/handler.out\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        addDefault(QStringLiteral("recorder.desktop"),
                   QStringLiteral("\"") + script + QStringLiteral("\" %f"), type);
    }

    void addDefault(const QString &id, const QString &exec, const QString &type)
    {
        platform::writeTextLines(sandbox.root() + QStringLiteral("data/applications/") + id,
                                 {QStringLiteral("[Desktop Entry]"),
                                  QStringLiteral("Type=Application"), QStringLiteral("Name=Fake"),
                                  QStringLiteral("Exec=") + exec});
        m_defaults << type + u'=' + id;
        QStringList lines{QStringLiteral("[Default Applications]")};
        lines << m_defaults;
        platform::writeTextLines(sandbox.root() + QStringLiteral("config/mimeapps.list"), lines);
    }

    // "Always update (don't ask) viewed items in zip files." in the installation's option file.
    void setAlwaysUpdate(bool on)
    {
        const QString file = sandbox.installFolder() + QStringLiteral("savestep.txt");
        QStringList lines;
        platform::readTextLines(file, &lines);
        while (lines.size() < 10)
            lines << QStringLiteral("FALSE");
        lines[7] = on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        platform::writeTextLines(file, lines);
    }

    // The environment items every run adds to the sandbox's.
    QStringList environment() const
    {
        return {QStringLiteral("XDG_DATA_DIRS=") + systemData(),
                QStringLiteral("XDG_CONFIG_DIRS=") + sandbox.root() + QStringLiteral("none"),
                QStringLiteral("XDG_CURRENT_DESKTOP=")};
    }

    QString systemData() const { return sandbox.root() + QStringLiteral("sys/"); }

    // A zip made by zip(1) from files (name, content) below a fresh folder; extra are options.
    bool makeZip(const QString &zip, const QList<std::pair<QString, QByteArray>> &files,
                 const QStringList &extra = {}) const
    {
        const QString src = sandbox.root() + QStringLiteral("src-") + QFileInfo(zip).baseName();
        QStringList names;
        for (const auto &[name, content] : files) {
            QDir().mkpath(QFileInfo(src + u'/' + name).absolutePath());
            if (!platform::writeFileAtomic(src + u'/' + name, content))
                return false;
            names << name;
        }
        QProcess p;
        p.setWorkingDirectory(src);
        p.start(QStringLiteral("zip"),
                QStringList{QStringLiteral("-q")} + extra + QStringList{zip} + names);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }

    hb::test::Sandbox sandbox;

private:
    QStringList m_defaults;
};

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using hb::test::unzipNames;

inline QByteArray unzipEntry(const QString &zip, const QString &entry, const QString &password = {})
{
    QProcess p;
    QStringList args{QStringLiteral("-p")};
    if (!password.isEmpty())
        args << QStringLiteral("-P") << password;
    p.start(QStringLiteral("unzip"), args << zip << entry);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

} // namespace hb::studio::test
