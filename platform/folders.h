// SPDX-License-Identifier: GPL-3.0-or-later
// Well-known folders and temporary-file naming.
#pragma once

#include <QByteArray>
#include <QString>

namespace hb::platform {

// Folder paths returned here end with "/".

// The system temporary folder: $TMPDIR, else /tmp.
QString systemTempFolder();

// The process's working folder as the file system names it (byte for byte), with "/"; empty when
// it cannot be read (it was removed).
QByteArray currentFolderBytes();

// The folder of the running program, links resolved (/proc/self/exe).
QString ownFolder();
QString ownExecutablePath();

// The installation folder: the own folder, or its parent for a program in "ExecutableEngine/".
QString installationFolder();

// "Temporary-file naming with a prefix": creates, exclusively, an empty file named prefix (at most
// its first 3 characters) + 1 to 4 upper-case hexadecimal digits + ".tmp" in folder, retrying on a
// collision. Returns its full path, or an empty string with *error = errno when none can be made.
QString createTempFileName(const QString &folder, const QString &prefix = QStringLiteral("hbs"),
                           int *error = nullptr);

// The same, keeping the new file open: *fd is its descriptor (read and write, close-on-exec, mode
// 0600 before the umask), which the caller closes; -1 when no file was made.
QString createTempFile(const QString &folder, const QString &prefix, int *fd, int *error = nullptr);

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), with "/".
QString userConfigFolder();

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share), with "/".
QString userDataFolder();

// The user's templates folder, where "New" documents come from: $XDG_TEMPLATES_DIR, else the
// XDG_TEMPLATES_DIR line of user-dirs.dirs, else ~/Templates; with "/".
QString userTemplatesFolder();

// The text of errno as the system says it ("No such file or directory").
QString systemErrorText(int error);

} // namespace hb::platform
