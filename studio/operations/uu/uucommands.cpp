// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/uu/uucommands.h"

#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"
#include "studio/operations/uu/uutasks.h"

#include <algorithm>

namespace hb::studio {

namespace {

// The filter list is built once on first use and shared by both dialogs.
const QStringList &uuFilters()
{
    static const QStringList filters{
        QStringLiteral(
            "UU Encoded Files (*.UU *.UUE *.ENC *.XXE *.XX *.uu *.uue *.enc *.xxe *.xx)"),
        QStringLiteral("All Files (*)")};
    return filters;
}

} // namespace

// A single encoder and decoder pair is shared by every task this operation starts.
UuCommands::UuCommands() : m_components(std::make_shared<UuComponents>()) {}

// Each task that has not ended yet is stopped through the registry. Handles of tasks that already
// ended are left alone.
UuCommands::~UuCommands()
{
    // Nothing of a task reaches the model once its owner has gone.
    for (const TaskHandle &handle : m_tasks)
        if (!handle->hasEnded())
            taskRegistry().stopTask(handle);
}

// A null node gives an empty path. A folder gives its zip's path only when zipNodeOf finds one.
QString UuCommands::zipPathOf(const Neighborhood &model, const Node *node)
{
    if (!node)
        return {};
    switch (node->kind) {
    case NodeKind::Zip:
    case NodeKind::Link:
        return node->data;
    case NodeKind::Folder:
        if (const Node *zip = model.zipNodeOf(node))
            return zip->data;
        return {};
    default:
        return {};
    }
}

void UuCommands::start(Command command, StudioContext &context)
{
    if (command == Command::UUEncode)
        encode(context);
    else
        decode(context);
}

void UuCommands::encode(StudioContext &context)
{
    const QString zipPath = zipPathOf(context.model(), context.state().selected);
    if (zipPath.isEmpty()) {
        platform::messageBox(QStringLiteral("Please select a zip file to encode."),
                             QStringLiteral("Encode Error"), platform::MsgIcon::Information);
        return;
    }
    // For example, "/d/a/b.zip" gives slash 4 and name "b", so the dialog opens at "/d/a/b.enc". A
    // name with no dot is kept whole. With no slash, the whole path is the name and the folder
    // part is empty.
    const qsizetype slash = zipPath.lastIndexOf(u'/');
    QString name = zipPath.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::SaveFile;
    request.caption = QStringLiteral("Save UU-Encoded File As:");
    request.folder = zipPath.left(slash + 1) + name + QStringLiteral(".enc");
    request.filters = uuFilters();
    request.parent = context.dialogParent();
    const platform::FileDialogAnswer answer = platform::showFileDialog(request);
    // Cancelling or an empty answer ends the command with no task started.
    if (!answer.accepted || answer.path().isEmpty())
        return;
    keep(Task::start(
        std::make_unique<UUThread>(m_components, &context.model(), zipPath, answer.path())));
}

// Decoding needs no selection; the open dialog alone picks the file.
void UuCommands::decode(StudioContext &context)
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::OpenFile;
    request.caption = QStringLiteral("UU-Encoded File to Open:");
    request.filters = uuFilters();
    request.parent = context.dialogParent();
    const platform::FileDialogAnswer answer = platform::showFileDialog(request);
    if (!answer.accepted || answer.path().isEmpty())
        return;
    keep(Task::start(std::make_unique<DisUUE>(m_components, &context.model(), answer.path())));
}

// Ended handles are pruned before each new one is added, so the list only keeps tasks that may
// still be running.
void UuCommands::keep(TaskHandle handle)
{
    std::erase_if(m_tasks, [](const TaskHandle &h) { return h->hasEnded(); });
    m_tasks.push_back(std::move(handle));
}

} // namespace hb::studio
