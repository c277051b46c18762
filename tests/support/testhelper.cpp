// SPDX-License-Identifier: GPL-3.0-or-later
// A small program the platform tests start as a child process:
//   args ...            prints each argument on a line
//   exit N              ends with exit code N
//   fds OUT             writes the open descriptors and their targets into OUT
//   stdin OUT           reads standard input and writes how many bytes it got into OUT
//   regwrite P N COUNT  writes COUNT values "<P><i>"="<i>" into HKLM\Concurrency, N at a time
//   regopen             tries HKLM\SOFTWARE with full access and read access; prints both results
//   box CAPTION TEXT    shows a Yes/No/Cancel box and prints the button answered
//   dialogs CAPTION DIR shows a save dialog and then an open-files dialog; prints each answer
//   sleep MS            sleeps
//   priority P ...      sets each thread priority P on a new thread and prints
//                       "<P> <nice> <idle 0/1> <granted 0/1>", after a line "start <nice>"
//   claim MS            claims the Studio's instance socket: "primary" then serves for MS, or
//                       "secondary" and posts message 1124 ("OK" when it was answered)
//   request LINE        sends one request to the instance socket and prints the answer
#include "platform/filedialog.h"
#include "platform/instance.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/threads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace hb::platform;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    const QString mode = args.first();
    if (mode == QStringLiteral("args")) {
        for (const QString &a : args.mid(1))
            std::printf("[%s]\n", a.toUtf8().constData());
        return 0;
    }
    if (mode == QStringLiteral("exit"))
        return args.value(1).toInt();
    if (mode == QStringLiteral("fds")) {
        // Listed before the output file is opened, so it does not show up itself.
        QByteArray listing;
        const QStringList fds =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        for (const QString &fd : fds)
            listing += fd.toUtf8() + " -> " +
                       QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd).toUtf8() + '\n';
        QFile out(args.value(1));
        return out.open(QIODevice::WriteOnly) && out.write(listing) == listing.size() ? 0 : 1;
    }
    if (mode == QStringLiteral("stdin")) {
        char buffer[256];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        QFile out(args.value(1));
        return out.open(QIODevice::WriteOnly) && out.write(QByteArray::number(n)) > 0 ? 0 : 1;
    }
    if (mode == QStringLiteral("regwrite")) {
        const QString prefix = args.value(1);
        const int count = args.value(3).toInt();
        auto key = RegistryKey::create(Hive::LocalMachine, QStringLiteral("Concurrency"));
        if (!key)
            return 3;
        for (int i = 0; i < count; ++i)
            if (!key->writeString(prefix + QString::number(i), QString::number(i)))
                return 4;
        return 0;
    }
    if (mode == QStringLiteral("regopen")) {
        int fullError = 0, readError = 0;
        const bool full = RegistryKey::open(Hive::LocalMachine, QStringLiteral("SOFTWARE"),
                                            KeyAccess::Full, &fullError).has_value();
        const bool read = RegistryKey::open(Hive::LocalMachine, QStringLiteral("SOFTWARE"),
                                            KeyAccess::Read, &readError).has_value();
        std::printf("full=%d/%d read=%d/%d\n", full, fullError, read, readError);
        return 0;
    }
    if (mode == QStringLiteral("box")) {
        const MsgButton b = messageBox(args.value(2), args.value(1), MsgIcon::Question,
                                       {MsgButton::Yes, MsgButton::No, MsgButton::Cancel});
        std::printf("%s\n", buttonName(b).toUtf8().constData());
        MessageBoxRequest password;
        password.caption = args.value(1);
        password.text = QStringLiteral("Password?");
        password.hasTextField = true;
        password.textIsPassword = true;
        password.buttons = {MsgButton::Ok, MsgButton::Cancel};
        const MessageBoxAnswer answer = showMessageBox(password);
        std::printf("%s:%s\n", buttonName(answer.button).toUtf8().constData(),
                    answer.text.toUtf8().constData());
        return 0;
    }
    if (mode == QStringLiteral("dialogs")) {
        FileDialogRequest save;
        save.kind = FileDialogKind::SaveFile;
        save.caption = args.value(1);
        save.folder = args.value(2);
        save.filters = {QStringLiteral("ZIP files (*.ZIP *.zip)"), QStringLiteral("All files (*)")};
        save.defaultSuffix = QStringLiteral("ZIP");
        FileDialogRequest open = save;
        open.kind = FileDialogKind::OpenFiles;
        open.filters.clear();
        for (const FileDialogRequest &request : {save, open}) {
            const FileDialogAnswer answer = showFileDialog(request);
            std::printf("%s\n", answer.accepted
                                    ? answer.paths.join(QLatin1Char('|')).toUtf8().constData()
                                    : "cancel");
        }
        return 0;
    }
    if (mode == QStringLiteral("claim")) {
        std::unique_ptr<InstanceServer> server;
        switch (Instance::claim(&server)) {
        case Instance::Role::Primary:
            std::printf("primary\n");
            std::fflush(stdout);
            QTimer::singleShot(args.value(1).toInt(), &app, &QCoreApplication::quit);
            return app.exec();
        case Instance::Role::Secondary:
            std::printf("secondary %s\n", Instance::postMessage(1124) ? "OK" : "unanswered");
            return 0;
        case Instance::Role::Failed:
            std::printf("failed\n");
            return 1;
        }
    }
    if (mode == QStringLiteral("request")) {
        std::printf("%s\n", Instance::request(args.value(1)).toUtf8().constData());
        return 0;
    }
    if (mode == QStringLiteral("priority")) {
        std::printf("start %d\n", startNice());
        for (const QString &p : args.mid(1)) {
            std::thread([level = p.toInt()] {
                const bool granted = setCurrentThreadPriority(level);
                std::printf("%d %d %d %d\n", level, currentThreadNice(), int(currentThreadIsIdle()),
                            int(granted));
            }).join();
        }
        return 0;
    }
    if (mode == QStringLiteral("sleep")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(args.value(1).toInt()));
        return 0;
    }
    return 2;
}
