// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a symbolic link the archive asks for may be made: its target, resolved on disk component
// by component through what the destination holds (links made earlier included), stays inside the
// destination, and no later entry can change that.
//
// A link's target resolves relative to the folder the link is in. The rules, each refusing the
// link when broken:
//  - the target is relative, and so is every link met while resolving it;
//  - ".." never leaves the destination;
//  - ".." never comes after a component that was a link (in the same target): a link may
//    resolve to any folder inside, the destination itself included, so "link/.." could be
//    outside, and a later entry may replace the link by another one;
//  - once a component is missing (or not a folder), only names follow: what a later entry puts
//    there is a file, a real folder, or a link these rules checked.
// Folders are never replaced and the link's own folder is a chain of real folders (folders are
// opened without following links), so every link made under these rules stays inside, whatever
// follows in the archive. At most 40 links are followed, as the kernel does.
#pragma once

#include "platform/ziplib/common/zipformat.h"
#include "platform/ziplib/unzip/destination.h"

#include <string>
#include <vector>

namespace hb::ziplib {

// chain: the destination and the folders down to the link's folder, each open. Empty when the
// link may be made, else why not.
std::string linkTargetProblem(const std::vector<FolderRef> &chain, const std::string &target);

} // namespace hb::ziplib
