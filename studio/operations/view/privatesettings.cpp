// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/view/privatesettings.h"

#include "platform/filenames.h"
#include "platform/folders.h"
#include "studio/core/neighborhood.h"
#include "studio/operations/cleanup/foldersinuse.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace hb::studio {

// The destructor's remove() deletes whatever prepare made, so a task that returns early leaves
// neither the file nor its folder behind.
PrivateSettings::~PrivateSettings()
{
    remove();
}

// Once a path is set, later writes reuse the same file; the first call makes the folder and an
// empty file that the settings writers fill afterwards.
bool PrivateSettings::prepare()
{
    if (!m_path.isEmpty())
        return true;
    // The hold is stored in m_inUse, so the folder is kept from the clean-up until remove() resets
    // it.
    m_folder = FoldersInUse::instance().makeAndUse(
        [] { return MakeTempFolder(QStringLiteral("Settings")); }, &m_inUse);
    if (m_folder.isEmpty()) {
        m_error = QStringLiteral("No private settings folder could be made in \"") +
                  harbixFolder() + QStringLiteral("\".");
        return false;
    }
    const QString path = m_folder + QStringLiteral("settings.hbs");
    // O_EXCL fails if the name already exists and O_NOFOLLOW refuses a symbolic link, so the
    // settings only ever go into a file made here; it is closed at once, still empty.
    const int fd = ::open(platform::fileNameBytes(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("Cannot write \"") + path + QStringLiteral("\": ") +
                  platform::systemErrorText(errno);
        // m_path is still empty here, so remove() only takes out the folder and drops the in-use
        // hold.
        remove();
        return false;
    }
    ::close(fd);
    m_path = path;
    return true;
}

bool PrivateSettings::written(bool ok, const common::SettingsError &error)
{
    // m_error is replaced only when error itself reports a failure; when prepare failed first, the
    // writer never ran and prepare's text stays.
    if (!ok && !error.ok())
        m_error = error.text() + QStringLiteral(": ") + error.reason();
    return ok;
}

bool PrivateSettings::writeDecompression(const common::DecompressionSettings &values)
{
    common::SettingsError error;
    // The && stops at a failed prepare, so the writer is called only with a path that exists.
    return written(prepare() && common::writeDecompressionSettings(m_path, values, &error), error);
}

bool PrivateSettings::writeCompression(const common::CompressionSettings &values)
{
    common::SettingsError error;
    return written(prepare() && common::writeCompressionSettings(m_path, values, &error), error);
}

void PrivateSettings::remove()
{
    if (!m_path.isEmpty())
        ::unlink(platform::fileNameBytes(m_path).constData());
    if (!m_folder.isEmpty())
        ::rmdir(platform::fileNameBytes(m_folder).constData());
    // Clearing the fields makes a second call, such as the destructor's after an explicit
    // remove(), do nothing.
    m_path.clear();
    m_folder.clear();
    m_inUse.reset();
}

} // namespace hb::studio
