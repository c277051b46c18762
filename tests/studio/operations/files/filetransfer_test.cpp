// SPDX-License-Identifier: GPL-3.0-or-later
// Copy, clone and move of one file as a table: onto itself (by its path and by another name of
// the same file), onto an existing file (replaced, sent to the trash, or kept beside a numbered
// copy), across file systems, onto a full file system, into a read-only folder and past a
// file-size limit. After each case the bytes of source and target are checked by their hashes,
// and nothing else is left in the folders. Also: a cancel half way, a source another program
// holds, and the first file ever sent to the trash.
#include "studio/operations/files/filetransfer.h"
#include "tests/studio/operations/opstest.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace hb::studio;
using hb::studio::test::fileHash;

namespace {

// Builds size pseudo-random bytes from seed with xorshift steps, so one (size, seed) pair gives
// the same bytes on every run. Different seeds give contents the hash checks can tell apart, such
// as 'a' for the source data and 'o' for the old target.
QByteArray bytesOf(int size, char seed)
{
    QByteArray b(size, '\0');
    quint32 x = quint32(seed) * 2654435761u + 7;
    for (char &c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each output byte is the low byte of the state after three shift-xor steps.
        c = char(x);
    }
    return b;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the open, the full write and Qt's flush all succeed, so a short write (on a
    // full tmpfs, for example) makes the ASSERT around the setup fail instead of leaving a
    // truncated file.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray readAllOf(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty array, so a comparison with m_old fails
    // rather than aborting.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList namesIn(const QString &folder)
{
    // Hidden and System entries are listed so leftovers whose names begin with '.' reach the check
    // at the end of Table. Sorting by name lets CancelHalfWayLeavesNothing compare against a fixed
    // list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList trashedFiles()
{
    // Follows the XDG rule: XDG_DATA_HOME when set, else ~/.local/share. Table counts Trash/files
    // before and after each case.
    const QString data =
        qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    return QDir(data + QStringLiteral("/Trash/files"))
        .entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

enum class Op { Copy, Clone, Move };
// Each value selects how Table's switch prepares the target path before the transfer.
enum class Target {
    New,
    Itself,
    OtherNameOfItself, // a hard link of the source
    Existing,
    OtherFileSystem,
    FullFileSystem,
    ReadOnlyFileSystem, // a folder no one may write to, root included
    FileSizeLimit,
};

// One row of Table: the trace label, the operation, the target setup, the policy for an existing
// target and the status expected from transferFile.
struct Case
{
    const char *what;
    Op op;
    Target target;
    ExistingTarget existing;
    TransferResult::Status status;
};

class FileTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The trailing slash lets names be appended directly.
        m_root = m_dir.path() + u'/';
        // 3 MiB is more than the 1 MiB tmpfs and the 1 MiB file-size limit used in Table, so those
        // cases must fail part way through writing.
        m_data = bytesOf(3 << 20, 'a'); // more than one piece of progress apart
        // 5000 bytes fit easily in the 1 MiB tmpfs, so the old target can be written there before
        // the transfer.
        m_old = bytesOf(5000, 'o');
    }
    void TearDown() override
    {
        // Lazy unmounts run here, before m_dir is destroyed with the fixture, so its removal does
        // not meet a mounted tmpfs. Failures are ignored.
        if (!m_mount.isEmpty())
            ::umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
        for (const QString &at : m_readOnly)
            ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
        // The /dev/shm folder lies outside m_dir and is not auto-removed, so it must be deleted
        // here.
        if (!m_shm.isEmpty())
            QDir(m_shm).removeRecursively();
    }

    // A small tmpfs for the full-disk cases (root only); empty when none can be mounted.
    QString smallFileSystem()
    {
        // Mounted once and shared by every full-file-system case; each case makes its own caseN
        // subfolder inside it.
        if (m_mount.isEmpty()) {
            const QString at = m_root + QStringLiteral("small");
            QDir().mkpath(at);
            // Mounting needs root. On failure the empty result makes Table skip the case.
            if (::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, "size=1m") != 0)
                return {};
            m_mount = at;
        }
        return m_mount + u'/';
    }

    // A tmpfs holding b.zip (the old bytes), then made read-only (root only); empty when none
    // can be mounted. Each case gets its own.
    QString readOnlyFileSystem(int n)
    {
        // n gives each case its own mount point, so no read-only mount is reused.
        const QString at = m_root + QStringLiteral("readonly%1").arg(n);
        QDir().mkpath(at);
        const QByteArray path = QFile::encodeName(at);
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=1m") != 0)
            return {};
        // Recorded before the write and the remount, so TearDown unmounts it even when a later
        // step fails.
        m_readOnly << at;
        // b.zip must be written before the read-only remount, because afterwards nothing can write
        // there.
        if (!writeBytes(at + QStringLiteral("/b.zip"), m_old) ||
            ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return {};
        return at + u'/';
    }

    // A folder on another file system than the test's: /dev/shm when it is one.
    QString otherFileSystem()
    {
        struct stat here
        {
        }, shm{};
        // The same st_dev means /dev/shm is on the test's file system, so no cross-file-system
        // case is possible and the result is empty.
        if (::stat(QFile::encodeName(m_root).constData(), &here) != 0 ||
            ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
            return {};
        if (m_shm.isEmpty()) {
            QTemporaryDir dir(QStringLiteral("/dev/shm/hbtransfer-XXXXXX"));
            if (!dir.isValid())
                return {};
            // Keeps the folder after this local QTemporaryDir goes out of scope; TearDown removes
            // it through m_shm.
            dir.setAutoRemove(false);
            m_shm = dir.path();
        }
        return m_shm + u'/';
    }

    QTemporaryDir m_dir;
    // m_mount and m_shm stay empty until first created; TearDown uses that emptiness to decide
    // what to undo.
    QString m_root, m_mount, m_shm;
    QStringList m_readOnly;
    QByteArray m_data, m_old;
};

TEST_F(FileTransfer, Table)
{
    using S = TransferResult::Status;
    using E = ExistingTarget;
    const Case cases[] = {
        {"copy to a new name", Op::Copy, Target::New, E::Trash, S::Done},
        {"copy onto itself", Op::Copy, Target::Itself, E::Trash, S::SameFile},
        {"copy onto another name of itself", Op::Copy, Target::OtherNameOfItself, E::Trash,
         S::SameFile},
        {"copy onto an existing file, replaced", Op::Copy, Target::Existing, E::Replace, S::Done},
        {"copy onto an existing file, to the trash", Op::Copy, Target::Existing, E::Trash, S::Done},
        {"copy across file systems", Op::Copy, Target::OtherFileSystem, E::Trash, S::Done},
        {"copy onto a full file system", Op::Copy, Target::FullFileSystem, E::Trash, S::Failed},
        {"copy into a read-only folder", Op::Copy, Target::ReadOnlyFileSystem, E::Trash, S::Failed},
        {"copy past the file-size limit", Op::Copy, Target::FileSizeLimit, E::Trash, S::Failed},
        {"clone to a new name", Op::Clone, Target::New, E::NewName, S::Done},
        {"clone beside an existing clone", Op::Clone, Target::Existing, E::NewName, S::Done},
        {"clone onto another name of itself", Op::Clone, Target::OtherNameOfItself, E::NewName,
         S::Done},
        {"clone across file systems", Op::Clone, Target::OtherFileSystem, E::NewName, S::Done},
        {"clone onto a full file system", Op::Clone, Target::FullFileSystem, E::NewName, S::Failed},
        {"move to a new name", Op::Move, Target::New, E::Trash, S::Done},
        {"move onto itself", Op::Move, Target::Itself, E::Trash, S::SameFile},
        {"move onto another name of itself", Op::Move, Target::OtherNameOfItself, E::Trash,
         S::SameFile},
        {"move onto an existing file, to the trash", Op::Move, Target::Existing, E::Trash, S::Done},
        {"move onto an existing file, replaced", Op::Move, Target::Existing, E::Replace, S::Done},
        {"move across file systems", Op::Move, Target::OtherFileSystem, E::Trash, S::Done},
        {"move onto a full file system", Op::Move, Target::FullFileSystem, E::Trash, S::Failed},
        {"move into a read-only folder", Op::Move, Target::ReadOnlyFileSystem, E::Replace,
         S::Failed},
        // On one file system a move is a rename: nothing is written.
        {"move under a file-size limit", Op::Move, Target::FileSizeLimit, E::Trash, S::Done},
    };
    // Both hashes are hex SHA-256, the form the fileHash results are compared against below.
    const QByteArray dataHash =
        QCryptographicHash::hash(m_data, QCryptographicHash::Sha256).toHex();
    const QByteArray oldHash = QCryptographicHash::hash(m_old, QCryptographicHash::Sha256).toHex();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // n is incremented before any skip, so case folders keep their row numbers; the
        // other-file-system and full-file-system folders reuse the same n.
        const QString here = m_root + QStringLiteral("case%1/").arg(++n);
        QDir().mkpath(here);
        const QString source = here + QStringLiteral("a.zip");
        ASSERT_TRUE(writeBytes(source, m_data));
        QString folder = here;
        QString target = here + QStringLiteral("b.zip");
        // Set when b.zip holds the old bytes before the transfer; it decides which checks on the
        // old target apply.
        bool existed = false;
        switch (c.target) {
        case Target::New:
            break;
        case Target::Itself:
            target = source;
            break;
        case Target::OtherNameOfItself:
            // A hard link: b.zip and a.zip name the same inode, so the transfer must see one file
            // behind two paths.
            ASSERT_EQ(::link(QFile::encodeName(source).constData(),
                             QFile::encodeName(target).constData()),
                      0);
            break;
        case Target::Existing:
            ASSERT_TRUE(writeBytes(target, m_old));
            existed = true;
            break;
        case Target::OtherFileSystem:
            folder = otherFileSystem();
            if (folder.isEmpty()) {
                // continue skips only this row; the test does not fail.
                std::printf("skipped: /dev/shm is not another file system here\n");
                continue;
            }
            folder += QStringLiteral("case%1/").arg(n);
            QDir().mkpath(folder);
            target = folder + QStringLiteral("b.zip");
            break;
        case Target::FullFileSystem:
            folder = smallFileSystem();
            if (folder.isEmpty()) {
                std::printf("skipped: no tmpfs can be mounted here (not root)\n");
                continue;
            }
            folder += QStringLiteral("case%1/").arg(n);
            QDir().mkpath(folder);
            target = folder + QStringLiteral("b.zip");
            ASSERT_TRUE(writeBytes(target, m_old));
            existed = true;
            break;
        case Target::ReadOnlyFileSystem:
            folder = readOnlyFileSystem(n);
            if (folder.isEmpty()) {
                std::printf("skipped: no tmpfs can be mounted here (not root)\n");
                continue;
            }
            target = folder + QStringLiteral("b.zip");
            // This b.zip holds m_old, written by readOnlyFileSystem before the remount.
            existed = true;
            break;
        case Target::FileSizeLimit:
            ASSERT_TRUE(writeBytes(target, m_old));
            existed = true;
            break;
        }
        const QStringList trashBefore = trashedFiles();

        // Copy and Clone build the same request, with no move flag; they differ only in the
        // ExistingTarget policy their rows give.
        TransferRequest request{source, target, c.op == Op::Move, c.existing};
        TransferResult r;
        if (c.target == Target::FileSizeLimit) {
            // A write past the limit fails with EFBIG instead of ending the process.
            struct rlimit saved
            {
            }, small{};
            getrlimit(RLIMIT_FSIZE, &saved);
            small = saved;
            // The soft limit becomes 1 MiB, below the 3 MiB data, while the hard limit is kept so
            // it can be restored. A copy must fail; a move within one file system is only a
            // rename.
            small.rlim_cur = 1 << 20;
            auto *previous = ::signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &small);
            r = transferFile(request);
            // The limit and the signal disposition are restored right after the call, so later
            // rows and the rest of the process write normally.
            setrlimit(RLIMIT_FSIZE, &saved);
            ::signal(SIGXFSZ, previous);
        } else {
            r = transferFile(request);
        }
        // The error text is printed with a status mismatch to show why the transfer ended.
        EXPECT_EQ(r.status, c.status) << r.error.toStdString();

        // The source may vanish only after a successful move. Failed moves, copies and clones must
        // leave it with its original bytes.
        const bool moved = c.op == Op::Move && r.ok();
        EXPECT_EQ(QFileInfo::exists(source), !moved);
        if (!moved) {
            EXPECT_EQ(fileHash(source), dataHash) << "the source changed";
        }
        if (r.ok()) {
            QString expected = target;
            // With NewName and a taken name, the written file gets the number 2. For example,
            // case11/b.zip becomes case11/b (2).zip. New and OtherFileSystem targets are free
            // names, so the plain target is expected there.
            if (c.existing == E::NewName && c.target != Target::New &&
                c.target != Target::OtherFileSystem)
                expected = numberedName(target, 2);
            EXPECT_EQ(r.written, expected);
            EXPECT_EQ(fileHash(r.written), dataHash);
            // Under NewName an existing b.zip must survive beside the new file. The hard-link row
            // has existed false, since its b.zip holds the source bytes.
            if (c.existing == E::NewName && existed) {
                EXPECT_EQ(fileHash(target), oldHash) << "an existing file was replaced";
            }
        } else if (existed) {
            // On failure a target that existed must still hold the old bytes. This covers the
            // full, read-only and size-limit rows.
            EXPECT_EQ(fileHash(target), oldHash) << "the old target was not kept";
        }
        // The old target in the trash exactly when it was replaced with undo.
        const bool trashed = r.ok() && existed && c.existing == E::Trash;
        // r.trashed is non-empty exactly when the old target went to the trash, and the trash then
        // gains exactly one file.
        EXPECT_EQ(!r.trashed.isEmpty(), trashed);
        EXPECT_EQ(trashedFiles().size(), trashBefore.size() + (trashed ? 1 : 0));
        if (trashed) {
            EXPECT_EQ(fileHash(r.trashed), oldHash);
        }

        // Nothing of ours beside the files.
        for (const QString &name : namesIn(folder) + namesIn(here))
            EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
    }
}

TEST_F(FileTransfer, KeepsModeAndModificationTime)
{
    const QString source = m_root + QStringLiteral("m.zip");
    ASSERT_TRUE(writeBytes(source, m_old));
    // 0640 is a distinctive mode that a default umask would not produce, so keeping it shows the
    // mode was copied.
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    // times[0] is the access time and times[1] the modification time; only the latter's seconds
    // are checked.
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0), 0);
    const TransferResult r = transferFile({source, m_root + QStringLiteral("n.zip")});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(r.written).constData(), &st), 0);
    // The mask keeps the permission bits plus setuid, setgid and sticky, and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
}

TEST_F(FileTransfer, CancelHalfWayLeavesNothing)
{
    const QString source = m_root + QStringLiteral("big.zip");
    // 20 MiB gives several progress reports before the copy could finish.
    ASSERT_TRUE(writeBytes(source, bytesOf(20 << 20, 'c')));
    const QString target = m_root + QStringLiteral("copy.zip");
    ASSERT_TRUE(writeBytes(target, m_old));
    int reports = 0;
    const TransferResult r = transferFile({source, target, false, ExistingTarget::Trash},
                                          [&](const TransferProgress &) { return ++reports < 2; });
    EXPECT_EQ(r.status, TransferResult::Cancelled);
    EXPECT_EQ(readAllOf(target), m_old);
    // Only the two original files may remain. copy.zip keeps its old bytes and is not trashed, and
    // no temporary file is left.
    EXPECT_EQ(namesIn(m_root),
              (QStringList{QStringLiteral("big.zip"), QStringLiteral("copy.zip")}));
}

TEST_F(FileTransfer, ASourceAnotherHoldsIsWaitedForAndTheWaitCancels)
{
    const QString source = m_root + QStringLiteral("held.zip");
    ASSERT_TRUE(writeBytes(source, m_old));
    // A writer of the zip library holds an exclusive lock on the zip while it works.
    const int holder = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // The lock is taken through a separate descriptor, so transferFile finds the source held as
    // another program would hold it.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    int waits = 0;
    TransferResult r =
        transferFile({source, m_root + QStringLiteral("c.zip")}, [&](const TransferProgress &p) {
            // p.waiting adds 1 per report made while waiting. The callback returns false on the
            // third, giving Cancelled with waits equal to 3 and no c.zip.
            waits += p.waiting;
            return waits < 3;
        });
    EXPECT_EQ(r.status, TransferResult::Cancelled);
    EXPECT_EQ(waits, 3);
    EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("c.zip")));
    // Released while waited for: the copy is made then.
    std::thread release([holder] {
        ::usleep(300000);
        ::close(holder);
    });
    // Without a callback this call must wait until the thread closes the descriptor after 300 ms,
    // releasing the lock, and then copy.
    r = transferFile({source, m_root + QStringLiteral("c.zip")});
    // Joined only after the transfer returns, because the release is what lets the transfer
    // finish.
    release.join();
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(fileHash(r.written), fileHash(source));
}

// The first file ever sent to the trash makes the home trash; nothing lands in the working
// folder (as Qt 6.4 alone would put it there), and the trash keeps its info file.
TEST_F(FileTransfer, TheFirstReplacedFileMakesTheTrash)
{
    // data does not exist yet, so the transfer must create the trash itself.
    const QString data = m_root + QStringLiteral("data");
    const QString work = m_root + QStringLiteral("work");
    QDir().mkpath(work);
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QString savedWork = QDir::currentPath();
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    // An empty current folder catches anything written to a relative path; it is checked at the
    // isEmpty test below.
    QDir::setCurrent(work);
    const QString source = m_root + QStringLiteral("a.zip");
    const QString target = m_root + QStringLiteral("b.zip");
    ASSERT_TRUE(writeBytes(source, m_data));
    ASSERT_TRUE(writeBytes(target, m_old));
    const TransferResult r = transferFile({source, target, false, ExistingTarget::Trash});
    // The current folder and XDG_DATA_HOME are restored right after the call and before the
    // checks.
    QDir::setCurrent(savedWork);
    qputenv("XDG_DATA_HOME", savedData);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The trashed file keeps its name b.zip under Trash/files.
    EXPECT_EQ(r.trashed, data + QStringLiteral("/Trash/files/b.zip"));
    EXPECT_EQ(fileHash(r.trashed),
              QCryptographicHash::hash(m_old, QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/Trash/info/b.zip.trashinfo")));
    EXPECT_TRUE(QDir(work).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(data + QStringLiteral("/Trash")).constData(), &st), 0);
    // No group or other permission bits may be set on the new Trash folder.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the trash is the user's alone";
}

TEST(NumberedName, BeforeTheExtension)
{
    // numberedName inserts " (n)" before the last extension of the file name only.
    // "a.zip.safecopy.zip" becomes "a.zip.safecopy (3).zip", a dot in the folder "/d.x" is
    // ignored, and a name that begins with its only dot counts as having no extension.
    EXPECT_EQ(numberedName(QStringLiteral("/d/Clone of a.zip"), 2),
              QStringLiteral("/d/Clone of a (2).zip"));
    EXPECT_EQ(numberedName(QStringLiteral("/d/a.zip.safecopy.zip"), 3),
              QStringLiteral("/d/a.zip.safecopy (3).zip"));
    EXPECT_EQ(numberedName(QStringLiteral("/d.x/noext"), 2), QStringLiteral("/d.x/noext (2)"));
    EXPECT_EQ(numberedName(QStringLiteral("/d/.hidden"), 2), QStringLiteral("/d/.hidden (2)"));
}

} // namespace
