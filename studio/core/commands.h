// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the main window: one per operation of the dispatch table, each with its menu
// caption, the caption of the large captioned toolbar buttons where it has one, and its hint.
// Menu items, toolbar buttons and pop-up items that lead to one operation share one command.
// The tree and list pop-ups have their own commands where their enabled state is their own.
#pragma once

#include <QString>

#include <array>

namespace hb::studio {

enum class Command {
    // File
    OpenFile,
    RefreshFile,
    CloseFile,
    UpdateFavorites,
    OpenAllLinked,
    StopOpeningLinked,
    CloneFile,
    CopyFile,
    MoveFile,
    Terminate,
    // View
    LargeIcons,
    SmallIcons,
    ListStyle,
    Report,
    ChooseViewStyle, // toolbar button that steps through the styles
    ByName,
    ByType,
    BySize,
    ByRatio,
    ChooseViewType, // toolbar button that steps through the sort keys
    ExpandAll,
    CollapseAll,
    SelectAll,
    UnselectAll,
    Find,
    BackOneLevel,
    TaskList,
    // Zip
    CreateNewFile,
    IntoSelectedFile,
    ZipComment,
    EraseSelected,
    // Unzip
    UnzipSelected,
    InstallApplication,
    TestSelected,
    // Tools
    Settings,
    ChangeUserMode,
    SetupWizard,
    SelfExtracting,
    UUEncode,
    UUDecode,
    RepairZip,
    DeleteTemporary,
    // Help
    HelpOldStyle,
    HelpWebHelp,
    OrvantaOnTheWeb,
    UpgradeToNewest,
    PartnershipProgram,
    EmailComments,
    About,
    AboutSystem,
    // Tree pop-up
    TreeNeighborhoodSettings,
    TreeOpenAllLinked,
    TreeSelectAll,
    TreeUnselectAll,
    TreeRefreshNeighborhood,
    TreeExpand,
    TreeCollapse,
    // List pop-up
    ListSelectAll,
    ListDeselectAll,

    Count
};

struct CommandText
{
    Command command;
    const char16_t *caption;       // menu or pop-up caption
    const char16_t *buttonCaption; // large captioned toolbar button, or null
    const char16_t *hint;          // toolbar hint, or null
    const char *objectName;
};

// Every command's texts, in the order of the enumeration.
const std::array<CommandText, size_t(Command::Count)> &commandTexts();
const CommandText &commandText(Command command);

} // namespace hb::studio
