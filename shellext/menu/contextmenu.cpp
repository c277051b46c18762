// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellext/menu/contextmenu.h"

#include "shellext/frame/droplist.h"
#include "shellext/frame/launch.h"
#include "platform/messagebox.h"
#include "platform/process.h"

namespace hb::shellext {

HResult ContextMenu::QueryInterface(const Guid &iid, void **object)
{
    if (!object)
        return E_Pointer;
    // IUnknown is answered through the IShellExtInit base, giving one identity pointer for both
    // queries.
    if (iid == IID_IUnknown || iid == IID_IShellExtInit)
        return handOut(static_cast<IShellExtInit *>(this), object);
    if (iid == IID_IContextMenu)
        return handOut(static_cast<IContextMenu *>(this), object);
    *object = nullptr;
    return E_NoInterface;
}

std::uint32_t ContextMenu::AddRef()
{
    return ++m_references;
}

std::uint32_t ContextMenu::Release()
{
    const std::uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// Runs before QueryContextMenu. It stores the whole selection as one quoted argument string, which
// commandLine appends later.
HResult ContextMenu::Initialize(const char *, IDataObject *data, void *)
{
    if (!data)
        return E_InvalidArg;
    StgMedium medium{};
    const HResult r = data->GetData(dropListFormat(), &medium);
    if (!succeeded(r))
        return r;
    const QList<QByteArray> paths = dropFiles(medium.global);
    releaseStgMedium(&medium);
    // For a one-file kind, a selection of zero or several items makes initialisation fail.
    if (m_kind.takes == ContextMenuKind::Takes::ExactlyOneFile && paths.size() != 1)
        return E_Fail; // the shell then shows no entry
    m_arguments = quotedPaths(paths);
    return S_Ok;
}

HResult ContextMenu::QueryContextMenu(IMenu *menu, std::uint32_t position,
                                      std::uint32_t firstCommand, std::uint32_t, std::uint32_t)
{
    if (!menu)
        return E_InvalidArg;
    // Only one item is inserted, at firstCommand, so the only valid offset afterwards is 0.
    if (!menu->InsertItem(position, firstCommand, m_kind.menuText))
        return E_Fail;
    // Reports the single command identifier that was used.
    return successWithCount(1);
}

HResult ContextMenu::GetCommandString(std::uintptr_t commandOffset, std::uint32_t, std::uint32_t *,
                                      char *, std::uint32_t)
{
    // There is no help text or verb: offset 0 succeeds without writing anything.
    return commandOffset == 0 ? S_Ok : E_InvalidArg;
}

// For the self-extracting kind the result is <root>hbstudio, " $EXE$ " and the quoted zip. For the
// Find kind, which passes no paths, it ends with the marker.
QString ContextMenu::commandLine(const QString &root) const
{
    QString line = platform::quoteArgument(root + QLatin1String(m_kind.program));
    if (m_kind.fixedArgument) {
        // The Studio's Find mode: two blanks before the marker.
        line += m_kind.passesPaths ? QStringLiteral(" ") : QStringLiteral("  ");
        line += QLatin1String(m_kind.fixedArgument);
    }
    if (m_kind.passesPaths && !m_arguments.isEmpty())
        line += QLatin1Char(' ') + m_arguments;
    return line;
}

HResult ContextMenu::InvokeCommand(const CmInvokeCommandInfo *info)
{
    if (!info)
        return E_InvalidArg;
    // Kinds that ignore the verb launch on any invocation. The others accept only a numeric offset
    // of 0 and reject a non-offset verb with E_Fail.
    if (!m_kind.ignoresVerb) {
        if (!verbIsOffset(info->verb))
            return E_Fail;
        if (verbOffset(info->verb) != 0)
            return E_InvalidArg;
    }
    // The installation root is looked up again at each invocation.
    if (!launchCommandLine(commandLine(installationRoot())))
        platform::messageBox(QLatin1String(m_kind.errorText), QLatin1String(m_kind.errorCaption),
                             platform::MsgIcon::Error);
    return S_Ok; // the shell sees success either way
}

} // namespace hb::shellext
