// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's "open" for the view and install tasks: the file's associated program (platform/
// associations.h) is started in workingFolder and not waited for; the folder token it is given
// is kept until that program ends, so a clean-up leaves its folder alone while it lives.
#pragma once

#include <QString>

#include <memory>

namespace hb::studio {

// False when the file's type has no program, or the program could not be started.
bool openWhileInUse(const QString &file, const QString &workingFolder,
                    std::shared_ptr<void> folderInUse, QString *program = nullptr);

} // namespace hb::studio
