// SPDX-License-Identifier: GPL-3.0-or-later
// Operation 8: extract or test the entries an item list selects.
#pragma once

#include "platform/ziplib/include/hbziplib.h"

namespace hb::ziplib {

int extractOrTest(HbZipCommand *command);

} // namespace hb::ziplib
