// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The logging category of the engines ("hb.engines").
Q_DECLARE_LOGGING_CATEGORY(lcEngines)
