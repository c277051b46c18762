// SPDX-License-Identifier: GPL-3.0-or-later
// Class identifiers as the registry spells them: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include "shellext/frame/shellabi.h"

#include <QString>

#include <optional>

namespace hb::shellext {

// Upper-case hexadecimal, in braces.
QString guidText(const Guid &guid);
// Reads the braced form, hexadecimal in either case; nothing for anything else.
std::optional<Guid> parseGuid(const QString &text);

} // namespace hb::shellext
