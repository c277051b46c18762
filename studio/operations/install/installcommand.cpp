// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/install/installcommand.h"

#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"

namespace hb::studio {

// Two checks, each answered with an information box: the selected node must belong to a zip, and
// that zip must hold a setup program.
void InstallCommand::start(Command, StudioContext &context)
{
    Neighborhood &model = context.model();
    ZipRecord *zip = model.ZipOfNode(model.selected());
    if (!zip) {
        platform::messageBox(installtext::notAZip(), installtext::notAZipCaption(),
                             platform::MsgIcon::Information);
        return;
    }
    const SetupProgram program = findSetupProgram(*zip);
    if (!program.found()) {
        platform::messageBox(installtext::noSetup(), installtext::noSetupCaption(),
                             platform::MsgIcon::Information);
        return;
    }
    // The started task is stored in m_last and handed to m_keeper, so it outlives this call.
    m_last =
        Task::start(std::make_unique<Install>(m_services, zip->Path, installItems(*zip), program));
    m_keeper.keep(m_last);
}

} // namespace hb::studio
