// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/packaging/sfx/sxthread.h"

#include <QMetaObject>
#include <QPointer>

namespace hb::studio::sfx {

// Both progress hooks go through post, so the builder's thread only queues calls. The builder
// keeps a reference to *m_factory, which is declared before m_builder and therefore outlives it.
SX::SX(std::unique_ptr<PackageFactory> factory, BuildRequest request, QObject *receiver,
       Callbacks callbacks)
    : m_factory(std::move(factory)), m_request(std::move(request)), m_receiver(receiver),
      m_callbacks(std::move(callbacks))
{
    BuildProgress progress;
    progress.preparingSetup = [this] { post(m_callbacks.preparingSetup); };
    progress.makingExecutable = [this] { post(m_callbacks.makingExecutable); };
    m_builder = std::make_unique<PackageBuilder>(*m_factory, progress);
}

SX::~SX()
{
    // Waiting here makes run() return before any member it uses is destroyed.
    wait();
}

void SX::cancel()
{
    *m_abandoned = true;
    m_builder->cancel();
}

void SX::post(std::function<void()> call)
{
    if (!call || *m_abandoned)
        return;
    // The call may run after this thread object is gone: it holds only what it needs.
    QPointer<QObject> receiver(m_receiver);
    QMetaObject::invokeMethod(
        m_receiver,
        [receiver, abandoned = m_abandoned, call] {
            if (receiver && !*abandoned)
                call();
        },
        Qt::QueuedConnection);
}

void SX::run()
{
    const BuildResult result = m_builder->run(m_request);
    if (m_callbacks.finished)
        post([finished = m_callbacks.finished, result] { finished(result); });
}

} // namespace hb::studio::sfx
