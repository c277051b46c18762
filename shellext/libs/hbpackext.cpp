// SPDX-License-Identifier: GPL-3.0-or-later
// libhbpackext.so: the "Compress into Zip..." entry of files, folders and drives: the quick
// compress dialog.
#include "shellext/frame/server.h"
#include "shellext/menu/contextmenu.h"

namespace {

using hb::shellext::ContextMenuKind;

constexpr hb::shellext::Guid kClass{
    0x11C853F0, 0x92D0, 0x11D1, {0x95, 0x61, 0x00, 0x20, 0x78, 0x11, 0xCF, 0xC1}};

const ContextMenuKind kKind{
    ContextMenuKind::Takes::AllFiles,
    "Compress into Zip...",
    "hbquickpack",
    nullptr,
    true,
    false,
    "Error launching compression engine. Please re-install Harbel.",
    "Orvanta Zip",
};

} // namespace

HB_SHELL_SERVER_EXPORTS(
    kClass, QStringLiteral("Orvanta Zip"),
    static_cast<hb::shellext::IShellExtInit *>(new (std::nothrow) hb::shellext::ContextMenu(kKind)))
