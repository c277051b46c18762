// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/logging.h"

// Defines the "hb.common" category that lcCommon messages are logged under.
Q_LOGGING_CATEGORY(lcCommon, "hb.common")
