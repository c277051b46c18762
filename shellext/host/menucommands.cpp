// SPDX-License-Identifier: GPL-3.0-or-later
// invoke and --list: the context-menu extensions as the shell calls them.
#include "shellext/host/commands.h"

#include "shellext/frame/droplist.h"
#include "shellext/frame/guidtext.h"
#include "shellext/host/hostsupport.h"
#include "shellext/host/shellstore.h"
#include "platform/filenames.h"
#include "platform/messagebox.h"

#include <QStringList>

#include <memory>

namespace hb::shellext::host {

namespace {

using platform::MsgIcon;

// What the product's entries take, for a selection the shell would not have offered them for
// (GNOME Files runs its scripts for any selection). The caption is the library's error caption.
struct EntryRule
{
    const char *clsid;
    const char *caption;
    const char *takes;
};
// showNotTaken looks rules up by class identifier, ignoring case. A class not listed gets a
// generic message with the host's caption.
const EntryRule kEntryRules[] = {
    {"{A130C400-95CC-11D1-956F-00207811CFC1}", "Orvanta Zip2EXE",
     "\"Make Self Extracting...\" takes exactly one zip file."},
    {"{11C853F0-92D0-11D1-9561-00207811CFC1}", "Orvanta Zip",
     "\"Compress into Zip...\" takes one or more files, folders or drives."},
    {"{B9CCF694-933A-11D1-9563-00207811CFC1}", "Orvanta Unzip",
     "\"Decompress...\" takes zip files only."},
    {"{B3DF3351-4F87-11D2-B8CE-000000000000}", "Orvanta Drag and Drop",
     "The drop handler takes files dropped onto a zip file."},
};

void showNotTaken(const QString &clsid)
{
    for (const EntryRule &rule : kEntryRules)
        if (clsid.compare(QLatin1String(rule.clsid), Qt::CaseInsensitive) == 0) {
            platform::messageBox(QLatin1String(rule.takes), QLatin1String(rule.caption),
                                 MsgIcon::Information);
            return;
        }
    platform::messageBox(QStringLiteral("The entry ") + clsid +
                             QStringLiteral(" does not take the selected items."),
                         QStringLiteral("Orvanta Harbel"), MsgIcon::Information);
}

// The menu the host offers: it records the entries inserted.
class RecordingMenu final : public IMenu
{
public:
    // A null text inserts nothing and reports false. A position past the end appends: with two
    // entries, a position of 5 inserts at 2.
    bool InsertItem(std::uint32_t position, std::uint32_t commandId, const char *text) override
    {
        if (!text)
            return false;
        const qsizetype at = std::min<qsizetype>(position, entries.size());
        entries.insert(at, {commandId, QString::fromUtf8(text)});
        return true;
    }
    struct Entry
    {
        std::uint32_t command;
        QString text;
    };
    // Entries in menu order, as the extension inserted them; listCommand prints their texts in
    // this order.
    QList<Entry> entries;
};

// Initialises a context menu with the selection and queries its entry. Returns the menu
// interface, or null when the extension declines the selection (*declined) or fails (*problem).
IContextMenu *initialisedMenu(IUnknown *object, const QList<QByteArray> &selection,
                              RecordingMenu *menu, bool *declined, QString *problem)
{
    *declined = false;
    Ref<IShellExtInit> init;
    Ref<IContextMenu> contextMenu;
    // Both interfaces must be present before anything is initialised. Missing either is a failure,
    // not a decline.
    if (!succeeded(object->QueryInterface(IID_IShellExtInit, init.out())) ||
        !succeeded(object->QueryInterface(IID_IContextMenu, contextMenu.out()))) {
        *problem = QStringLiteral("is not a context-menu extension");
        return nullptr;
    }
    auto *data = new FileListDataObject(selection);
    // A failed Initialize counts as the extension declining the selection. invoke answers this
    // with the not-taken box, and --list skips the class.
    const HResult r = init->Initialize(nullptr, data, nullptr);
    data->Release();
    if (!succeeded(r)) {
        *declined = true;
        return nullptr;
    }
    // The success code counts the entries added. Zero, a failure code or a menu left empty all
    // mean there is no entry to invoke or list.
    const HResult added = contextMenu->QueryContextMenu(menu, 0, 1, 0x7FFF, CMF_Normal);
    if (!succeeded(added) || added == 0 || menu->entries.isEmpty()) {
        *problem = QStringLiteral("added no menu entry (") + hresultText(added) + QLatin1Char(')');
        return nullptr;
    }
    // The extra reference survives contextMenu's release at the end of this function and becomes
    // the caller's.
    IContextMenu *out = contextMenu.get();
    out->AddRef();
    return out;
}

// A context-menu extension made, initialised with the selection and asked for its entry.
struct OpenedMenu
{
    // Declared before contextMenu, so on destruction the menu interface is released before the
    // instance and its library go.
    Instance instance;
    RecordingMenu menu;
    Ref<IContextMenu> contextMenu; // null when declined or failed
    bool declined = false;         // initialisation refused the selection
    QString problem;               // the box text when it failed
};

std::unique_ptr<OpenedMenu> openMenu(const QString &folder, const QString &clsidText,
                                     const Guid &clsid, const QList<QByteArray> &selection)
{
    auto opened = std::make_unique<OpenedMenu>();
    opened->instance = makeInstance(folder, clsidText, clsid);
    if (!opened->instance.problem.isEmpty()) {
        opened->problem = opened->instance.problem;
        return opened;
    }
    QString problem;
    // The reference initialisedMenu returns is adopted here without another AddRef.
    opened->contextMenu = Ref<IContextMenu>(initialisedMenu(
        opened->instance.object.get(), selection, &opened->menu, &opened->declined, &problem));
    // A decline leaves problem empty; only a real failure gets box text.
    if (!opened->contextMenu && !opened->declined)
        opened->problem = QStringLiteral("The extension ") + clsidText + QLatin1Char(' ') +
                          problem + QLatin1Char('.');
    return opened;
}

} // namespace

// Returns 2 without a class. A malformed, unregistered or failing class shows a box and returns 1.
// Returns 0 when the command ran or the not-taken box was shown.
int invokeCommand(const QList<QByteArray> &rest, const QString &folder)
{
    if (rest.isEmpty())
        return 2;
    const QString clsidText = platform::fileNameFromBytes(rest.first());
    const std::optional<Guid> clsid = parseGuid(clsidText);
    if (!clsid)
        return fail(QStringLiteral("\"") + clsidText +
                    QStringLiteral("\" is not a class identifier."));
    const QList<QByteArray> selection = absolutePaths(pathArguments(rest.mid(1)));
    // Registration is checked before the selection is matched, so an unknown class is an error
    // even for a selection it would not take.
    if (serverLibraryName(clsidText).isEmpty())
        return fail(QStringLiteral("The class ") + clsidText +
                    QStringLiteral(" is not registered."));
    // A find extension is invoked whatever the selection. Any other class must be offered for
    // every selected item, as offeredClasses requires.
    if (!isFindExtension(clsidText) &&
        !offeredClasses(selection).contains(clsidText, Qt::CaseInsensitive)) {
        showNotTaken(clsidText);
        return 0;
    }
    const std::unique_ptr<OpenedMenu> opened = openMenu(folder, clsidText, *clsid, selection);
    if (opened->declined) {
        showNotTaken(clsidText);
        return 0;
    }
    if (!opened->contextMenu)
        return fail(opened->problem);
    IContextMenu *contextMenu = opened->contextMenu.get();
    // The shell asks for the help text before it invokes; an extension without one may decline.
    char help[260] = {};
    // The result is ignored and the buffer starts zeroed, so an extension that writes nothing
    // leaves an empty string.
    contextMenu->GetCommandString(0, GCS_HelpTextA, nullptr, help, sizeof help);
    // The command is named by offset 0, not by a verb string, and is shown normally.
    CmInvokeCommandInfo info{sizeof(CmInvokeCommandInfo),
                             0,
                             nullptr,
                             verbFromOffset(0),
                             nullptr,
                             nullptr,
                             SW_ShowNormal,
                             0,
                             nullptr};
    const HResult r = contextMenu->InvokeCommand(&info);
    if (!succeeded(r))
        return fail(QStringLiteral("The extension ") + clsidText +
                    QStringLiteral(" refused the command (error ") + hresultText(r) +
                    QStringLiteral(")."));
    return 0;
}

int listCommand(const QList<QByteArray> &rest, const QString &folder, std::FILE *out)
{
    // --list takes no class. With an empty selection no class is offered, nothing is printed and
    // the exit code is 0.
    const QList<QByteArray> selection = absolutePaths(pathArguments(rest));
    QStringList lines;
    // Classes come in the order offeredClasses gives, which is that of the first item's types.
    for (const QString &clsidText : offeredClasses(selection)) {
        const std::optional<Guid> clsid = parseGuid(clsidText);
        if (!clsid)
            continue; // a handler that names no class is no entry
        const std::unique_ptr<OpenedMenu> opened = openMenu(folder, clsidText, *clsid, selection);
        if (opened->declined)
            continue;
        // One failing class aborts the whole list with exit 1. Lines are printed only after every
        // class has answered, so a failure prints none of them.
        if (!opened->contextMenu)
            return fail(opened->problem);
        for (const RecordingMenu::Entry &entry : opened->menu.entries)
            lines.append(clsidText + QLatin1Char('\t') + entry.text);
    }
    for (const QString &line : lines)
        std::fprintf(out, "%s\n", line.toUtf8().constData());
    // A failed flush makes the exit code 1.
    return std::fflush(out) == 0 ? 0 : 1;
}

} // namespace hb::shellext::host
