// SPDX-License-Identifier: GPL-3.0-or-later
// libhbfindext.so: the Find-menu entry: the Studio in its Find mode; the selection is not used.
#include "shellext/frame/server.h"
#include "shellext/menu/contextmenu.h"

namespace {

using hb::shellext::ContextMenuKind;

constexpr hb::shellext::Guid kClass{
    0xB805EAD1, 0x502A, 0x11D2, {0xB8, 0xCF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};

const ContextMenuKind kKind{
    ContextMenuKind::Takes::AllFiles,
    "Search the Zip Neighborhood for zip files or files inside zip files...",
    "hbstudio",
    "$FIND$",
    false,
    true,
    "Error launching Harbel. Please re-install Harbel.",
    "Orvanta Find in Zip",
};

} // namespace

HB_SHELL_SERVER_EXPORTS(
    kClass, QStringLiteral("Orvanta Search Zip Neighborhood"),
    static_cast<hb::shellext::IShellExtInit *>(new (std::nothrow) hb::shellext::ContextMenu(kKind)))
