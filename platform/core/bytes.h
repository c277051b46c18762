// SPDX-License-Identifier: GPL-3.0-or-later
// Little-endian integers in byte buffers: the one copy the zip format code, the stub runner and
// the self-extractor use. The caller checks that the bytes are there.
#pragma once

#include <cstdint>
#include <string>

namespace hb::core {

inline uint16_t le16(const unsigned char *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t le64(const unsigned char *p)
{
    return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32);
}

inline void putLe16(unsigned char *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLe32(unsigned char *p, uint32_t v)
{
    putLe16(p, uint16_t(v));
    putLe16(p + 2, uint16_t(v >> 16));
}
inline void putLe64(unsigned char *p, uint64_t v)
{
    putLe32(p, uint32_t(v));
    putLe32(p + 4, uint32_t(v >> 32));
}

// Appending forms, for records built in a std::string.
inline void appendLe16(std::string &out, uint16_t v)
{
    unsigned char b[2];
    putLe16(b, v);
    out.append(reinterpret_cast<const char *>(b), 2);
}
inline void appendLe32(std::string &out, uint32_t v)
{
    unsigned char b[4];
    putLe32(b, v);
    out.append(reinterpret_cast<const char *>(b), 4);
}
inline void appendLe64(std::string &out, uint64_t v)
{
    unsigned char b[8];
    putLe64(b, v);
    out.append(reinterpret_cast<const char *>(b), 8);
}

} // namespace hb::core
