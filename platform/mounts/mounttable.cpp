// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounts/mounttable.h"

#include "platform/mounts/blockdevices.h"
#include "platform/mounts/fstypes.h"
#include "platform/mounts/mountinfo.h"
#include "platform/mounts/paths.h"
#include "platform/mounts/simulatedmedia.h"

#include <cstdlib>
#include <map>
#include <tuple>
#include <unordered_map>

namespace hb::mounts {

namespace {

// The value of "subvol=" in btrfs's super options: each subvolume is a tree of its own, even
// where one is mounted inside another's folder.
std::string btrfsSubvolume(const Mount &m)
{
    if (m.fsType != "btrfs")
        return {};
    const std::string &o = m.superOptions;
    size_t start = 0;
    while (start <= o.size()) {
        size_t comma = o.find(',', start);
        if (comma == std::string::npos)
            comma = o.size();
        const std::string_view option = std::string_view(o).substr(start, comma - start);
        if (option.substr(0, 7) == "subvol=")
            return std::string(option.substr(7));
        start = comma + 1;
    }
    return {};
}

MountKind kindOf(const BlockDevices &devices, Mount &m)
{
    switch (classifyFsType(m.fsType)) {
    case FsTypeClass::Network:
        return MountKind::Network;
    case FsTypeClass::Pseudo:
        return MountKind::Pseudo;
    case FsTypeClass::Device:
        break;
    }
    const std::filesystem::path device = devices.find(m.major, m.minor, m.source);
    if (device.empty()) {
        // A ZFS pool is named by its pool, not by a device; its disks are local.
        return m.fsType == "zfs" ? MountKind::Fixed : MountKind::Pseudo;
    }
    m.device = device.filename().string();
    return devices.classify(device);
}

// A mount is hidden when a mount on the same point was mounted over it, or when the mount its
// point lies in is hidden. Mounts stacked on one point form a chain of parents with that point;
// the point lies in the first parent below the chain.
class HiddenMarker
{
public:
    explicit HiddenMarker(std::vector<Mount> &mounts) : m_mounts(mounts), m_state(mounts.size())
    {
        for (size_t i = 0; i < mounts.size(); ++i)
            m_byId.emplace(mounts[i].id, i);
    }

    void mark()
    {
        for (const Mount &m : m_mounts) {
            if (const Mount *p = parentOf(m); p && p->mountPoint == m.mountPoint)
                m_state[size_t(p - m_mounts.data())] = State::Hidden;
        }
        for (size_t i = 0; i < m_mounts.size(); ++i)
            m_mounts[i].hidden = hidden(i) == State::Hidden;
    }

private:
    enum class State { Unknown, Visible, Hidden, Deciding };

    const Mount *parentOf(const Mount &m) const
    {
        const auto it = m_byId.find(m.parentId);
        return it == m_byId.end() || m.parentId == m.id ? nullptr : &m_mounts[it->second];
    }

    State hidden(size_t i)
    {
        if (m_state[i] == State::Deciding) // a loop of parents: nothing hides what is in it
            return State::Visible;
        if (m_state[i] != State::Unknown)
            return m_state[i];
        m_state[i] = State::Deciding;
        const Mount *p = parentOf(m_mounts[i]);
        for (size_t steps = 0;
             p && p->mountPoint == m_mounts[i].mountPoint && steps < m_mounts.size(); ++steps)
            p = parentOf(*p);
        const bool inHidden = p && hidden(size_t(p - m_mounts.data())) == State::Hidden;
        m_state[i] = inHidden ? State::Hidden : State::Visible;
        return m_state[i];
    }

    std::vector<Mount> &m_mounts;
    std::vector<State> m_state;
    std::unordered_map<int, size_t> m_byId;
};

// Among visible mounts of one tree (device number and btrfs subvolume), the one showing the
// tree's highest folder is listed, the first in the table's order when several show the same
// folder; the others show a part of what it already shows.
void markDuplicates(std::vector<Mount> &mounts)
{
    std::map<std::tuple<unsigned, unsigned, std::string>, std::vector<size_t>> trees;
    for (size_t i = 0; i < mounts.size(); ++i) {
        if (!mounts[i].hidden)
            trees[{mounts[i].major, mounts[i].minor, btrfsSubvolume(mounts[i])}].push_back(i);
    }
    for (const auto &[tree, members] : trees) {
        for (size_t i : members) {
            for (size_t j : members) {
                if (i == j || !pathHolds(mounts[j].root, mounts[i].root))
                    continue;
                const bool sameFolder = pathHolds(mounts[i].root, mounts[j].root);
                if (!sameFolder || j < i) {
                    mounts[i].duplicate = true;
                    break;
                }
            }
        }
    }
}

} // namespace

MountSources MountSources::fromEnvironment()
{
    MountSources s;
    if (const char *v = std::getenv("HB_MOUNTS_MOUNTINFO"); v && *v)
        s.mountInfo = v;
    if (const char *v = std::getenv("HB_MOUNTS_SYSFS"); v && *v)
        s.sysfsRoot = v;
    return s;
}

MountTable readMountTable(const MountSources &sources)
{
    MountTable table;
    MountInfoFile file = readMountInfo(sources.mountInfo);
    if (file.error) {
        table.error = std::move(file.error);
        return table;
    }
    const BlockDevices devices(sources.sysfsRoot);
    table.mounts.reserve(file.entries.size());
    for (MountInfoEntry &e : file.entries) {
        Mount m;
        m.id = e.id;
        m.parentId = e.parentId;
        m.major = e.major;
        m.minor = e.minor;
        m.root = std::move(e.root);
        m.mountPoint = std::move(e.mountPoint);
        m.fsType = std::move(e.fsType);
        m.source = std::move(e.source);
        m.superOptions = std::move(e.superOptions);
        m.kind = kindOf(devices, m);
        table.mounts.push_back(std::move(m));
    }
    // A simulated medium (tests only) is mounted last, over whatever holds its folder.
    if (const std::optional<SimulatedMedium> medium = simulatedMedium())
        table.mounts.push_back(simulatedMount(*medium));
    HiddenMarker(table.mounts).mark();
    markDuplicates(table.mounts);
    return table;
}

} // namespace hb::mounts
