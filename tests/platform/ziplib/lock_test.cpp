// SPDX-License-Identifier: GPL-3.0-or-later
// The zip lock inside one process: the core helper follows a file renamed over the path it
// waits for, and every operation of both libraries waits for a held zip as the contract says
// (the "Waiting: " reports, cancel from either callback or the pause gate, the no-wait bit).
#include "platform/core/filelock.h"
#include "tests/platform/ziplib/zipwrite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

using namespace hb::ziptest;
using hb::core::FileLock;
using hb::core::LockKind;
using hb::core::LockResult;
namespace fs = std::filesystem;

namespace {

// Returns the inode number now at path; if stat fails, the zero-initialized struct makes the
// result 0.
ino_t inodeOf(const std::string &path)
{
    struct stat st
    {
    };
    stat(path.c_str(), &st);
    return st.st_ino;
}

// A holder keeps an exclusive lock while a second lock object waits on another thread for a shared
// one. The holder then renames a new file over the path and releases the old one. The waiter must
// end up locked on the file the path names now, not on the replaced one it first opened.
TEST(FileLock, WaiterFollowsAFileRenamedOverThePath)
{
    const std::string dir = makeTempFolder();
    const std::string path = dir + "/f";
    writeFile(path, "old");
    FileLock holder;
    // The arguments are the path, the kind, whether to wait, and a callback used while waiting;
    // false means Locked or Busy at once.
    ASSERT_EQ(holder.acquire(path, LockKind::Exclusive, false, {}).status, LockResult::Locked);

    // Atomic because the waiting thread increments it while the main thread polls it.
    std::atomic<int> waits{0};
    FileLock waiter;
    LockResult got;
    std::thread t([&] {
        // The callback runs on each wait report, and returning true keeps waiting; returning false
        // ends the wait with Stopped, as the check further down shows.
        got = waiter.acquire(path, LockKind::Shared, true, [&] {
            ++waits;
            return true;
        });
    });
    // Spin until the waiter has reported at least once, so the rename happens while it waits and
    // not before it has opened the path.
    while (waits == 0)
        std::this_thread::yield();
    // The holder replaces the file as writers do, then lets the old one go.
    writeFile(dir + "/new", "new");
    // The rename swaps in another inode under the same name, while the holder's lock stays on the
    // old inode, which no longer has a name.
    fs::rename(dir + "/new", path);
    holder.release();
    t.join();
    EXPECT_EQ(got.status, LockResult::Locked);
    // Matching inodes show the waiter locked the file now at the path and not the stale one it
    // waited on.
    EXPECT_EQ(waiter.file().st_ino, inodeOf(path));

    // Shared locks go together; an exclusive one between threads of one process does not.
    FileLock second, third;
    // The waiter still holds its shared lock, so a second shared lock is granted beside it.
    EXPECT_EQ(second.acquire(path, LockKind::Shared, false, {}).status, LockResult::Locked);
    // Without waiting, an exclusive request against the held shared locks returns Busy at once.
    EXPECT_EQ(third.acquire(path, LockKind::Exclusive, false, {}).status, LockResult::Busy);
    // A waiting request whose callback answers false gives up with Stopped.
    EXPECT_EQ(third.acquire(path, LockKind::Exclusive, true, [] { return false; }).status,
              LockResult::Stopped);
    // A path that does not exist gives Missing, even when waiting is allowed.
    EXPECT_EQ(third.acquire(dir + "/missing", LockKind::Exclusive, true, {}).status,
              LockResult::Missing);
    removeTree(dir);
}

// One operation of either library with the callbacks the wait uses.
struct Operation
{
    // Shown in SCOPED_TRACE so a failure names the operation.
    const char *title;
    // Chooses the writing library (Zip) or the reading one (Unzip) in run.
    bool writes;
    // The operation code passed to run.
    int code;
    // Option bits copied into c.Options.
    unsigned options;
};

// SetUp builds held.zip from src/a.txt and src/b.txt with relative names, so the delete case can
// name "a.txt". Each test then holds a FileLock on the zip and runs the operations in kOperations
// against it.
class ZipLockWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = makeTempFolder();
        writeFile(m_dir + "/src/a.txt", "a");
        writeFile(m_dir + "/src/b.txt", "b");
        writeFile(m_dir + "/new/c.txt", "c");
        m_zip = m_dir + "/held.zip";
        Zip z;
        z.setZip(m_zip);
        z.setItems("\"" + m_dir + "/src/*.*\"");
        z.c.wZipSubOptions = HB_ZSO_RELATIVEPATH;
        // A failed build makes SetUp fail, so the test body never runs against a missing zip.
        ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
    }
    void TearDown() override { removeTree(m_dir); }

    // Runs op while onWait decides each wait report; records the reports.
    int run(const Operation &op,
            const std::function<int(bool minor, const std::string &text)> &onWait, void *gate,
            int (*onGate)(void *))
    {
        // Cleared on each call so the checks see only this run's reports.
        m_minor.clear();
        m_major.clear();
        // Kept in a member because the library callbacks below reach it through the fixture.
        m_onWait = onWait;
        if (op.writes) {
            Zip z;
            z.setZip(m_zip);
            // Delete removes a.txt; every other writer adds new/c.txt.
            z.setItems(op.code == HB_OP_DELETE ? "\"a.txt\"" : "\"" + m_dir + "/new/c.txt\"");
            z.setComment("comment");
            z.c.Options = op.options;
            z.c.pauseGate = gate;
            z.c.onGate = onGate;
            // Zip's minor callback receives the item text and percent; a nonzero answer from
            // onWait returns true, which asks the library to stop.
            z.cancelMinor = [&](const std::string &item, int percent) {
                m_minor.emplace_back(item, percent);
                return m_onWait(true, item) != 0;
            };
            z.cancelMajor = [&](int percent) {
                // Zip's major callback receives only a percent, so the text is taken from the last
                // major report the library recorded.
                m_major.emplace_back(z.major.back().first, percent);
                return m_onWait(false, z.major.back().first) != 0;
            };
            const int rc = z.run(op.code);
            // Copied before z goes out of scope so failures can print the messages.
            m_messages = z.allText();
            return rc;
        }
        Unzip u;
        u.setZip(m_zip);
        u.c.Options = op.options;
        u.c.pauseGate = gate;
        u.c.onGate = onGate;
        // Unzip's minor callback gets only a percent, unlike Zip's, so its text comes from the
        // last recorded minor report.
        u.cancelMinor = [&](int percent) {
            m_minor.emplace_back(u.minor.back().first, percent);
            return m_onWait(true, u.minor.back().first) != 0;
        };
        u.cancelMajor = [&](int percent) {
            m_major.emplace_back(u.major.back().first, percent);
            return m_onWait(false, u.major.back().first) != 0;
        };
        const int rc = u.run(op.code);
        m_messages = u.allText();
        return rc;
    }

    std::string m_dir, m_zip, m_messages;
    // Each pair holds a report's text and percent, minor and major kept apart.
    std::vector<std::pair<std::string, int>> m_minor, m_major;
    std::function<int(bool, const std::string &)> m_onWait;
};

// Three reading operations through Unzip and five writing ones through Zip; the options pick
// testing, growing in place, the comment and First-Aid.
const Operation kOperations[] = {
    {"count", false, HB_OP_COUNT, 0},
    {"comment size", false, HB_OP_COMMENT_SIZE, 0},
    {"test", false, HB_OP_EXTRACT, HB_OPT_TEST},
    {"delete", true, HB_OP_DELETE, 0},
    {"add", true, HB_OP_ADD, 0},
    {"add, growing", true, HB_OP_ADD, HB_OPT_GROW_EXISTING},
    {"comment", true, HB_OP_ADD_EXISTING, HB_OPT_ADD_COMMENT},
    {"First-Aid", true, HB_OP_ADD_EXISTING, HB_OPT_FIX},
};

// A writer's exclusive lock is held for the whole test, so every operation must wait. For each
// operation the wait is ended three ways (a minor callback, a major callback, the pause gate), and
// must give HB_ZE_ABORT with unchanged bytes. Each operation is then run with the no-wait bit,
// which must give HB_ZE_BUSY.
TEST_F(ZipLockWait, WaitIsReportedAndEndsOnCancelFromEitherCallbackOrTheGate)
{
    const std::string before = readFile(m_zip);
    FileLock writer;
    ASSERT_EQ(writer.acquire(m_zip, LockKind::Exclusive, false, {}).status, LockResult::Locked);
    // Static so the capture-free gate lambda can read it; only a capture-free lambda converts to
    // the int(*)(void *) that run takes.
    static int gateAnswer = 1;
    // The gate answers 1 to go on; once the wait callback sets 0, the operation must stop.
    auto gate = [](void *) { return gateAnswer; };
    enum class Stop { Minor, Major, Gate };
    for (const Operation &op : kOperations) {
        for (Stop stop : {Stop::Minor, Stop::Major, Stop::Gate}) {
            SCOPED_TRACE(std::string(op.title) + (stop == Stop::Minor   ? ", minor cancels"
                                                  : stop == Stop::Major ? ", major cancels"
                                                                        : ", gate stops"));
            int reports = 0;
            // Reset on each case because the gate case leaves it at 0.
            gateAnswer = 1;
            const int rc = run(
                op,
                [&](bool minor, const std::string &) {
                    if (minor)
                        ++reports;
                    // The first minor report is let through, so at least two are recorded before
                    // stopping; that shows the wait repeats its report.
                    if (reports < 2)
                        return 0;
                    if (stop == Stop::Gate)
                        gateAnswer = 0;
                    // Example for Major: the first minor report gives reports 1 and answer 0. The
                    // second gives 2, but minor with Major answers 0. The next major report
                    // answers 1 and cancels. In Gate mode both kinds answer 0 after the gate is
                    // closed.
                    return int(minor ? stop == Stop::Minor : stop == Stop::Major);
                },
                nullptr, gate);
            EXPECT_EQ(rc, HB_ZE_ABORT) << m_messages;
            ASSERT_GE(m_minor.size(), 2u);
            for (const auto &[text, percent] : m_minor) {
                EXPECT_EQ(text, "Waiting: " + m_zip);
                EXPECT_EQ(percent, 0);
            }
            // Major reports carry the zip path without the "Waiting: " prefix.
            for (const auto &[text, percent] : m_major)
                EXPECT_EQ(text, m_zip);
            // The byte comparison shows no operation wrote anything before it gave up.
            EXPECT_EQ(readFile(m_zip), before);
        }
        SCOPED_TRACE(std::string(op.title) + ", no wait");
        Operation noWait = op;
        noWait.options |= HB_OPT_NO_WAIT;
        // The wait callback would cancel at once, but with the no-wait bit no wait report may be
        // made at all.
        EXPECT_EQ(run(
                      noWait, [](bool, const std::string &) { return 1; }, nullptr, nullptr),
                  HB_ZE_BUSY);
        EXPECT_TRUE(m_minor.empty());
        EXPECT_EQ(readFile(m_zip), before);
    }
}

// Another lock of the opposite kind (shared against writers, exclusive against readers) is
// released from inside the second "Waiting: " report. The operation must then finish normally and
// leave an archive unzip -t accepts.
TEST_F(ZipLockWait, OperationGoesOnOnceTheHolderLetsGo)
{
    // A writer waits for a reader, a reader for a writer.
    for (const Operation &op : kOperations) {
        SCOPED_TRACE(op.title);
        FileLock other;
        ASSERT_EQ(
            other.acquire(m_zip, op.writes ? LockKind::Shared : LockKind::Exclusive, false, {})
                .status,
            LockResult::Locked);
        int reports = 0;
        const int rc = run(
            op,
            [&](bool minor, const std::string &text) {
                // The rfind(…, 0) == 0 test is a starts-with check, so other minor reports are not
                // counted; the release happens on the operation's own thread, inside its callback.
                if (minor && text.rfind("Waiting: ", 0) == 0 && ++reports == 2)
                    other.release();
                return 0;
            },
            nullptr, nullptr);
        // Exactly two reports: once the lock is free, the operation stops waiting.
        EXPECT_EQ(reports, 2);
        EXPECT_EQ(rc, HB_ZE_OK) << m_messages;
        EXPECT_EQ(sh("unzip -tq " + quote(m_zip) + " >/dev/null"), 0);
    }
}

} // namespace
