// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickpack/logging.h"

// Defines lcQuickPack, the category every warning of the dialog uses.
Q_LOGGING_CATEGORY(lcQuickPack, "hb.quickpack")
