// SPDX-License-Identifier: GPL-3.0-or-later
// A spanning request (MV_USEMULTI) on each kind of target. Wherever the zip's folder is not on a
// removable medium, one ordinary zip is written and the media options are ignored: nothing else
// in the folder changes. On a removable medium with room for the whole zip it is one ordinary
// zip too, written after the erase question (volumeset_test.cpp has the sets themselves).
// The library reads the mounts named by HB_MOUNTS_MOUNTINFO and HB_MOUNTS_SYSFS, which these
// tests point at fixtures that put the target folder on the kind of mount each case needs.
#include "platform/mounts/holding.h"
#include "platform/mounts/mounttable.h"
#include "tests/platform/mounts/fakesysfs.h"
#include "tests/platform/ziplib/zipwrite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kEveryMediaOption =
    HB_MV_USEMULTI | HB_MV_FORMAT | HB_MV_WIPE | HB_MV_SUBDIR | HB_MV_SYSHIDE | HB_MV_CDFIRST;

// Points the zip library's mounts at a fixture machine while it lives: a SATA disk, a USB disk
// with a LUKS volume, and the target folder mounted from the device the case names (a mountinfo
// line from "MP" on, MP standing for the escaped mount point).
class MountsFixture
{
public:
    MountsFixture(const std::string &work, const std::string &mountPoint,
                  const std::string &mountLine)
    {
        fs::remove_all(work + "/sys");
        hb::mountstest::FakeSysfs sysfs(work + "/sys");
        sysfs.addDisk("sda", "8:0", "pci0000:00=pci/0000:00:17.0=pci/ata1=ata/host0=scsi");
        sysfs.addPartition("sda", "sda1", "8:1");
        sysfs.addPartition("sda", "sda2", "8:2");
        sysfs.addDisk("sdb", "8:16", "pci0000:00=pci/0000:00:14.0=pci/usb2=usb/2-1=usb");
        sysfs.addPartition("sdb", "sdb1", "8:17");
        sysfs.addPartition("sdb", "sdb2", "8:18");
        sysfs.addMapper("dm-0", "253:0", "luks-usb", {"sdb2"});
        std::string line = mountLine;
        line.replace(line.find("MP"), 2, hb::mountstest::escapeField(mountPoint));
        const std::string info = hb::mountstest::writeMountInfo(
            work + "/mountinfo", {"1 0 8:2 / / rw - ext4 /dev/sda2 rw", "2 1 " + line});
        setenv("HB_MOUNTS_MOUNTINFO", info.c_str(), 1);
        setenv("HB_MOUNTS_SYSFS", sysfs.root().c_str(), 1);
    }
    ~MountsFixture()
    {
        unsetenv("HB_MOUNTS_MOUNTINFO");
        unsetenv("HB_MOUNTS_SYSFS");
    }
};

const char kFixed[] = "8:1 / MP rw - ext4 /dev/sda1 rw";
const char kTmpfs[] = "0:40 / MP rw - tmpfs tmpfs rw";
const char kNfs[] = "0:41 / MP rw - nfs4 server:/export rw";
const char kUsb[] = "8:17 / MP rw - vfat /dev/sdb1 rw";
const char kLuksOnUsb[] = "253:0 / MP rw - ext4 /dev/mapper/luks-usb rw";

// A case's folders: sources, and a target folder holding what media options would erase (a
// file, a read-only file, a dot file, a subfolder, a link to a folder outside), with a copy
// of it to compare against.
struct Work
{
    std::string dir = makeTempFolder();
    std::string target = fs::canonical(dir).string() + "/medium with blank";
    std::string before = dir + "/before";

    Work()
    {
        writeFile(dir + "/src/one.txt", "one\n");
        writeFile(dir + "/src/two.txt", std::string(10000, 't'));
        writeFile(dir + "/outside/keep.txt", "outside\n");
        writeFile(target + "/other.txt", "other\n");
        writeFile(target + "/readonly.txt", "read only\n");
        chmod((target + "/readonly.txt").c_str(), 0444);
        writeFile(target + "/.hidden", "dot\n");
        writeFile(target + "/sub/inner.txt", "inner\n");
        fs::create_directory_symlink(dir + "/outside", target + "/outside-link");
        fs::copy(target, before, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    ~Work() { removeTree(dir); }

    Zip zip(const std::string &name, unsigned mv) const
    {
        Zip z;
        z.setZip(target + "/" + name);
        z.setItems("\"" + dir + "/src/*.*\"");
        z.c.wZipSubOptions = HB_ZSO_RELATIVEPATH;
        z.c.wMultiVolControl = mv;
        return z;
    }
};

// With every media option: one ordinary zip, grown by a second call, and nothing else in the
// target folder or outside it changed.
void expectOrdinaryZip(const Work &w, const std::string &title)
{
    Zip z = w.zip("a.zip", kEveryMediaOption);
    ASSERT_EQ(z.run(HB_OP_ADD), HB_ZE_OK) << title << "\n" << z.allText();
    EXPECT_EQ(entriesTestingOk(w.target + "/a.zip"), 2) << title;
    EXPECT_EQ(zipNames(w.target + "/a.zip"), (std::vector<std::string>{"one.txt", "two.txt"}))
        << title;
    writeFile(w.dir + "/src/three.txt", "three\n");
    Zip again = w.zip("a.zip", kEveryMediaOption);
    ASSERT_EQ(again.run(HB_OP_ADD_EXISTING), HB_ZE_OK) << title << "\n" << again.allText();
    EXPECT_EQ(entriesTestingOk(w.target + "/a.zip"), 3) << title;
    fs::rename(w.target + "/a.zip", w.dir + "/a.zip");
    EXPECT_EQ(compareTrees(w.before, w.target), "") << title;
    EXPECT_EQ(readFile(w.dir + "/outside/keep.txt"), "outside\n") << title;
}

} // namespace

TEST(Spanning, ATargetThatIsNotRemovableGetsOneOrdinaryZip)
{
    const std::pair<const char *, const char *> cases[] = {
        {"fixed disk", kFixed}, {"tmpfs", kTmpfs}, {"nfs share", kNfs}};
    for (const auto &[title, mountLine] : cases) {
        const Work w;
        const MountsFixture fixture(w.dir, w.target, mountLine);
        expectOrdinaryZip(w, title);
    }
}

TEST(Spanning, TheRealTemporaryFolderGetsOneOrdinaryZip)
{
    const Work w;
    const auto table = hb::mounts::readMountTable(hb::mounts::MountSources{});
    const auto *m = hb::mounts::mountHolding(table.mounts, w.target);
    if (m && m->kind == hb::mounts::MountKind::Removable)
        GTEST_SKIP() << "the temporary folder " << w.target << " is on a removable medium";
    expectOrdinaryZip(w, "the real system");
}

// On a removable medium with room for it, the zip is one ordinary file on the first medium; the
// medium is erased only on Yes to the question naming it, which the default answers No.
TEST(Spanning, ARemovableTargetWithRoomGetsAnOrdinaryZipAndNothingErasedWithoutYes)
{
    struct Case
    {
        const char *title;
        const char *mountLine;
        bool throughLink; // the zip named through a link on the fixed disk leading onto the medium
    };
    const Case cases[] = {
        {"USB disk", kUsb, false},
        {"LUKS volume on a USB disk", kLuksOnUsb, false},
        {"through a link", kUsb, true},
    };
    for (const Case &c : cases) {
        const Work w;
        Zip first = w.zip("old.zip", 0);
        ASSERT_EQ(first.run(HB_OP_ADD), HB_ZE_OK) << first.allText();
        const MountsFixture fixture(w.dir, w.target, c.mountLine);
        std::string folder = w.target;
        if (c.throughLink) {
            fs::create_directory_symlink(w.target, w.dir + "/link");
            folder = w.dir + "/link";
        }
        for (const auto &[op, name] :
             {std::pair{HB_OP_ADD, "new.zip"}, std::pair{HB_OP_ADD_EXISTING, "old.zip"}}) {
            Zip z = w.zip(name, HB_MV_USEMULTI | HB_MV_WIPE | HB_MV_SUBDIR);
            z.setZip(folder + "/" + name);
            ASSERT_EQ(z.run(op), HB_ZE_OK) << c.title << " op " << op << "\n" << z.allText();
            int questions = 0;
            for (const Message &m : z.messages) {
                if (m.number != HB_MSG_PREPARE_MEDIUM)
                    continue;
                ++questions;
                EXPECT_EQ(m.boxType, HB_BOX_YESNO);
                EXPECT_NE(m.text.find(w.target), std::string::npos) << m.text;
            }
            EXPECT_EQ(questions, 1) << c.title << "\n" << z.allText();
            EXPECT_EQ(readFile(w.target + "/" + name).substr(0, 4), std::string("PK\3\4"))
                << c.title;
            EXPECT_EQ(entriesTestingOk(w.target + "/" + name), 2) << c.title;
        }
        fs::remove(w.target + "/new.zip");
        fs::remove(w.target + "/old.zip");
        EXPECT_EQ(compareTrees(w.before, w.target), "") << c.title;
    }
}

TEST(Spanning, AnUnreadableMountTableIsAMediaError)
{
    const Work w;
    setenv("HB_MOUNTS_MOUNTINFO", (w.dir + "/no-mountinfo").c_str(), 1);
    Zip z = w.zip("a.zip", HB_MV_USEMULTI);
    EXPECT_EQ(z.run(HB_OP_ADD), HB_ZE_MVPARM) << z.allText();
    unsetenv("HB_MOUNTS_MOUNTINFO");
    ASSERT_EQ(z.errors().size(), 1u) << z.allText();
    EXPECT_NE(z.errors()[0].text.find(w.target), std::string::npos) << z.allText();
    EXPECT_NE(z.errors()[0].text.find(w.dir + "/no-mountinfo"), std::string::npos) << z.allText();
    EXPECT_EQ(compareTrees(w.before, w.target), "");
}

// Programs reach the library's mounts through the environment too: zipcmd as a process.
TEST(Spanning, ProgramsSeeTheSameMounts)
{
    const Work w;
    const std::string command =
        std::string("'") + HB_ZIPCMD + "' hbzip 4 " + quote(w.target + "/p.zip") +
        " --lpszItemList=" + quote("\"" + w.dir + "/src/one.txt\"") +
        " --MV_USEMULTI --MV_WIPE --MV_SUBDIR >" + quote(w.dir + "/out") + " 2>&1";
    {
        // Removable: the erase question comes, unanswered it is No.
        const MountsFixture usb(w.dir, w.target, kUsb);
        EXPECT_EQ(sh(command), HB_ZE_OK) << readFile(w.dir + "/out");
        EXPECT_NE(readFile(w.dir + "/out").find("message 21 box 6 1 0: Erase"), std::string::npos)
            << readFile(w.dir + "/out");
        EXPECT_EQ(entriesTestingOk(w.target + "/p.zip"), 1);
        fs::remove(w.target + "/p.zip");
        EXPECT_EQ(compareTrees(w.before, w.target), "");
    }
    const MountsFixture fixed(w.dir, w.target, kFixed);
    EXPECT_EQ(sh(command), HB_ZE_OK) << readFile(w.dir + "/out");
    EXPECT_EQ(entriesTestingOk(w.target + "/p.zip"), 1);
    fs::rename(w.target + "/p.zip", w.dir + "/p.zip");
    EXPECT_EQ(compareTrees(w.before, w.target), "");
}
