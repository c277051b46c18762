// SPDX-License-Identifier: GPL-3.0-or-later
// The mounts module on fixtures: mountinfo lines as the kernel writes them, a sysfs tree laid out
// as the kernel lays it out, and the kind each mount gets; the mount holding a path; free space
// of the real temporary folder.
#include "platform/mounts/fixeddrives.h"
#include "platform/mounts/freespace.h"
#include "platform/mounts/holding.h"
#include "platform/mounts/mountinfo.h"
#include "platform/mounts/mounttable.h"
#include "platform/mounts/simulatedmedia.h"
#include "tests/platform/mounts/fakesysfs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

using namespace hb::mounts;
using namespace hb::mountstest;
namespace fs = std::filesystem;

namespace {

// Uses TMPDIR when it is set and non-empty, otherwise /tmp. mkdtemp replaces the XXXXXX in place,
// and a failure throws. The caller removes the folder.
std::string makeTempFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mounts-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// One machine: a SATA disk with many partitions (one of them under LUKS, one a btrfs with
// subvolumes), a USB hard disk that reports itself not removable, with a LUKS volume on it, an
// optical drive, an SD card and an eMMC chip on the MMC bus, two loop devices.
struct Machine
{
    // Member order matters here: folder is set before sysfs uses it, and table is filled in the
    // constructor body once the fixture has been written.
    std::string folder = makeTempFolder();
    FakeSysfs sysfs{folder + "/sys"};
    MountTable table;

    Machine()
    {
        const std::string sata = "pci0000:00=pci/0000:00:17.0=pci/ata1=ata/host0=scsi/"
                                 "target0:0:0=scsi/0:0:0:0=scsi";
        sysfs.addDisk("sda", "8:0", sata);
        // Partitions sda1 to sda11 get the numbers 8:1 to 8:11.
        for (int i = 1; i <= 11; ++i)
            sysfs.addPartition("sda", "sda" + std::to_string(i), "8:" + std::to_string(i));
        // sdb keeps removable at 0. Its usb ancestors are what should make its mounts Removable.
        sysfs.addDisk("sdb", "8:16",
                      "pci0000:00=pci/0000:00:14.0=pci/usb2=usb/2-1=usb/2-1:1.0=usb/host6=scsi/"
                      "target6:0:0=scsi/6:0:0:0=scsi");
        sysfs.addPartition("sdb", "sdb1", "8:17");
        sysfs.addPartition("sdb", "sdb2", "8:18");
        sysfs.addDisk("sr0", "11:0",
                      "pci0000:00=pci/0000:00:17.0=pci/ata2=ata/host1=scsi/target1:0:0=scsi/"
                      "1:0:0:0=scsi",
                      true);
        // The two MMC disks differ only in the type attribute written in the card folder above the
        // block device. The SD card is expected to be Removable and the "MMC" chip Fixed.
        sysfs.addDisk("mmcblk0", "179:0",
                      "platform/fe300000.mmc=platform/mmc_host/mmc0/mmc0:aaaa=mmc");
        sysfs.writeAttribute("platform/fe300000.mmc/mmc_host/mmc0/mmc0:aaaa/type", "SD");
        sysfs.addPartition("mmcblk0", "mmcblk0p1", "179:1");
        sysfs.addDisk("mmcblk1", "179:8",
                      "platform/fe340000.mmc=platform/mmc_host/mmc1/mmc1:0001=mmc");
        sysfs.writeAttribute("platform/fe340000.mmc/mmc_host/mmc1/mmc1:0001/type", "MMC");
        sysfs.addPartition("mmcblk1", "mmcblk1p1", "179:9");
        sysfs.addLoop("loop0", "7:0");
        sysfs.addLoop("loop1", "7:1");
        // Order matters, because addMapper looks its slaves up by name. dm-2 stacks on sda11 and
        // on dm-0, so dm-0 must exist first.
        sysfs.addMapper("dm-0", "253:0", "luks-usb", {"sdb2"});
        sysfs.addMapper("dm-1", "253:1", "luks-vault", {"sda5"});
        sysfs.addMapper("dm-2", "253:2", "vg-scratch", {"sda11", "dm-0"});

        // Each line follows the kernel's mountinfo layout: id, parent id, MAJ:MIN, root, mount
        // point, options, optional fields, "-", file system type, source and super options. The
        // btrfs lines share 0:33. Mounts 43, 44 and 45 stack on /mnt/hidden. \040 is an escaped
        // blank.
        const std::string info = writeMountInfo(
            folder + "/mountinfo",
            {
                "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro",
                "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw",
                "24 22 0:22 / /sys rw,nosuid shared:7 - sysfs sysfs rw",
                "25 22 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=8000000k",
                "26 22 0:25 / /tmp rw,nosuid shared:3 - tmpfs tmpfs rw",
                "27 22 8:1 / /boot/efi rw,relatime shared:4 - vfat /dev/sda1 rw,fmask=0077",
                "28 22 0:33 /@home /home rw shared:5 - btrfs /dev/sda3 "
                "rw,ssd,subvolid=257,subvol=/@home",
                "29 22 0:33 /@data /data rw shared:6 - btrfs /dev/sda3 "
                "rw,ssd,subvolid=258,subvol=/@data",
                "30 22 0:33 / /mnt/pool rw shared:8 - btrfs /dev/sda3 rw,ssd,subvolid=5,subvol=/",
                "31 22 0:33 /@home/u/music /srv/music rw shared:5 - btrfs /dev/sda3 "
                "rw,ssd,subvolid=257,subvol=/@home",
                "32 22 8:2 /var/www /export/www rw shared:1 - ext4 /dev/sda2 rw",
                "33 22 0:40 / /mnt/nfs rw shared:9 - nfs4 server:/export rw,vers=4.2",
                "34 28 0:41 / /home/u/remote rw,nosuid - fuse.sshfs u@host:/ rw,user_id=1000",
                "35 22 0:42 / /mnt/share rw - cifs //server/share rw,vers=3.1.1",
                "36 22 0:43 / /mnt/host rw - 9p hostshare rw,trans=virtio",
                "37 22 7:0 / /snap/core/1 ro,nodev shared:10 - squashfs /dev/loop0 ro",
                "38 22 7:1 / /mnt/image rw - ext4 /dev/loop1 rw",
                "39 22 8:17 / /media/u/USB\\040STICK rw,nosuid shared:11 - vfat /dev/sdb1 rw",
                "40 22 253:0 / /media/u/secret rw,nosuid - ext4 /dev/mapper/luks-usb rw",
                "41 22 253:1 / /mnt/vault rw - ext4 /dev/mapper/luks-vault rw",
                "42 22 8:4 / /mnt/Data\\040Disk rw - ext4 /dev/sda4 rw",
                "43 22 8:6 / /mnt/hidden rw - ext4 /dev/sda6 rw",
                "44 43 0:44 / /mnt/hidden rw - tmpfs tmpfs rw",
                "45 43 8:10 / /mnt/hidden/inner rw - ext4 /dev/sda10 rw",
                "46 22 8:7 / /srv rw - ext4 /dev/sda7 rw",
                "47 46 8:8 / /srv/a rw - ext4 /dev/sda8 rw",
                "48 22 8:9 / /srv-old rw - ext4 /dev/sda9 rw",
                "49 22 11:0 / /media/u/CDROM ro - iso9660 /dev/sr0 ro",
                "50 22 179:1 / /media/u/card rw - vfat /dev/mmcblk0p1 rw",
                "51 22 179:9 / /mnt/emmc rw - ext4 /dev/mmcblk1p1 rw",
                "52 22 0:46 / /run/user/1000/doc rw - fuse.portal portal rw",
                "53 22 0:48 / /mnt/windows rw - fuseblk /dev/sda11 rw,user_id=0",
                "54 22 0:49 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw",
                "55 22 0:33 /@home /mnt/again rw - btrfs /dev/sda3 rw,subvolid=257,subvol=/@home",
                "56 22 8:17 / /mnt/usb-again rw - vfat /dev/sdb1 rw",
                "57 22 0:50 / /tank rw - zfs tank/data rw,xattr",
                "58 22 0:51 / /mnt/a rw - tmpfs tmpfs rw",
                "59 22 253:2 / /mnt/scratch rw - xfs /dev/mapper/vg-scratch rw",
                "60 22 0:52 / /mnt/cgroup rw - cgroup2 cgroup2 rw",
            });
        // The table is read from this mountinfo file, with block devices looked up below the fake
        // sysfs root.
        table = readMountTable({info, sysfs.root()});
    }
    // Removes the whole fixture tree, mountinfo included.
    ~Machine() { fs::remove_all(folder); }

    // Takes the first mount on the point, and any later one replaces it only if it is not hidden.
    // On /mnt/hidden this gives the tmpfs (mount 44) rather than the ext4 beneath it. When every
    // match is hidden, the first one is returned.
    const Mount *at(const std::string &mountPoint) const
    {
        const Mount *found = nullptr;
        for (const Mount &m : table.mounts) {
            if (m.mountPoint == mountPoint && (!found || !m.hidden))
                found = &m;
        }
        return found;
    }
};

} // namespace

// The cases cover several rules. Fields are split around the optional fields and the "-"
// separator. \040, \011, \012 and \134 are decoded. Anything other than a backslash followed by
// three octal digits within one byte stays as written: \x, \400 and the two-digit \04. Missing
// super options come back empty. A line is rejected when it is empty, has no "-", has nothing
// after "-", has a non-numeric id, has a device number without a colon, or has a relative mount
// point.
TEST(MountInfo, LinesAndEscapes)
{
    struct Case
    {
        const char *line;
        bool entry;
        const char *mountPoint = "", *root = "", *fsType = "", *source = "", *superOptions = "";
    };
    const Case cases[] = {
        {"36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue",
         true, "/mnt/parent", "/mnt1", "ext3", "/dev/root", "rw,errors=continue"},
        {"36 35 98:0 / /a\\040b\\011c\\012d\\134e rw - ext4 /dev/x\\040y rw", true, "/a b\tc\nd\\e",
         "/", "ext4", "/dev/x y", "rw"},
        {"1 0 8:1 / /no\\xescape\\400\\04 rw shared:1 master:2 propagate_from:3 - ext4 /dev/sda1 "
         "rw",
         true, "/no\\xescape\\400\\04", "/", "ext4", "/dev/sda1", "rw"},
        {"1 0 8:1 / / rw - ext4 /dev/sda1", true, "/", "/", "ext4", "/dev/sda1", ""},
        {"", false},
        {"1 0 8:1 / / rw ext4 /dev/sda1 rw", false},
        {"1 0 8:1 / / rw -", false},
        {"x 0 8:1 / / rw - ext4 /dev/sda1 rw", false},
        {"1 0 81 / / rw - ext4 /dev/sda1 rw", false},
        {"1 0 8:1 / relative rw - ext4 /dev/sda1 rw", false},
    };
    for (const Case &c : cases) {
        const std::optional<MountInfoEntry> e = parseMountInfoLine(c.line);
        ASSERT_EQ(e.has_value(), c.entry) << c.line;
        if (!e)
            continue;
        EXPECT_EQ(e->mountPoint, c.mountPoint) << c.line;
        EXPECT_EQ(e->root, c.root) << c.line;
        EXPECT_EQ(e->fsType, c.fsType) << c.line;
        EXPECT_EQ(e->source, c.source) << c.line;
        EXPECT_EQ(e->superOptions, c.superOptions) << c.line;
    }
    // The numeric fields are checked once, on the first case.
    const std::optional<MountInfoEntry> e = parseMountInfoLine(cases[0].line);
    EXPECT_EQ(e->id, 36);
    EXPECT_EQ(e->parentId, 35);
    EXPECT_EQ(e->major, 98u);
    EXPECT_EQ(e->minor, 0u);
    // What the fixtures write comes back as it was.
    const std::string odd = "/m/a b\\c\td\ne";
    EXPECT_EQ(decodeOctalEscapes(escapeField(odd)), odd);
}

// A missing mountinfo file gives an error with errno ENOENT, text that names the path, and no
// mounts at all.
TEST(MountInfo, UnreadableTableIsAnError)
{
    const std::string folder = makeTempFolder();
    const MountTable t = readMountTable({folder + "/none", folder});
    EXPECT_TRUE(t.error);
    EXPECT_EQ(t.error.sysErrno, ENOENT);
    EXPECT_NE(t.error.text.find(folder + "/none"), std::string::npos) << t.error.text;
    EXPECT_TRUE(t.mounts.empty());
    fs::remove_all(folder);
}

// Each mount point is looked up through Machine::at, which prefers the mount that is not hidden.
// An empty device skips the device check. duplicate marks a second view of content already mounted
// elsewhere. /mnt/hidden/inner is hidden because its parent mount, 43, is covered by mount 44.
TEST(MountTable, KindOfEachMount)
{
    const Machine machine;
    ASSERT_FALSE(machine.table.error) << machine.table.error.text;
    struct Case
    {
        const char *mountPoint;
        MountKind kind;
        bool hidden = false, duplicate = false;
        const char *device = "";
    };
    using K = MountKind;
    const Case cases[] = {
        {"/", K::Fixed, false, false, "sda2"},
        {"/proc", K::Pseudo},
        {"/sys", K::Pseudo},
        {"/dev", K::Pseudo},
        {"/tmp", K::Pseudo},
        {"/boot/efi", K::Fixed, false, false, "sda1"},
        // btrfs reports a device number of its own: found by the source's name.
        {"/home", K::Fixed, false, false, "sda3"},
        {"/data", K::Fixed, false, false, "sda3"},
        // The top-level subvolume does not swallow the subvolumes below it.
        {"/mnt/pool", K::Fixed, false, false, "sda3"},
        // A folder of the /@home subvolume bound elsewhere; the subvolume mounted twice.
        {"/srv/music", K::Fixed, false, true},
        {"/mnt/again", K::Fixed, false, true},
        // A bind mount of a folder of the root file system.
        {"/export/www", K::Fixed, false, true},
        {"/mnt/nfs", K::Network},
        {"/home/u/remote", K::Network},
        {"/mnt/share", K::Network},
        {"/mnt/host", K::Network},
        {"/snap/core/1", K::Pseudo},
        {"/mnt/image", K::Pseudo, false, false, "loop1"},
        // A USB disk saying "removable 0": its bus decides.
        {"/media/u/USB STICK", K::Removable, false, false, "sdb1"},
        {"/mnt/usb-again", K::Removable, false, true},
        // LUKS on the USB disk and on the SATA disk: device-mapper looked through.
        {"/media/u/secret", K::Removable, false, false, "dm-0"},
        {"/mnt/vault", K::Fixed, false, false, "dm-1"},
        // A volume over a SATA partition and the USB LUKS volume: removable wins.
        {"/mnt/scratch", K::Removable, false, false, "dm-2"},
        {"/mnt/Data Disk", K::Fixed, false, false, "sda4"},
        // Covered by the tmpfs mounted over it, and the mount inside the covered one.
        {"/mnt/hidden/inner", K::Fixed, true},
        {"/srv", K::Fixed},
        {"/srv/a", K::Fixed},
        {"/srv-old", K::Fixed},
        {"/media/u/CDROM", K::Removable, false, false, "sr0"},
        {"/media/u/card", K::Removable, false, false, "mmcblk0p1"},
        {"/mnt/emmc", K::Fixed, false, false, "mmcblk1p1"},
        {"/run/user/1000/doc", K::Pseudo},
        {"/mnt/windows", K::Fixed, false, false, "sda11"},
        {"/var/lib/docker/overlay2/x/merged", K::Pseudo},
        {"/tank", K::Fixed},
        {"/mnt/cgroup", K::Pseudo},
    };
    for (const Case &c : cases) {
        const Mount *m = machine.at(c.mountPoint);
        ASSERT_TRUE(m) << c.mountPoint;
        // Kinds are compared by kindName, so a mismatch prints names rather than numbers.
        EXPECT_STREQ(kindName(m->kind), kindName(c.kind)) << c.mountPoint;
        EXPECT_EQ(m->hidden, c.hidden) << c.mountPoint;
        EXPECT_EQ(m->duplicate, c.duplicate) << c.mountPoint;
        if (*c.device) {
            EXPECT_EQ(m->device, c.device) << c.mountPoint;
        }
    }
    // The two mounts on /mnt/hidden: the ext4 beneath is hidden, the tmpfs on top is not.
    int onHidden = 0;
    // Both mounts on /mnt/hidden are visited here, which Machine::at cannot do because it returns
    // only one.
    for (const Mount &m : machine.table.mounts) {
        if (m.mountPoint == "/mnt/hidden") {
            ++onHidden;
            EXPECT_EQ(m.hidden, m.fsType == "ext4") << m.fsType;
        }
    }
    EXPECT_EQ(onHidden, 2);
}

// Only Fixed mounts that are neither hidden nor duplicates appear, sorted one path component at a
// time. That is why "/srv/a" comes before "/srv-old", although '-' sorts before '/' byte by byte.
// "/mnt/Data Disk" comes before "/mnt/emmc" because uppercase letters sort first.
TEST(MountTable, FixedDrivesInPathOrder)
{
    const Machine machine;
    std::vector<std::string> points;
    for (const Mount &m : fixedDrives(machine.table.mounts))
        points.push_back(m.mountPoint);
    const std::vector<std::string> expected = {
        "/",          "/boot/efi",    "/data", "/home",  "/mnt/Data Disk", "/mnt/emmc", "/mnt/pool",
        "/mnt/vault", "/mnt/windows", "/srv",  "/srv/a", "/srv-old",       "/tank"};
    EXPECT_EQ(points, expected);
}

// The holder is the deepest mount point that covers the path in whole components. "/mnt/ab/file"
// is not under /mnt/a, "/srv/ab" is not under /srv/a, and "/media/u/USB" is not under "USB STICK".
// Trailing and doubled slashes are ignored. Hidden mounts are skipped.
TEST(MountTable, MountHoldingAPath)
{
    const Machine machine;
    struct Case
    {
        const char *path;
        const char *mountPoint;
        const char *fsType;
    };
    const Case cases[] = {
        {"/mnt/ab/file", "/", "ext4"},
        {"/mnt/a", "/mnt/a", "tmpfs"},
        {"/mnt/a/", "/mnt/a", "tmpfs"},
        {"/mnt/a//b/c.zip", "/mnt/a", "tmpfs"},
        {"/srv-old/x", "/srv-old", "ext4"},
        {"/srv/a/x", "/srv/a", "ext4"},
        {"/srv/ab", "/srv", "ext4"},
        {"/media/u/USB STICK/backup/x.zip", "/media/u/USB STICK", "vfat"},
        {"/media/u/USB", "/", "ext4"},
        // Beneath a covered mount, the mount on top holds everything.
        {"/mnt/hidden/x", "/mnt/hidden", "tmpfs"},
        {"/mnt/hidden/inner/x", "/mnt/hidden", "tmpfs"},
        {"/export/www/index.html", "/export/www", "ext4"},
        {"/home/u/remote/f", "/home/u/remote", "fuse.sshfs"},
        {"/home/u/f", "/home", "btrfs"},
        {"/", "/", "ext4"},
    };
    for (const Case &c : cases) {
        const Mount *m = mountHolding(machine.table.mounts, c.path);
        ASSERT_TRUE(m) << c.path;
        EXPECT_EQ(m->mountPoint, c.mountPoint) << c.path;
        EXPECT_EQ(m->fsType, c.fsType) << c.path;
    }
    // An empty mount list holds nothing.
    EXPECT_EQ(mountHolding({}, "/x"), nullptr);
}

TEST(MountTable, ResolvePathFollowsLinksOfTheExistingPart)
{
    // The folder is canonicalised first because TMPDIR may itself pass through a link, and
    // resolvePath returns the real path.
    const std::string folder = fs::canonical(makeTempFolder()).string();
    fs::create_directories(folder + "/real/sub");
    fs::create_directory_symlink(folder + "/real", folder + "/link");
    // Links are followed only through the part of the path that exists. "new/x.zip" does not exist
    // and is appended as written. "." and ".." are removed, and blanks are kept.
    EXPECT_EQ(resolvePath(folder + "/link/sub/new/x.zip"), folder + "/real/sub/new/x.zip");
    EXPECT_EQ(resolvePath(folder + "/real/../real/./sub"), folder + "/real/sub");
    EXPECT_EQ(resolvePath(folder + "/link/a b"), folder + "/real/a b");
    EXPECT_EQ(resolvePath(folder + "/link"), folder + "/real");
    fs::remove_all(folder);
}

TEST(MountTable, TheRealSystem)
{
    // Default MountSources read the live system, so only general facts are checked: the temporary
    // folder lies on some mount, it has free space, and the space is no more than its total.
    const MountTable t = readMountTable(MountSources{});
    ASSERT_FALSE(t.error) << t.error.text;
    const char *tmp = std::getenv("TMPDIR");
    const std::string folder = resolvePath(tmp && *tmp ? tmp : "/tmp");
    EXPECT_TRUE(mountHolding(t.mounts, folder)) << folder;
    const FreeSpace space = freeSpace(folder);
    ASSERT_FALSE(space.error) << space.error.text;
    EXPECT_GT(space.available, 0u);
    EXPECT_GE(space.total, space.available);
    const FreeSpace missing = freeSpace(folder + "/no/such/folder");
    // Free space of a missing folder reports ENOENT.
    EXPECT_EQ(missing.error.sysErrno, ENOENT);
}

TEST(MountTable, SourcesFromTheEnvironment)
{
    // With neither variable set, the defaults are /proc/self/mountinfo and /sys. An empty variable
    // counts as unset, which is why the sysfs root stays /sys. Both are unset again at the end so
    // later tests read the real system.
    unsetenv("HB_MOUNTS_MOUNTINFO");
    unsetenv("HB_MOUNTS_SYSFS");
    MountSources s = MountSources::fromEnvironment();
    EXPECT_EQ(s.mountInfo, "/proc/self/mountinfo");
    EXPECT_EQ(s.sysfsRoot, "/sys");
    setenv("HB_MOUNTS_MOUNTINFO", "/fixture/mountinfo", 1);
    setenv("HB_MOUNTS_SYSFS", "", 1);
    s = MountSources::fromEnvironment();
    EXPECT_EQ(s.mountInfo, "/fixture/mountinfo");
    EXPECT_EQ(s.sysfsRoot, "/sys");
    unsetenv("HB_MOUNTS_MOUNTINFO");
    unsetenv("HB_MOUNTS_SYSFS");
}

// A simulated medium: a removable mount over its folder, its capacity less the files on it as
// free space, and a change of medium that moves it out and the next prepared one in.
TEST(SimulatedMedia, MountFreeSpaceAndChange)
{
    // The medium's folder name contains ": ", so the value "folder:capacity" must be split at its
    // last colon. The files written below total 1000 + 500 = 1500 bytes, which leaves 100000 -
    // 1500 = 98500 free. Prepared media wait in m.in/2 and m.in/10.
    const std::string dir = fs::canonical(makeTempFolder()).string();
    const std::string m = dir + "/medium: with colon";
    fs::create_directories(m + "/sub");
    const auto write = [](const std::string &path, size_t n) {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        for (size_t i = 0; i < n; ++i)
            std::fputc('x', f);
        std::fclose(f);
    };
    write(m + "/a", 1000);
    write(m + "/sub/b", 500);
    fs::create_directories(m + ".in/2");
    write(m + ".in/2/next", 10);
    fs::create_directories(m + ".in/10");

    // Malformed values name no medium.
    for (const std::string &bad :
         std::vector<std::string>{"", "relative:5", m + ":", m + ":12x", m, dir + "/missing:5"}) {
        // Rejected values are an empty one, a relative path, a missing size, a size with trailing
        // characters, a value with no colon, and a folder that does not exist.
        setenv("HB_SIMULATED_MEDIA", bad.c_str(), 1);
        EXPECT_FALSE(simulatedMedium()) << bad;
    }
    setenv("HB_SIMULATED_MEDIA", (m + ":100000").c_str(), 1);
    const auto medium = simulatedMedium();
    ASSERT_TRUE(medium);
    EXPECT_EQ(medium->folder, m);
    // The environment's table includes the medium as a Removable mount at m. "m.in" shares its
    // name as a prefix, but not as a whole component, so it is held by another mount.
    const MountTable table = readMountTable(MountSources::fromEnvironment());
    const Mount *holding = mountHolding(table.mounts, m + "/sub");
    ASSERT_TRUE(holding);
    EXPECT_EQ(holding->kind, MountKind::Removable);
    EXPECT_EQ(holding->mountPoint, m);
    const Mount *beside = mountHolding(table.mounts, m + ".in");
    ASSERT_TRUE(beside);
    EXPECT_NE(beside->mountPoint, m);
    const FreeSpace space = freeSpace(m + "/sub");
    EXPECT_EQ(space.total, 100000u);
    EXPECT_EQ(space.available, 100000u - 1500u);

    // Twice: out to m.out/1 and m.out/2; the lowest prepared medium (2, then 10) comes in.
    ASSERT_FALSE(changeSimulatedMedium(*medium));
    // A false result means the change succeeded. The first change moves the current content to
    // m.out/1 and brings in m.in/2, the lowest number. The second moves that content to m.out/2
    // and brings in the empty m.in/10, which is chosen after 2 although "10" sorts first as text.
    EXPECT_TRUE(fs::exists(m + ".out/1/a"));
    EXPECT_TRUE(fs::exists(m + ".out/1/sub/b"));
    EXPECT_TRUE(fs::exists(m + "/next"));
    EXPECT_FALSE(fs::exists(m + ".in/2"));
    ASSERT_FALSE(changeSimulatedMedium(*medium));
    EXPECT_TRUE(fs::exists(m + ".out/2/next"));
    EXPECT_TRUE(fs::is_empty(m));
    ASSERT_FALSE(changeSimulatedMedium(*medium)); // no prepared medium left: a blank one
    EXPECT_TRUE(fs::is_directory(m + ".out/3"));
    // The blank medium has its full capacity free.
    EXPECT_EQ(freeSpace(m).available, 100000u);
    // Unset so that later tests see no simulated medium.
    unsetenv("HB_SIMULATED_MEDIA");
    fs::remove_all(dir);
}
