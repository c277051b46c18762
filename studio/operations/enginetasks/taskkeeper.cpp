// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/enginetasks/taskkeeper.h"

#include <algorithm>

namespace hb::studio {

// Only handles whose task has not ended are stopped through the task registry; ended ones are left
// alone.
TaskKeeper::~TaskKeeper()
{
    for (const TaskHandle &handle : m_handles)
        if (!handle->hasEnded())
            taskRegistry().stopTask(handle);
}

void TaskKeeper::keep(TaskHandle handle)
{
    // Ended tasks are dropped first, so the list does not grow with every finished task and holds
    // only live handles plus the new one.
    std::erase_if(m_handles, [](const TaskHandle &h) { return h->hasEnded(); });
    m_handles.push_back(std::move(handle));
}

int TaskKeeper::running()
{
    // This is the same pruning as keep, so the count is taken at the moment of the call; it trims
    // the list, which is why the method is not const.
    std::erase_if(m_handles, [](const TaskHandle &h) { return h->hasEnded(); });
    return int(m_handles.size());
}

} // namespace hb::studio
