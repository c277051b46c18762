// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/startvalues.h"

#include "studio/core/taskregistry.h"

namespace hb::studio {

namespace {
common::EngineValues &values()
{
    static common::EngineValues v;
    return v;
}
} // namespace

void readStartValues()
{
    taskRegistry();
    // Each value is held in a buffer of 1024 bytes, as the product-key reader gives it.
    values() = common::readEngineValues();
}

const common::EngineValues &engineValues()
{
    return values();
}

} // namespace hb::studio
