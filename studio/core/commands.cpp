// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/commands.h"

namespace hb::studio {

namespace {
using C = Command;
// Each entry holds the command, its menu caption, the large-button caption or null, the hint or
// null, and the object name. Entries must follow the enumeration one-for-one, because commandText
// indexes by the enumerator's value. If a line is left out, the trailing slots are
// value-initialised with command 0 (OpenFile), which fails the static_assert below; too many lines
// fail to compile. Object names start with "a" for main-window commands, "p" for the tree pop-up
// and "l" for the list pop-up. Commands that share a hint, such as the four view styles, show the
// same hint.
constexpr std::array<CommandText, size_t(Command::Count)> kTexts{{
    {C::OpenFile, u"Open File...", u"Open Zip", u"Open one or many zip files", "aOpenFile"},
    {C::RefreshFile, u"Refresh Selected File", nullptr,
     u"Close and re-open (refresh) selected zip file", "aRefreshFile"},
    {C::CloseFile, u"Close", nullptr, u"Close selected zip file in tree view", "aCloseFile"},
    {C::UpdateFavorites, u"Update Favorites", nullptr, u"Read favorite zip folders",
     "aUpdateFavorites"},
    {C::OpenAllLinked, u"Open All Linked Files", nullptr, nullptr, "aOpenAllLinked"},
    {C::StopOpeningLinked, u"Stop Opening Linked Files", nullptr, u"Stop Read All",
     "aStopOpeningLinked"},
    {C::CloneFile, u"Clone File", nullptr, u"Copy/Move or Clone Selected File", "aCloneFile"},
    {C::CopyFile, u"Copy File...", nullptr, u"Copy/Move or Clone Selected File", "aCopyFile"},
    {C::MoveFile, u"Move File...", nullptr, u"Copy/Move or Clone Selected File", "aMoveFile"},
    {C::Terminate, u"Terminate!", nullptr, u"Terminate your Harbel Session (unsafe)", "aTerminate"},
    {C::LargeIcons, u"Large Icons", nullptr, u"Choose View Style", "aLargeIcons"},
    {C::SmallIcons, u"Small Icons", nullptr, u"Choose View Style", "aSmallIcons"},
    {C::ListStyle, u"List", nullptr, u"Choose View Style", "aList"},
    {C::Report, u"Report", nullptr, u"Choose View Style", "aReport"},
    {C::ChooseViewStyle, u"Choose View Style", nullptr, u"Choose View Style", "aChooseViewStyle"},
    {C::ByName, u"by Name", nullptr, u"Choose View Type", "aByName"},
    {C::ByType, u"by Type", nullptr, u"Choose View Type", "aByType"},
    {C::BySize, u"by Size", nullptr, u"Choose View Type", "aBySize"},
    {C::ByRatio, u"by Ratio", nullptr, u"Choose View Type", "aByRatio"},
    {C::ChooseViewType, u"Choose View Type", nullptr, u"Choose View Type", "aChooseViewType"},
    {C::ExpandAll, u"Expand All", nullptr, u"Expand Items", "aExpandAll"},
    {C::CollapseAll, u"Collapse All", nullptr, u"Collapse Items", "aCollapseAll"},
    {C::SelectAll, u"Select All", nullptr, nullptr, "aSelectAll"},
    {C::UnselectAll, u"Unselect All", nullptr, nullptr, "aUnselectAll"},
    {C::Find, u"Find...", u"Find in Zip", u"Find", "aFind"},
    {C::BackOneLevel, u"Back One Level", nullptr, nullptr, "aBackOneLevel"},
    {C::TaskList, u"Task List...", nullptr, u"Show Task List", "aTaskList"},
    {C::CreateNewFile, u"Create New File...", u"Create Zip", u"Create new zip file",
     "aCreateNewFile"},
    {C::IntoSelectedFile, u"Into Selected File...", u"Add to Zip", u"Add files to selected zip",
     "aIntoSelectedFile"},
    {C::ZipComment, u"Zip File Comment...", nullptr, u"Enter or update zip comment", "aZipComment"},
    {C::EraseSelected, u"Erase Selected Files", nullptr,
     u"Delete all chosen files in all open zip files", "aEraseSelected"},
    {C::UnzipSelected, u"All Selected Files...", u"Unzip",
     u"Unzip all chosen files in all open zip files", "aUnzipSelected"},
    {C::InstallApplication, u"Install Application in Selected Zip", u"Install Zip",
     u"Install application in chosen zip file", "aInstallApplication"},
    {C::TestSelected, u"Test Selected Files", nullptr, u"Test selected files", "aTestSelected"},
    {C::Settings, u"Settings...", u"Settings", u"Settings", "aSettings"},
    {C::ChangeUserMode, u"Change User Mode", u"Advanced", u"Change to simple user mode",
     "aChangeUserMode"},
    {C::SetupWizard, u"Setup Wizard...", nullptr, u"Setup Wizard", "aSetupWizard"},
    {C::SelfExtracting, u"Self Extacting ZIP...", u"Make EXE", u"Self Extacting EXE Wizard",
     "aSelfExtracting"},
    {C::UUEncode, u"UUEncode Chosen Zip File...", nullptr, nullptr, "aUUEncode"},
    {C::UUDecode, u"UUDecode Encoded File...", nullptr, nullptr, "aUUDecode"},
    {C::RepairZip, u"Repair Zip File...", u"Repair Zip", u"Repair chosen zip file", "aRepairZip"},
    {C::DeleteTemporary, u"Delete Temporary Files", nullptr, u"Erase temporary files",
     "aDeleteTemporary"},
    {C::HelpOldStyle, u"Contents (Old Style)", nullptr, u"Help", "aHelpOldStyle"},
    {C::HelpWebHelp, u"Contents (Web Help)", nullptr, nullptr, "aHelpWebHelp"},
    {C::OrvantaOnTheWeb, u"Orvanta on the Web", nullptr, u"Live on the Web", "aOrvantaOnTheWeb"},
    {C::UpgradeToNewest, u"Upgrade to Newest Version", nullptr, u"Live on the Web",
     "aUpgradeToNewest"},
    {C::PartnershipProgram, u"About the Partnership Program", nullptr, u"Live on the Web",
     "aPartnershipProgram"},
    {C::EmailComments, u"Email Comments, Bugs, Suggestions", nullptr, u"Live on the Web",
     "aEmailComments"},
    {C::About, u"About...", nullptr, u"About the Studio", "aAbout"},
    {C::AboutSystem, u"About System...", nullptr, nullptr, "aAboutSystem"},
    {C::TreeNeighborhoodSettings, u"Neighborhood Settings...", nullptr, nullptr,
     "pNeighborhoodSettings"},
    {C::TreeOpenAllLinked, u"Open All Linked Files", nullptr, nullptr, "pOpenAllLinked"},
    {C::TreeSelectAll, u"Select All", nullptr, nullptr, "pSelectAll"},
    {C::TreeUnselectAll, u"Unselect All", nullptr, nullptr, "pUnselectAll"},
    {C::TreeRefreshNeighborhood, u"Refresh Neighborhood", nullptr, nullptr, "pRefreshNeighborhood"},
    {C::TreeExpand, u"Expand", nullptr, nullptr, "pExpand"},
    {C::TreeCollapse, u"Collapse", nullptr, nullptr, "pCollapse"},
    {C::ListSelectAll, u"Select All", nullptr, nullptr, "lSelectAll"},
    {C::ListDeselectAll, u"Deselect All", nullptr, nullptr, "lDeselectAll"},
}};

// Checks every slot: the command stored at index i must be the i-th enumerator. Being constexpr,
// it runs inside the static_assert. For example, swapping the CloneFile and CopyFile lines puts
// value 7 at index 6, so the build fails.
constexpr bool inOrder()
{
    for (size_t i = 0; i < kTexts.size(); ++i)
        if (size_t(kTexts[i].command) != i)
            return false;
    return true;
}
static_assert(inOrder(), "the command texts follow the enumeration");
} // namespace

// Returns a reference to the static table, so callers may keep it and iterate in enumeration
// order.
const std::array<CommandText, size_t(Command::Count)> &commandTexts()
{
    return kTexts;
}

// Direct indexing with no bounds check, so callers must pass a real command, not Count or a value
// outside the enumeration.
const CommandText &commandText(Command command)
{
    return kTexts[size_t(command)];
}

} // namespace hb::studio
