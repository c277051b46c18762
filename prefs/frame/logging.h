// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The logging category of the preference editors ("hb.prefs").
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)
