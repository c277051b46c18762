// SPDX-License-Identifier: GPL-3.0-or-later
// View: the task that lets the user look at or edit one item of a zip file. It extracts the item
// with the decompression engine into a fresh folder of its own, hands an item that is only shown
// to the desktop, or runs the associated program and waits for it, and when the file was changed
// (and the user agrees) puts exactly that file back under its inner path with the compression
// engine.
//
// Each run writes its own settings files (mode 0600) in a private folder and deletes them when the
// engine has ended, so two tasks never read each other's values and no password stays on disk.
// A write-back that fails, is cancelled, or finds the zip moved or replaced since the task
// started keeps a copy of the edited file outside the temporary folder and names it.
#pragma once

#include "common/productkey.h"
#include "studio/core/task.h"
#include "studio/operations/operation.h"

#include <functional>
#include <memory>

namespace hb::studio {

// What the task needs of the Studio; the functions run on the user-interface thread.
struct ViewServices
{
    QString studioFolder; // ends with "/": list files, "view.txt", hbnotepad
    common::EngineValues engines;
    // Shows the password dialog modally; returns the remembered password (empty: cancelled).
    std::function<QString()> askPassword;
    std::function<void(const QString &)> showStatus;
    // "Always update (don't ask) viewed items in zip files."
    std::function<bool()> alwaysUpdate;
    // Where kept copies of edits that could not be written back go (ending with "/"); empty: the
    // user's data folder + "Harbel/Kept edits/".
    QString keptFolder;
};

class View : public Task
{
public:
    View(ViewServices services, ViewRequest request);

protected:
    void run() override;

private:
    enum class Extraction { Done, Failed, Ended };
    Extraction extract(const QString &folder, const QString &password);
    void openShown(const QString &file, const QString &folder, std::shared_ptr<void> inUse);
    void editAndWriteBack(const QString &file, const QString &folder, const QString &password);
    // Runs hbpacker on exactly the edited file; empty on success, else why it was not written.
    QString writeBack(const QString &file, const QString &password);
    // The item's parent folders that have no entry of their own in the zip ("docs/", ...).
    QStringList foldersWithoutEntries() const;
    // Removes the folder entries the write-back's tree added where the zip had none.
    void removeAddedFolderEntries(const QStringList &folders) const;
    // Copies the edited file to a folder of its own outside the temporary folder.
    QString keepCopy(const QString &file);
    void status(const QString &text);
    void box(const QString &text, platform::MsgIcon icon = platform::MsgIcon::Error);

    ViewServices m_services;
    ViewRequest m_request;
    quint64 m_zipDevice = 0, m_zipInode = 0;
};

} // namespace hb::studio
