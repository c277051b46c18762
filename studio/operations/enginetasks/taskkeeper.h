// SPDX-License-Identifier: GPL-3.0-or-later
// TaskKeeper: the handles of the tasks an operation started whose follow-up reaches the model.
// The operation goes before the model (the router is destroyed first); its keeper then stops
// every task still running, so no follow-up reaches a model that is gone.
#pragma once

#include "studio/core/taskregistry.h"

#include <vector>

namespace hb::studio {

class TaskKeeper
{
public:
    TaskKeeper() = default;
    ~TaskKeeper();
    TaskKeeper(const TaskKeeper &) = delete;
    TaskKeeper &operator=(const TaskKeeper &) = delete;

    void keep(TaskHandle handle);
    // The tasks that have not ended yet.
    int running();

private:
    std::vector<TaskHandle> m_handles;
};

} // namespace hb::studio
