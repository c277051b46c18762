// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filedialog.h"

#include "platform/gui/widgetmessagebox.h"
#include "tests/support/testinstall.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace hb::platform;

namespace {
// The path of the test helper program, taken from the build definition HB_TESTHELPER.
const QString kHelper = QStringLiteral(HB_TESTHELPER);

// A logged answer: "cancel" or a path as a text, several paths as a list.
QVariant loggedAnswer(const QVariantMap &dialog)
{
    // A JSON list in the log is a QVariantList; it is turned into a QStringList so it compares
    // equal to the expected values.
    const QVariant answer = dialog.value(QStringLiteral("answer"));
    return answer.typeId() == QMetaType::QVariantList ? QVariant(answer.toStringList()) : answer;
}
} // namespace

TEST(FileDialog, AnInstalledHandlerAnswersEveryDialog)
{
    std::vector<FileDialogRequest> seen;
    // The handler takes over every dialog and returns the one it replaced, which is put back once
    // both calls are made.
    auto previous = setFileDialogHandler([&](const FileDialogRequest &r) {
        seen.push_back(r);
        if (r.kind == FileDialogKind::Folder)
            return FileDialogAnswer{};
        // A Folder request gets a default answer, which chooseFile turns into an empty string;
        // every other kind gets one accepted path.
        return FileDialogAnswer{true, {QStringLiteral("/x/new.zip")}};
    });
    // The caption, folder and default suffix passed here must reach the handler's request as
    // given.
    EXPECT_EQ(chooseFile(FileDialogKind::SaveFile, QStringLiteral("Save Zip File As"),
                         QStringLiteral("/x/"), {QStringLiteral("ZIP files (*.ZIP *.zip)")},
                         QStringLiteral("ZIP")),
              QStringLiteral("/x/new.zip"));
    EXPECT_EQ(chooseFile(FileDialogKind::Folder, QStringLiteral("Pick"), QStringLiteral("/y")),
              QString());
    setFileDialogHandler(previous);
    // Both calls reached the handler, in the order they were made.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Save Zip File As"));
    EXPECT_EQ(seen[0].folder, QStringLiteral("/x/"));
    EXPECT_EQ(seen[0].defaultSuffix, QStringLiteral("ZIP"));
    EXPECT_EQ(seen[1].kind, FileDialogKind::Folder);
}

TEST(FileDialog, ProgramsLogDialogsAndTakeTheirAnswersFromTheEnvironment)
{
    hb::test::Sandbox sandbox(false);
    const QString log = sandbox.root() + QStringLiteral("dialogs.jsonl");
    struct Case
    {
        const char *answers; // HB_FILEDIALOG_ANSWERS; nullptr leaves it unset
        QByteArray printed;  // the helper's two answers
        QVariant loggedSave; // the log's answer of the save dialog
        QVariant loggedOpen; // and of the open-files dialog
    };
    const QVariant cancel = QStringLiteral("cancel");
    // Traced by the cases: unset, "cancel" and text that is not valid JSON cancel both dialogs; a
    // plain text, commas included, is the first dialog's one path; a JSON array gives one answer
    // per dialog in order, null cancels that dialog, a nested list gives several paths, which the
    // helper prints joined by '|', and dialogs beyond the array's end are cancelled.
    const Case cases[] = {
        {nullptr, "cancel\ncancel\n", cancel, cancel},
        {"/tmp/a b,c.zip", "/tmp/a b,c.zip\ncancel\n", QStringLiteral("/tmp/a b,c.zip"), cancel},
        {"cancel", "cancel\ncancel\n", cancel, cancel},
        {R"(["/t/x.zip", ["/t/1", "/t/2"]])", "/t/x.zip\n/t/1|/t/2\n", QStringLiteral("/t/x.zip"),
         QStringList{QStringLiteral("/t/1"), QStringLiteral("/t/2")}},
        {R"([null, "/t/only"])", "cancel\n/t/only\n", cancel,
         QStringList{QStringLiteral("/t/only")}},
        {R"([["/t/first", "/t/second"]])", "/t/first\ncancel\n", QStringLiteral("/t/first"),
         cancel},
        {"[not json", "cancel\ncancel\n", cancel, cancel},
    };
    for (const Case &c : cases) {
        // The log is cleared so that each case reads only its own two entries.
        QFile::remove(log);
        QStringList env{QStringLiteral("HB_FILEDIALOG_LOG=") + log};
        if (c.answers)
            env << QStringLiteral("HB_FILEDIALOG_ANSWERS=") + QString::fromUtf8(c.answers);
        // The helper opens a save dialog and then an open-files dialog with this caption and
        // folder, and prints both answers.
        const auto run =
            hb::test::runProgram(sandbox, kHelper,
                                 {QStringLiteral("dialogs"), QStringLiteral("Save Zip File As"),
                                  QStringLiteral("/srv/in")},
                                 env);
        ASSERT_TRUE(run.started);
        const std::string label = c.answers ? c.answers : "(unset)";
        EXPECT_EQ(run.out, c.printed) << label;
        const auto dialogs = hb::test::readMessageBoxLog(log);
        ASSERT_EQ(dialogs.size(), 2) << label;
        EXPECT_EQ(dialogs[0].value(QStringLiteral("kind")).toString(), QStringLiteral("save"));
        EXPECT_EQ(dialogs[1].value(QStringLiteral("kind")).toString(),
                  QStringLiteral("open-files"));
        EXPECT_EQ(dialogs[0].value(QStringLiteral("caption")).toString(),
                  QStringLiteral("Save Zip File As"));
        EXPECT_EQ(dialogs[0].value(QStringLiteral("folder")).toString(), QStringLiteral("/srv/in"));
        // The save dialog's filter gains "All files (*)"; the open-files dialog is logged without
        // a filter.
        EXPECT_EQ(dialogs[0].value(QStringLiteral("filter")).toString(),
                  QStringLiteral("ZIP files (*.ZIP *.zip);;All files (*)"));
        EXPECT_EQ(dialogs[1].value(QStringLiteral("filter")).toString(), QString());
        EXPECT_EQ(loggedAnswer(dialogs[0]), c.loggedSave) << label;
        EXPECT_EQ(loggedAnswer(dialogs[1]), c.loggedOpen) << label;
    }
}

TEST(FileDialog, AWorkerThreadsDialogOpensOnTheUserInterfaceThread)
{
    int argc = 1;
    char name[] = "filedialog_test";
    char *argv[] = {name, nullptr};
    // This test needs a real QApplication, since the dialog is a widget shown on its thread.
    QApplication app(argc, argv);
    // From here on, dialogs are shown as widgets instead of being answered by a handler.
    installWidgetMessageBoxes(); // installs the file dialogs too
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wanted = dir.filePath(QStringLiteral("made.zip"));

    FileDialogAnswer answer;
    // The worker asks for the dialog from outside the user interface thread and waits for its
    // answer, then queues quit so the event loop ends once it has one.
    std::thread worker([&] {
        FileDialogRequest request;
        request.kind = FileDialogKind::SaveFile;
        request.caption = QStringLiteral("Save Zip File As");
        request.folder = dir.path();
        request.filters = {QStringLiteral("ZIP files (*.ZIP *.zip)")};
        answer = showFileDialog(request);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QThread *dialogThread = nullptr;
    QString title;
    QTimer poll;
    // Every 20 ms the timer looks for the visible dialog by its object name, records its thread
    // and title, types the wanted path and accepts.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog || dialog->objectName() != QStringLiteral("hbFileDialog") ||
                !dialog->isVisible())
                continue;
            dialogThread = dialog->thread();
            title = dialog->windowTitle();
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            // selectFile() leaves the name field alone while it has the focus, which the shown
            // dialog gives it at some point: type into the field as a user would.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(wanted);
            // accept is invoked by name through the meta-object, as a user's confirm would.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    poll.start(20);
    // If the dialog never shows up, the loop still quits after 20 seconds.
    QTimer::singleShot(20000, &app, &QCoreApplication::quit); // never hang the suite
    app.exec();
    worker.join();
    // The dialog must live on the application's thread, not the worker's.
    EXPECT_EQ(dialogThread, app.thread());
    EXPECT_EQ(title, QStringLiteral("Save Zip File As"));
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.path(), wanted);
    // Clears the widget presenter so later tests do not show real dialogs.
    setFileDialogPresenter({});
}
