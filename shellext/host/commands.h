// SPDX-License-Identifier: GPL-3.0-or-later
// The host's commands (shellhost.h describes them). rest: the arguments after the command word;
// folder: where libraries load from. Each returns the host's exit code.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>

namespace hb::shellext::host {

int invokeCommand(const QList<QByteArray> &rest, const QString &folder);
int listCommand(const QList<QByteArray> &rest, const QString &folder, std::FILE *out);
int dropCommand(const QList<QByteArray> &rest, const QString &folder);
int panelCommand(const QList<QByteArray> &rest, const QString &folder);

} // namespace hb::shellext::host
