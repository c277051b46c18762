// SPDX-License-Identifier: GPL-3.0-or-later
// Joining deflate streams: libdeflate compresses a whole buffer into one complete stream (its last
// block marked final, the stream ending inside a byte). To put several such streams one after
// the other as one entry, every stream but the last is walked block by block, its final mark is
// cleared, and an empty stored block ends it on a byte boundary (as zlib's sync flush does).
#pragma once

#include <vector>

namespace hb::ziplib {

// Turns a complete raw deflate stream into one that continues: false (stream unchanged) when
// the stream does not parse as deflate.
bool makeJoinable(std::vector<unsigned char> &stream);

} // namespace hb::ziplib
