// SPDX-License-Identifier: GPL-3.0-or-later
// What the Studio reads once, in every mode, before it looks at its first argument: the ten engine
// values of the product key. They stay as read for the whole run; the registration at a normal
// start rewrites the registry but not these copies.
#pragma once

#include "common/productkey.h"

namespace hb::studio {

// Reads the values (the task registry is made at the same moment).
void readStartValues();
const common::EngineValues &engineValues();

} // namespace hb::studio
