// SPDX-License-Identifier: GPL-3.0-or-later
// The operations router without a window: which commands are enabled in which state, that a
// command runs only when enabled, that a command without an operation is greyed, and that the
// commands changing zip files are greyed together by the zip-command lock.
#include "studio/core/neighborhood.h"
#include "studio/operations/router.h"
#include "tests/studio/operations/opstest.h"
#include "tests/support/coreapplication.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace hb::studio;
using hb::studio::test::FakeContext;

namespace {

// Fake operation that claims a fixed list of commands and, when started, appends the command's
// integer value to a shared log, so the test can see which commands reached an operation and in
// what order.
class Recording : public Operation
{
public:
    // The log is held by pointer and not owned; the caller's QStringList must outlive this
    // operation and the router it is added to.
    explicit Recording(std::vector<Command> commands, QStringList *log)
        : m_commands(std::move(commands)), m_log(log)
    {
    }
    std::vector<Command> commands() const override { return m_commands; }
    // The context is ignored; only the command number is logged, so a start refused by the router
    // leaves no entry.
    void start(Command c, StudioContext &) override { *m_log << QString::number(int(c)); }

private:
    std::vector<Command> m_commands;
    QStringList *m_log;
};

} // namespace

// Table-driven: each row sets only the popup node and the scan, reading-all and zip-lock flags,
// then checks the router's answer for one command; the row's text is streamed into the failure so
// a wrong row is named.
TEST(Router, EnabledStatesFollowTheState)
{
    FakeContext f;
    Node *fav = f.tree.addFavoriteFolder(QStringLiteral("F"));
    OperationRouter router;
    // what names the row; popup is the node the tree's popup menu was opened on, or null for menu
    // commands that do not depend on it; enabled is the expected answer.
    struct Case
    {
        const char *what;
        Command command;
        Node *popup;
        bool scan, readingAll, zipLock;
        bool enabled;
    } cases[] = {
        {"update favorites", Command::UpdateFavorites, nullptr, false, false, false, true},
        {"update favorites while a scan runs", Command::UpdateFavorites, nullptr, true, false,
         false, false},
        {"refresh on the favourites root", Command::TreeRefreshNeighborhood, f.tree.favoritesRoot(),
         false, false, false, true},
        {"refresh on a favourite folder", Command::TreeRefreshNeighborhood, fav, false, false,
         false, false},
        {"refresh while a scan runs", Command::TreeRefreshNeighborhood, f.tree.favoritesRoot(),
         true, false, false, false},
        {"open all linked on the desktop", Command::TreeOpenAllLinked, f.tree.desktop(), false,
         false, false, true},
        {"open all linked on my zip files", Command::TreeOpenAllLinked, f.tree.myZipFiles(), false,
         false, false, false},
        {"open all linked while reading all", Command::TreeOpenAllLinked, fav, false, true, false,
         false},
        {"file menu's open all linked while reading all", Command::OpenAllLinked, nullptr, false,
         true, false, false},
        {"select all on a favourite folder", Command::TreeSelectAll, fav, false, false, false,
         true},
        {"select all on the desktop", Command::TreeSelectAll, f.tree.desktop(), false, false, false,
         false},
        {"the list's select all", Command::ListSelectAll, nullptr, false, false, false, true},
        {"a command with no operation yet", Command::CloseFile, nullptr, false, false, false,
         false},
        {"the task list", Command::TaskList, nullptr, false, false, true, true},
    };
    for (const Case &c : cases) {
        // A fresh state per row keeps one row's flags from leaking into the next.
        StudioState s;
        s.popupNode = c.popup;
        s.scanRunning = c.scan;
        s.readingAllLinks = c.readingAll;
        // The lock is stored inverted: zipLock true means zip commands are disabled; the task-list
        // row sets it and still expects enabled, so that command is not under the lock.
        s.zipCommandsEnabled = !c.zipLock;
        EXPECT_EQ(router.enabled(c.command, s), c.enabled) << c.what;
    }
}

// Registration, gating by the zip lock, the router's built-in list commands and overriding them by
// a later registration, all in one router.
TEST(Router, CommandsRunOnlyWhenEnabledAndTheZipLockGreysTheZipCommands)
{
    FakeContext f;
    QStringList log;
    OperationRouter router;
    // Before any operation is added the router handles nothing for this command, matching the
    // greyed "no operation yet" row above.
    EXPECT_FALSE(router.handles(Command::EraseSelected));
    router.add(std::make_unique<Recording>(
        std::vector<Command>{Command::EraseSelected, Command::ZipComment}, &log));
    EXPECT_TRUE(router.handles(Command::EraseSelected));
    // With the lock on, EraseSelected is refused while ZipComment still runs; the log then holds
    // ZipComment before EraseSelected, proving the refused start never reached the operation.
    f.current.zipCommandsEnabled = false;
    EXPECT_FALSE(router.start(Command::EraseSelected, f)); // greyed by the lock
    EXPECT_TRUE(router.start(Command::ZipComment, f));     // not a command that changes zips
    f.current.zipCommandsEnabled = true;
    EXPECT_TRUE(router.start(Command::EraseSelected, f));
    EXPECT_EQ(log, (QStringList{QString::number(int(Command::ZipComment)),
                                QString::number(int(Command::EraseSelected))}));

    // The list's commands reach the context; a later registration of a command wins.
    EXPECT_TRUE(router.start(Command::SmallIcons, f));
    // These list commands have no registered operation yet start successfully; they go to the fake
    // context, which records "style 2", "key 4" and "step key".
    EXPECT_TRUE(router.start(Command::ByRatio, f));
    EXPECT_TRUE(router.start(Command::ChooseViewType, f));
    EXPECT_EQ(f.calls, (QStringList{QStringLiteral("style 2"), QStringLiteral("key 4"),
                                    QStringLiteral("step key")}));
    // Registering SmallIcons now replaces the built-in handling: the Recording logs it and the
    // context's call count stays at 3.
    router.add(std::make_unique<Recording>(std::vector<Command>{Command::SmallIcons}, &log));
    EXPECT_TRUE(router.start(Command::SmallIcons, f));
    EXPECT_EQ(log.last(), QString::number(int(Command::SmallIcons)));
    EXPECT_EQ(f.calls.size(), 3);
}
