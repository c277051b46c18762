// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickunpack/logging.h"

// Defines the category behind every qCWarning and qCDebug of the decompress program.
Q_LOGGING_CATEGORY(lcQuickUnpack, "hb.quickunpack")
