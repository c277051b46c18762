// SPDX-License-Identifier: GPL-3.0-or-later
// SX: the builder's thread. It runs one PackageBuilder and hands the progress labels and the
// result to the wizard through queued calls onto the user-interface thread (never blocking, so
// a wizard that waits for an abandoned build at the program's end cannot wait for itself). A new
// thread serves each build.
#pragma once

#include "studio/packaging/sfx/packagebuilder.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace hb::studio::sfx {

class SX : public QThread
{
public:
    struct Callbacks
    {
        std::function<void()> preparingSetup;
        std::function<void()> makingExecutable;
        std::function<void(const BuildResult &)> finished;
    };
    // The callbacks run on receiver's thread while receiver lives.
    SX(std::unique_ptr<PackageFactory> factory, BuildRequest request, QObject *receiver,
       Callbacks callbacks);
    ~SX() override;

    // Stops the build at its next step (or the factory at its next piece); the callbacks are
    // not called any more.
    void cancel();

protected:
    void run() override;

private:
    void post(std::function<void()> call);

    std::unique_ptr<PackageFactory> m_factory;
    BuildRequest m_request;
    QObject *m_receiver;
    Callbacks m_callbacks;
    std::unique_ptr<PackageBuilder> m_builder;
    std::shared_ptr<std::atomic<bool>> m_abandoned = std::make_shared<std::atomic<bool>>(false);
};

} // namespace hb::studio::sfx
