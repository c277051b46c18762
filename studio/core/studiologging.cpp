// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/studiologging.h"

// Defines lcStudio; logging rules select it by "hb.studio".
Q_LOGGING_CATEGORY(lcStudio, "hb.studio")
