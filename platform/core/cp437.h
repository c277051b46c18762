// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 437, the character set of zip entry names without the UTF-8 flag and of the names in
// UU/XX "begin" lines: the one table the zip library and the encoders share. Bytes below 128 are
// ASCII.
#pragma once

#include <string>
#include <string_view>

namespace hb::core {

// The Unicode character (all in the Basic Multilingual Plane) a byte stands for.
char16_t cp437ToUnicode(unsigned char byte);

// The bytes read as CP437, as UTF-8.
std::string cp437ToUtf8(std::string_view bytes);

} // namespace hb::core
