// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu's commands on whole zip files: "Open File..." (several files through the file
// dialog), "Refresh Selected File", "Close", "Clone File", "Copy File..." and "Move File...".
//
// Clone, copy and move run a file transfer (filetransfer.h) with its progress window; what they
// wrote is then read into the Zip Neighborhood by its path (read again when it is open there), and
// a moved zip file is closed by the path it had, whatever the selection has become meanwhile.
// A copy or move onto an existing file sends that file to the trash (the undo the commands offer);
// a clone never replaces anything: it takes the next free numbered name.
#pragma once

#include "studio/operations/files/filetransfer.h"
#include "studio/operations/operation.h"

#include <functional>

namespace hb::studio {

// Runs a transfer with its progress window titled title; tests run it in place.
using TransferRunner =
    std::function<TransferResult(const QString &title, const TransferRequest &request)>;

// The zip file a content node stands for (a zip or folder node's zip, a link's path); empty for a
// structural node.
QString zipPathOfNode(const Neighborhood &model, const Node *node);

class FileCommands : public Operation
{
public:
    explicit FileCommands(TransferRunner runner = {});

    std::vector<Command> commands() const override;
    void start(Command command, StudioContext &context) override;

    // Where the open dialog starts (the folder of the first file opened last).
    QString openFolder() const { return m_openFolder; }

    // The clone of path: "Clone of " + its name, in its folder.
    static QString cloneTarget(const QString &path);

private:
    void openFiles(StudioContext &context);
    // Clone, copy or move of the selected zip file.
    void transfer(Command command, StudioContext &context);

    TransferRunner m_runner;
    QString m_openFolder;
};

} // namespace hb::studio
