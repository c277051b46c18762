// SPDX-License-Identifier: GPL-3.0-or-later
// TContextMenu of the four context-menu libraries: one pattern, told by a kind (menu text, what
// the selection must be, the program and its fixed argument, the error box). An instance holds the
// argument text built at initialisation.
#pragma once

#include "shellext/frame/server.h"
#include "shellext/frame/shellabi.h"

#include <QString>

namespace hb::shellext {

struct ContextMenuKind
{
    enum class Takes { ExactlyOneFile, AllFiles };
    Takes takes = Takes::AllFiles;
    const char *menuText;
    const char *program;       // in the installation folder
    const char *fixedArgument; // after the program ("$EXE$", "$FIND$"), or null
    bool passesPaths;          // the stored paths follow
    bool ignoresVerb;          // invoked whatever verb or offset it is given
    const char *errorText;
    const char *errorCaption;
};

class ContextMenu final : public IShellExtInit, public IContextMenu
{
public:
    explicit ContextMenu(const ContextMenuKind &kind) : m_kind(kind) {}

    HResult QueryInterface(const Guid &iid, void **object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HResult Initialize(const char *folder, IDataObject *data, void *classKey) override;

    HResult QueryContextMenu(IMenu *menu, std::uint32_t position, std::uint32_t firstCommand,
                             std::uint32_t lastCommand, std::uint32_t flags) override;
    HResult InvokeCommand(const CmInvokeCommandInfo *info) override;
    HResult GetCommandString(std::uintptr_t commandOffset, std::uint32_t type,
                             std::uint32_t *reserved, char *buffer, std::uint32_t size) override;

    // The command line for the installation folder root (ending with "/").
    QString commandLine(const QString &root) const;

private:
    ~ContextMenu() = default;
    LiveObject m_live;
    std::atomic<std::uint32_t> m_references{1};
    const ContextMenuKind &m_kind;
    QString m_arguments;
};

} // namespace hb::shellext
