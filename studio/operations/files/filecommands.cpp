// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/files/filecommands.h"

#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"

namespace hb::studio {

namespace {

using platform::MsgIcon;

// Everything after the last slash, or the whole path when it has none: "/a/b.zip" gives "b.zip".
QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The folder keeps its trailing slash: "/a/b.zip" gives "/a/". A slash at index 0 or no slash at
// all both give "/", so "b.zip" yields "/".
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash + 1);
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// UTF-16 literals with static storage, turned into QString by text() when a box or title needs
// them.
struct TransferTexts
{
    const char16_t *noZip;   // with a structural node selected
    const char16_t *caption; // of that box and of the failure boxes
    const char16_t *doing;   // the progress window's title starts with it
    const char16_t *verb;    // in "Cannot <verb> ... onto itself."
};

// Any command other than clone and move gets the copy texts.
TransferTexts textsOf(Command command)
{
    switch (command) {
    case Command::CloneFile:
        return {u"Please select a zip file to clone.", u"Clone Error", u"Cloning ", u"clone"};
    case Command::MoveFile:
        return {u"Please select a zip file to move.", u"Move Error", u"Moving ", u"move"};
    default:
        return {u"Please select a zip file to copy.", u"Copy Error", u"Copying ", u"copy"};
    }
}

QString text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// The default runner ignores the title and runs the transfer directly, with no progress window.
TransferResult runInPlace(const QString &, const TransferRequest &request)
{
    return transferFile(request);
}

} // namespace

QString zipPathOfNode(const Neighborhood &model, const Node *node)
{
    // Empty for a node the model does not hold, or for a structural one. A link answers with its
    // own path, without looking up a zip node.
    if (!model.contains(node) || node->isStructural())
        return {};
    if (node->kind == NodeKind::Link)
        return node->data;
    const Node *zipNode = model.zipNodeOf(node);
    return zipNode ? zipNode->data : QString();
}

// An empty runner falls back to runInPlace, so m_runner is never empty.
FileCommands::FileCommands(TransferRunner runner)
    : m_runner(runner ? std::move(runner) : TransferRunner(runInPlace))
{
}

std::vector<Command> FileCommands::commands() const
{
    return {Command::OpenFile,  Command::RefreshFile, Command::CloseFile,
            Command::CloneFile, Command::CopyFile,    Command::MoveFile};
}

QString FileCommands::cloneTarget(const QString &path)
{
    // For example, "/a/b.zip" gives "/a/Clone of b.zip". The transfer later takes a numbered name
    // such as "/a/Clone of b (2).zip" if this one is taken.
    return folderOf(path) + QStringLiteral("Clone of ") + nameOf(path);
}

void FileCommands::start(Command command, StudioContext &context)
{
    Neighborhood &model = context.model();
    Node *selected = model.selected();
    switch (command) {
    case Command::OpenFile:
        openFiles(context);
        break;
    case Command::RefreshFile:
        // Only Refresh tells the user about a bad selection; Close below ignores one silently.
        if (!model.contains(selected) || selected->isStructural()) {
            platform::messageBox(QStringLiteral("Please select a zip file to refresh."),
                                 QStringLiteral("Refresh Error"), MsgIcon::Information);
            break;
        }
        model.RefreshZip(selected);
        break;
    case Command::CloseFile:
        // Close acts only on a content node; anything else does nothing.
        if (model.contains(selected) && selected->isContent())
            model.CloseZip(selected);
        break;
    case Command::CloneFile:
    case Command::CopyFile:
    case Command::MoveFile:
        transfer(command, context);
        break;
    default:
        break;
    }
}

void FileCommands::openFiles(StudioContext &context)
{
    Neighborhood &model = context.model();
    // Opening is refused while all links are being read.
    if (model.readingAllLinks())
        return;
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::OpenFiles;
    request.caption = QStringLiteral("Zip Archive to Open:");
    request.folder = m_openFolder;
    request.filters = {QStringLiteral("All Supported Files (*.ZIP *.zip *.EXE *.exe)"),
                       QStringLiteral("Self Extracting Zip Files (*.EXE *.exe)"),
                       QStringLiteral("Zip Files (*.ZIP *.zip)"), QStringLiteral("All Files (*)")};
    request.parent = context.dialogParent();
    const platform::FileDialogAnswer answer = platform::showFileDialog(request);
    // A cancelled or empty answer leaves the open folder as it was.
    if (!answer.accepted || answer.paths.isEmpty())
        return;
    for (const QString &path : answer.paths)
        model.OpenZip(path, nullptr);
    // The next dialog starts in the folder of the first file chosen, slash included.
    m_openFolder = folderOf(answer.paths.first());
}

void FileCommands::transfer(Command command, StudioContext &context)
{
    Neighborhood &model = context.model();
    const TransferTexts texts = textsOf(command);
    const QString source = zipPathOfNode(model, model.selected());
    if (source.isEmpty()) {
        platform::messageBox(text(texts.noZip), text(texts.caption), MsgIcon::Information);
        return;
    }
    TransferRequest request;
    request.source = source;
    request.move = command == Command::MoveFile;
    if (command == Command::CloneFile) {
        // A clone shows no dialog. NewName makes the transfer try this name first, then its
        // numbered names, and never replace a file.
        request.target = cloneTarget(source);
        request.existing = ExistingTarget::NewName;
    } else {
        platform::FileDialogRequest dialog;
        dialog.kind = platform::FileDialogKind::SaveFile;
        dialog.caption =
            request.move ? QStringLiteral("Move File As:") : QStringLiteral("Copy File As:");
        // The save dialog starts at the source file itself.
        dialog.folder = source;
        dialog.filters = {QStringLiteral("ZIP Files (*.ZIP *.zip)")};
        dialog.parent = context.dialogParent();
        const platform::FileDialogAnswer answer = platform::showFileDialog(dialog);
        if (!answer.accepted || answer.path().isEmpty())
            return;
        // A relative answer is resolved before the transfer sees it.
        request.target = platform::absoluteFilePath(answer.path());
        // The dialog asked before a file is replaced; the replaced one goes to the trash.
        request.existing = ExistingTarget::Trash;
    }
    const QString title =
        text(texts.doing) + quoted(nameOf(source)) + QStringLiteral(", one moment please...");
    const TransferResult result = m_runner(title, request);
    switch (result.status) {
    case TransferResult::Cancelled:
        return;
    // Returns before any model update: nothing was written.
    case TransferResult::SameFile:
        platform::messageBox(QStringLiteral("Cannot ") + text(texts.verb) + u' ' + quoted(source) +
                                 QStringLiteral(" onto itself: ") + quoted(request.target) +
                                 QStringLiteral(" is the same file. Nothing was changed."),
                             text(texts.caption), MsgIcon::Error);
        return;
    case TransferResult::Failed:
        // No return here: a move across file systems can write the copy and then fail to remove
        // the source. In that case result.written is set, and the copy still has to be read.
        platform::messageBox(result.error, text(texts.caption), MsgIcon::Error);
        break;
    case TransferResult::Done:
        break;
    }
    if (result.written.isEmpty())
        return;
    // The moved zip is closed by the path it had; the selection may be elsewhere by now.
    if (result.sourceRemoved) {
        // The source is found by path, because the selection may have changed during the transfer;
        // a zip that is not open is skipped.
        if (ZipRecord *moved = model.FindZip(source))
            model.CloseZip(moved->ZipNode);
    }
    // What was written is read by its path: again when it is open (a replaced target).
    model.refreshOrOpen(result.written);
}

} // namespace hb::studio
