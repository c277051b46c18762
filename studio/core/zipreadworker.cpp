// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/zipreadworker.h"

#include <QMetaObject>
#include <QObject>

namespace hb::studio {

// Under the lock, queued jobs are dropped and stopping is set. m_cancel then makes a reading in
// progress end early, and the loop is woken and joined before the members go.
ZipReadWorker::~ZipReadWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_cancel = true;
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ZipReadWorker::setLibraryFolders(const QStringList &folders)
{
    std::lock_guard lock(m_mutex);
    m_folders = folders;
}

// Requests made after stopping are ignored. The thread is started lazily, with the first job.
void ZipReadWorker::read(const QString &path, QObject *context, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_jobs.push_back({path, context, std::move(done)});
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
    }
    m_wake.notify_all();
}

void ZipReadWorker::loop()
{
    for (;;) {
        Job job;
        QStringList folders;
        {
            std::unique_lock lock(m_mutex);
            // The predicate covers spurious wakeups and jobs queued before the wait began.
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // The folders are copied under the lock, so setLibraryFolders affects only readings
            // that start later.
            folders = m_folders;
        }
        auto result =
            std::make_shared<ZipDirectory>(readZipDirectory(job.path, folders, &m_cancel));
        // m_cancel is set only by the destructor, so a reading finished during shutdown is
        // discarded rather than delivered.
        if (m_cancel)
            continue;
        // Should the context go before the call runs, the call goes with it.
        QMetaObject::invokeMethod(
            job.context, [done = std::move(job.done), result] { done(result); },
            Qt::QueuedConnection);
    }
}

} // namespace hb::studio
