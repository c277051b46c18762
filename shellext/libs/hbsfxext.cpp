// SPDX-License-Identifier: GPL-3.0-or-later
// libhbsfxext.so: the "Make Self Extracting..." entry of a zip file: the Studio builds a
// self-extracting package from it.
#include "shellext/frame/server.h"
#include "shellext/menu/contextmenu.h"

namespace {

using hb::shellext::ContextMenuKind;

constexpr hb::shellext::Guid kClass{
    0xA130C400, 0x95CC, 0x11D1, {0x95, 0x6F, 0x00, 0x20, 0x78, 0x11, 0xCF, 0xC1}};

const ContextMenuKind kKind{
    ContextMenuKind::Takes::ExactlyOneFile,
    "Make Self Extracting...",
    "hbstudio",
    "$EXE$",
    true,
    false,
    "Error launching conversion engine. Please re-install Harbel.",
    "Orvanta Zip2EXE",
};

} // namespace

HB_SHELL_SERVER_EXPORTS(
    kClass, QStringLiteral("Orvanta Zip2EXE"),
    static_cast<hb::shellext::IShellExtInit *>(new (std::nothrow) hb::shellext::ContextMenu(kKind)))
