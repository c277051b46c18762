// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/frame/logging.h"

// Defines the category that the controller's priority notice is logged under.
Q_LOGGING_CATEGORY(lcEngines, "hb.engines")
