// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/packaging/uu/uulogging.h"

// Defines the UU/XX logging category; messages below info level are suppressed by default.
Q_LOGGING_CATEGORY(lcUuCodec, "hb.packaging.uu", QtInfoMsg)
