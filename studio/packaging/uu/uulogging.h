// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The logging category of the UU/XX components ("hb.packaging.uu").
Q_DECLARE_LOGGING_CATEGORY(lcUuCodec)
