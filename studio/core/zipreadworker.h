// SPDX-License-Identifier: GPL-3.0-or-later
// The thread that reads zip directories for the Zip Neighborhood, one after the other, each with
// a TUnzipFile of its own (readZipDirectory). Results are handed back to the thread of a context
// object through its event queue; a result whose context has gone is dropped.
//
// The owner destroys the worker before what the results would reach: the destructor cancels the
// reading in progress (at its next entry, or a wait for another process's lock) and waits for the
// thread to end.
#pragma once

#include "studio/core/zipdirectory.h"

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace hb::studio {

class ZipReadWorker
{
public:
    using Done = std::function<void(std::shared_ptr<ZipDirectory>)>;

    ZipReadWorker() = default;
    ~ZipReadWorker();
    ZipReadWorker(const ZipReadWorker &) = delete;
    ZipReadWorker &operator=(const ZipReadWorker &) = delete;

    // Where libhbunzip32.so is (empty: the program's folders); for the readings that follow.
    void setLibraryFolders(const QStringList &folders);

    // Reads path on the worker's thread; done then runs on context's thread.
    void read(const QString &path, QObject *context, Done done);

private:
    struct Job
    {
        QString path;
        QObject *context = nullptr;
        Done done;
    };
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    QStringList m_folders;
    bool m_stopping = false;
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};

} // namespace hb::studio
