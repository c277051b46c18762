// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounts/fstypes.h"

#include <algorithm>

namespace hb::mounts {

namespace {

// Shares of other machines, including a virtual machine's host (9p, virtiofs, vboxsf): walking
// them walks someone else's disks, and media cannot be changed under them.
constexpr std::string_view kNetwork[] = {"nfs",       "nfs4",   "cifs",       "smb3",     "smbfs",
                                         "ncpfs",     "9p",     "afs",        "ceph",     "coda",
                                         "glusterfs", "lustre", "orangefs",   "virtiofs", "vboxsf",
                                         "davfs",     "sshfs",  "gvfsd-fuse", "rclone",   "s3fs"};

// Fuse names of shares beyond those above.
constexpr std::string_view kNetworkFuse[] = {"curlftpfs", "ceph-fuse", "smbnetfs", "vmhgfs-fuse",
                                             "gcsfuse"};

// Kernel interfaces, memory, images and union views.
constexpr std::string_view kPseudo[] = {
    "proc",   "sysfs",    "tmpfs",      "devtmpfs", "devpts",    "ramfs",
    "rootfs", "overlay",  "aufs",       "squashfs", "erofs",     "cramfs",
    "cgroup", "cgroup2",  "securityfs", "debugfs",  "tracefs",   "pstore",
    "bpf",    "mqueue",   "hugetlbfs",  "configfs", "fusectl",   "binfmt_misc",
    "autofs", "efivarfs", "rpc_pipefs", "nsfs",     "selinuxfs", "nfsd"};

template <size_t N> bool among(const std::string_view (&list)[N], std::string_view s)
{
    return std::find(list, list + N, s) != list + N;
}

} // namespace

FsTypeClass classifyFsType(std::string_view type)
{
    if (among(kNetwork, type))
        return FsTypeClass::Network;
    if (among(kPseudo, type))
        return FsTypeClass::Pseudo;
    constexpr std::string_view fuse = "fuse.";
    if (type.substr(0, fuse.size()) == fuse) {
        const std::string_view name = type.substr(fuse.size());
        if (among(kNetwork, name) || among(kNetworkFuse, name))
            return FsTypeClass::Network;
    }
    return FsTypeClass::Device;
}

} // namespace hb::mounts
