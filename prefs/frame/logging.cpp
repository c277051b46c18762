// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/frame/logging.h"

// Defines lcPrefs, the category the editors' settings warnings go to.
Q_LOGGING_CATEGORY(lcPrefs, "hb.prefs")
