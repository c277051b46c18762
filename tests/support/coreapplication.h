// SPDX-License-Identifier: GPL-3.0-or-later
// A QCoreApplication for the whole run of a GoogleTest program (event queues, queued calls,
// other threads' results): include once, in one file of the program.
#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace hb::test {

class CoreApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
};

[[maybe_unused]] inline auto *const g_coreApplication =
    ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace hb::test
