// SPDX-License-Identifier: GPL-3.0-or-later
// libhbunpackext.so: the "Decompress..." entry of zip files: the quick decompress dialog.
#include "shellext/frame/server.h"
#include "shellext/menu/contextmenu.h"

namespace {

using hb::shellext::ContextMenuKind;

// Identifier of this extension class, given to the export macro below.
constexpr hb::shellext::Guid kClass{
    0xB9CCF694, 0x933A, 0x11D1, {0x95, 0x63, 0x00, 0x20, 0x78, 0x11, 0xCF, 0xC1}};

// Accepts any number of items and runs hbquickunpack with no fixed argument, followed by the
// quoted paths. Invocation checks the verb offset.
const ContextMenuKind kKind{
    ContextMenuKind::Takes::AllFiles,
    "Decompress...",
    "hbquickunpack",
    nullptr,
    true,
    false,
    "Error launching decompression engine. Please re-install Harbel.",
    "Orvanta Unzip",
};

} // namespace

// ContextMenu keeps a reference to kKind, so the kind must outlive every instance; as a
// namespace-level constant it does.
HB_SHELL_SERVER_EXPORTS(
    kClass, QStringLiteral("Orvanta Unzip"),
    static_cast<hb::shellext::IShellExtInit *>(new (std::nothrow) hb::shellext::ContextMenu(kKind)))
