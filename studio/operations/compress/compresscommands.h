// SPDX-License-Identifier: GPL-3.0-or-later
// CompressCommands: "Create Zip" / "Create New File...", "Add to Zip" / "Into Selected File..."
// and the drop hand-off of the contents list, routed like every command. Both commands change
// zip files, so the router greys them while a task holds the zip-command lock. The wizard window
// is made on first use and kept.
#pragma once

#include "studio/operations/compress/compressoperation.h"
#include "studio/operations/operation.h"

#include <memory>

namespace hb::studio {

class TcWizard;

class CompressCommands : public Operation
{
public:
    explicit CompressCommands(OperationSetup setup);
    ~CompressCommands() override;

    std::vector<Command> commands() const override;
    void start(Command command, StudioContext &context) override;

    // A drop on the contents list (its questions have been answered): the lists replaced, the
    // wizard shown.
    void takeDrop(const CompressDrop &drop, StudioContext &context);

    CompressOperation &operation() { return m_operation; }
    TcWizard *wizard() const { return m_wizard.get(); }

private:
    void showWizard(StudioContext &context);

    CompressOperation m_operation;
    std::unique_ptr<TcWizard> m_wizard;
};

} // namespace hb::studio
