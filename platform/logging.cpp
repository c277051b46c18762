// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/logging.h"

// Warnings from the platform code, such as a failed message-box log write, are logged under
// "hb.platform".
Q_LOGGING_CATEGORY(lcPlatform, "hb.platform")
