// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/messagebox.h"

#include "platform/gui/widgetmessagebox.h"
#include "tests/support/testinstall.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace hb::platform;

namespace {
// The same helper program as in the instance tests, run here to show message boxes from its own
// process.
const QString kHelper = QStringLiteral(HB_TESTHELPER);
}

// The handler records every request and answers Rename. setMessageBoxHandler returns the handler
// it replaced, and that one is put back before the assertions, so a failing ASSERT cannot leave
// the recording handler installed.
TEST(MessageBox, AnInstalledHandlerAnswersEveryBox)
{
    std::vector<MessageBoxRequest> seen;
    auto previous = setMessageBoxHandler([&](const MessageBoxRequest &r) {
        seen.push_back(r);
        return MessageBoxAnswer{MsgButton::Rename, QStringLiteral("typed")};
    });
    EXPECT_EQ(messageBox(QStringLiteral("Overwrite?"), QStringLiteral("Orvanta Unzip"),
                         MsgIcon::Question,
                         {MsgButton::Yes, MsgButton::YesToAll, MsgButton::No, MsgButton::NoToAll,
                          MsgButton::Rename}),
              MsgButton::Rename);
    // showStandardErrorBox makes one Error box that offers only Ok. It joins the message and the
    // reason with ". " and adds a closing period, so "Cannot open \"x\"" and "No such file or
    // directory" become "Cannot open \"x\". No such file or directory."
    showStandardErrorBox(QStringLiteral("Orvanta Zip Setup"), QStringLiteral("Cannot open \"x\""),
                         QStringLiteral("No such file or directory"));
    setMessageBoxHandler(previous);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].buttons.size(), 5u);
    EXPECT_EQ(seen[1].caption, QStringLiteral("Orvanta Zip Setup"));
    EXPECT_EQ(seen[1].icon, MsgIcon::Error);
    EXPECT_EQ(seen[1].text, QStringLiteral("Cannot open \"x\". No such file or directory."));
    EXPECT_EQ(seen[1].buttons, std::vector<MsgButton>{MsgButton::Ok});
}

TEST(MessageBox, ButtonNamesParseInEveryForm)
{
    MsgButton b;
    // Case, inner blanks and surrounding blanks are all ignored, so each of the four spellings
    // parses to YesToAll.
    for (const char *name : {"Yes to All", "YesToAll", "yestoall", " YES TO ALL "}) {
        ASSERT_TRUE(parseButtonName(QString::fromUtf8(name), &b)) << name;
        EXPECT_EQ(b, MsgButton::YesToAll);
    }
    EXPECT_TRUE(parseButtonName(QStringLiteral("ok"), &b));
    EXPECT_EQ(b, MsgButton::Ok);
    // An unknown name returns false.
    EXPECT_FALSE(parseButtonName(QStringLiteral("Maybe"), &b));
    EXPECT_EQ(defaultCaption(), QStringLiteral("Error"));
}

// The helper's box command shows a question box with Yes, No and Cancel, then a box with a text
// field. It logs each box as one JSON line to HB_MESSAGEBOX_LOG and prints each answer on its own
// line. The second line has the form button:typed text. HB_MESSAGEBOX_ANSWERS is a comma-separated
// list that is used one entry per box, in order.
TEST(MessageBox, ProgramsLogBoxesAndTakeTheirAnswersFromTheEnvironment)
{
    hb::test::Sandbox sandbox(false);
    const QString log = sandbox.root() + QStringLiteral("boxes.jsonl");
    struct Case
    {
        QString answers;
        QByteArray expected;
    };
    // An empty list takes each box's first button, so the output is Yes, then OK with no text.
    // With "Cancel", the first box uses it and the second falls back to OK. "nonsense" does not
    // parse, so the first box gets its default Yes, but the entry still uses up its place, which
    // sends "Cancel:pw" to the second box.
    const Case cases[] = {
        {QStringLiteral("No,OK:secret"), "No\nOK:secret\n"},
        {QString(), "Yes\nOK:\n"},                     // default buttons: the first
        {QStringLiteral("Cancel"), "Cancel\nOK:\n"},   // the list runs out: the default again
        {QStringLiteral("nonsense,Cancel:pw"), "Yes\nCancel:pw\n"},
    };
    for (const Case &c : cases) {
        // The log is removed before each run so that readMessageBoxLog sees exactly this run's two
        // boxes.
        QFile::remove(log);
        const auto run = hb::test::runProgram(
            sandbox, kHelper, {QStringLiteral("box"), QStringLiteral("Orvanta Zip"), QStringLiteral("Go on?")},
            {QStringLiteral("HB_MESSAGEBOX_LOG=") + log, QStringLiteral("HB_MESSAGEBOX_ANSWERS=") + c.answers});
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.out, c.expected) << c.answers.toStdString();
        const auto boxes = hb::test::readMessageBoxLog(log);
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes[0].value(QStringLiteral("caption")).toString(), QStringLiteral("Orvanta Zip"));
        EXPECT_EQ(boxes[0].value(QStringLiteral("text")).toString(), QStringLiteral("Go on?"));
        EXPECT_EQ(boxes[0].value(QStringLiteral("icon")).toString(), QStringLiteral("question"));
        EXPECT_EQ(boxes[0].value(QStringLiteral("buttons")).toStringList(),
                  (QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}));
        // Only the box with a text field records an "input" key.
        EXPECT_FALSE(boxes[0].contains(QStringLiteral("input")));
        EXPECT_TRUE(boxes[1].contains(QStringLiteral("input")));
    }
}

// showMessageBox called from a worker thread must open its dialog on the QApplication's thread and
// block until the dialog is answered. A 20 ms timer acts as the user. It finds the visible
// top-level widget named hbMessageBox, checks that its field echoes as a password, types into it
// and clicks the button named OK.
TEST(MessageBox, AWorkerThreadsBoxOpensOnTheUserInterfaceThreadAndWaits)
{
    int argc = 1;
    char name[] = "messagebox_test";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // Widgets need the QApplication made just above. installWidgetMessageBoxes routes boxes to
    // widget dialogs from then on.
    installWidgetMessageBoxes();

    MessageBoxAnswer answer;
    QThread *dialogThread = nullptr;
    QString dialogTitle, typed;
    std::thread worker([&] {
        MessageBoxRequest request;
        request.caption = QStringLiteral("Orvanta Unzip");
        request.text = QStringLiteral("Enter password");
        request.hasTextField = true;
        request.textIsPassword = true;
        request.buttons = {MsgButton::Ok, MsgButton::Cancel};
        answer = showMessageBox(request);
        // The quit is queued, because the worker is not the application's thread. It runs there
        // after the box has returned.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QStringLiteral("hbMessageBox") || !w->isVisible())
                continue;
            dialogThread = w->thread();
            dialogTitle = w->windowTitle();
            auto *field = w->findChild<QLineEdit *>(QStringLiteral("field"));
            if (field) {
                EXPECT_EQ(field->echoMode(), QLineEdit::Password);
                field->setText(QStringLiteral("s3cret"));
            }
            if (auto *ok = w->findChild<QPushButton *>(QStringLiteral("OK")))
                ok->click();
        }
    });
    poll.start(20);
    QTimer::singleShot(20000, &app, &QCoreApplication::quit); // never hang the suite
    app.exec();
    // The worker must be joined before the locals it captured by reference go out of scope.
    worker.join();
    EXPECT_EQ(dialogThread, app.thread());
    EXPECT_EQ(dialogTitle, QStringLiteral("Orvanta Unzip"));
    EXPECT_EQ(answer.button, MsgButton::Ok);
    EXPECT_EQ(answer.text, QStringLiteral("s3cret"));
    // Clears the presenter installed above, so no later test reaches a presenter tied to this
    // QApplication, which is destroyed at the end of the test.
    setMessageBoxPresenter({});
}
