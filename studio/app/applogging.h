// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The Studio program's start-up and dispatch ("hb.studio.app"); warnings only unless asked for
// (QT_LOGGING_RULES="hb.studio.app.info=true" traces the start, hand-offs and open requests).
Q_DECLARE_LOGGING_CATEGORY(lcStudioApp)
