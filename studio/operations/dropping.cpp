// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/dropping.h"

#include "platform/filedialog.h"
#include "platform/filenames.h"
#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"

namespace hb::studio {

// The result is empty on cancel, or when the folder part of the chosen name is not an existing
// directory. For example, "/x/y/new.zip" checks "/x/y/". A name with no '/' gives an empty folder
// part and is returned unchecked.
QString askNewZipName(QObject *parent)
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::SaveFile;
    request.caption = QStringLiteral("Save New Zip Archive As:");
    request.filters = {QStringLiteral("Zip Files (*.zip *.ZIP)")};
    request.defaultSuffix = QStringLiteral("zip");
    request.parent = parent;
    const platform::FileDialogAnswer answer = platform::showFileDialog(request);
    if (!answer.accepted || answer.path().isEmpty())
        return {};
    const QString name = answer.path();
    const QString folder = name.left(name.lastIndexOf(u'/') + 1);
    if (!folder.isEmpty() && !platform::fileStatus(folder).directory)
        return {};
    return name;
}

void Dropping::dropOnTree(const QStringList &paths, StudioContext &context)
{
    // Every path goes to OpenZip in drop order, with no check made here.
    for (const QString &path : paths)
        context.model().OpenZip(path, nullptr);
}

void Dropping::dropOnList(const QStringList &paths, StudioContext &context)
{
    using platform::MsgButton;
    // An empty drop asks nothing.
    if (paths.isEmpty())
        return;
    Neighborhood &model = context.model();
    Node *t = model.selected();
    CompressDrop drop;
    // When the model does not contain the selection, or the selected node is structural, the user
    // is asked for a new zip. "No" or a cancelled save dialog ends the drop with nothing changed.
    if (!model.contains(t) || t->isStructural()) {
        const MsgButton answer = platform::messageBox(
            QStringLiteral("You have not selected a zip file.\nDo you wish to compress the "
                           "selected files into a new zip file?"),
            QStringLiteral("Create New Zip?"), platform::MsgIcon::Question,
            {MsgButton::Yes, MsgButton::No});
        if (answer != MsgButton::Yes)
            return;
        const QString name = askNewZipName(context.dialogParent());
        if (name.isEmpty())
            return;
        drop.target = name;
        drop.newZip = true;
    } else {
        const ZipRecord *zip = model.ZipOfNode(t);
        // The target is the zip the selected node belongs to. When ZipOfNode finds none, the
        // node's data serves as the path, and targetNode always records the node's id.
        drop.target = zip ? zip->Path : t->data;
        drop.targetNode = t->id;
    }
    QStringList folders;
    for (const QString &path : paths) {
        // Directories go to folders. Everything else goes to files, including paths that do not
        // exist.
        if (platform::fileStatus(path).directory)
            folders.append(path);
        else
            drop.files.append(path);
    }
    // The question is asked once for all dropped folders. Yes makes all of them trees, and any
    // other answer makes all of them folders.
    if (!folders.isEmpty()) {
        const MsgButton answer = platform::messageBox(
            QStringLiteral("Do you wish to compress the dropped folders:\nRecursively (as "
                           "trees)? - Click YES\nNon-recursively (as folders)? - Click NO"),
            QStringLiteral("Question"), platform::MsgIcon::Question,
            {MsgButton::Yes, MsgButton::No});
        (answer == MsgButton::Yes ? drop.trees : drop.folders) = folders;
    }
    // The drop carries the target, the new-zip flag or node id, and the three lists.
    context.compressDropped(drop);
}

} // namespace hb::studio
