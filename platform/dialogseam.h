// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which every answered dialog of the platform layer (message boxes, file dialogs) is
// answered: a handler installed in the process (tests), then a log named by an environment
// variable with answers from the environment (separate programs under test), then the widget
// presenter (programs with windows), then a console fallback. Internal to platform/.
#pragma once

#include <QString>

#include <functional>
#include <mutex>

namespace hb::platform::detail {

template <typename Request, typename Answer> class DialogSeam
{
public:
    using Handler = std::function<Answer(const Request &)>;
    using LogAnswer = std::function<Answer(const QString &logPath, const Request &)>;

    Handler setHandler(Handler handler)
    {
        std::lock_guard lock(m_mutex);
        std::swap(m_handler, handler);
        return handler;
    }

    void setPresenter(Handler presenter)
    {
        std::lock_guard lock(m_mutex);
        m_presenter = std::move(presenter);
    }

    // The index of the next answer a program takes from its environment (0, 1, 2 ...).
    int takeAnswerIndex()
    {
        std::lock_guard lock(m_mutex);
        return m_answersUsed++;
    }

    Answer show(const Request &request, const char *logVariable, const LogAnswer &fromLog,
                const Handler &onConsole)
    {
        Handler handler;
        Handler presenter;
        {
            std::lock_guard lock(m_mutex);
            handler = m_handler;
            presenter = m_presenter;
        }
        if (handler)
            return handler(request);
        const QString logPath = qEnvironmentVariable(logVariable);
        if (!logPath.isEmpty())
            return fromLog(logPath, request);
        if (presenter)
            return presenter(request);
        return onConsole(request);
    }

private:
    std::mutex m_mutex;
    Handler m_handler;
    Handler m_presenter;
    int m_answersUsed = 0;
};

} // namespace hb::platform::detail
