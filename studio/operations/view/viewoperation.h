// SPDX-License-Identifier: GPL-3.0-or-later
// Activating a file item: one View task per activation, with the services the Studio gives. The
// operation keeps the tasks' handles and stops those still running before it goes (their status
// texts reach the main window).
#pragma once

#include "studio/operations/enginetasks/taskkeeper.h"
#include "studio/operations/view/viewtask.h"

namespace hb::studio {

class ViewOperation
{
public:
    explicit ViewOperation(ViewServices services) : m_services(std::move(services)) {}

    TaskHandle view(const ViewRequest &request);
    const ViewServices &services() const { return m_services; }

private:
    ViewServices m_services;
    TaskKeeper m_keeper;
};

} // namespace hb::studio
