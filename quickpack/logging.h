// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The logging category of the quick compress dialog ("hb.quickpack").
Q_DECLARE_LOGGING_CATEGORY(lcQuickPack)
