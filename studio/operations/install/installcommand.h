// SPDX-License-Identifier: GPL-3.0-or-later
// "Install Application in Selected Zip" (menu), "Install Zip" and the tool button "Install
// application in chosen zip file": with a zip file (or a folder in it) selected, the setup program
// is looked up in the model and an Install task started; otherwise the user is told why not.
#pragma once

#include "studio/operations/enginetasks/taskkeeper.h"
#include "studio/operations/install/installtask.h"
#include "studio/operations/operation.h"

namespace hb::studio {

class InstallCommand : public Operation
{
public:
    explicit InstallCommand(InstallServices services) : m_services(std::move(services)) {}

    std::vector<Command> commands() const override { return {Command::InstallApplication}; }
    void start(Command command, StudioContext &context) override;

    const TaskHandle &lastTask() const { return m_last; }

private:
    InstallServices m_services;
    TaskKeeper m_keeper;
    TaskHandle m_last;
};

} // namespace hb::studio
