// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The logging category of the quick decompress program ("hb.quickunpack").
Q_DECLARE_LOGGING_CATEGORY(lcQuickUnpack)
