// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/app/applogging.h"

// Messages below warning are off for this category unless enabled.
Q_LOGGING_CATEGORY(lcStudioApp, "hb.studio.app", QtWarningMsg)
