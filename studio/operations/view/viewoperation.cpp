// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/view/viewoperation.h"

namespace hb::studio {

TaskHandle ViewOperation::view(const ViewRequest &request)
{
    TaskHandle handle = Task::start(std::make_unique<View>(m_services, request));
    // The keeper holds the handle so the task can still be stopped when the operation goes.
    m_keeper.keep(handle);
    return handle;
}

} // namespace hb::studio
