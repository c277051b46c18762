// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounts/mount.h"

namespace hb::mounts {

// A value outside the enum is named "pseudo", the same as Mount's default kind.
const char *kindName(MountKind kind)
{
    switch (kind) {
    case MountKind::Fixed:
        return "fixed";
    case MountKind::Removable:
        return "removable";
    case MountKind::Network:
        return "network";
    case MountKind::Pseudo:
        return "pseudo";
    }
    return "pseudo";
}

} // namespace hb::mounts
