// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The logging category of the Studio's core ("hb.studio").
Q_DECLARE_LOGGING_CATEGORY(lcStudio)
