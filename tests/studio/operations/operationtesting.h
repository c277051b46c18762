// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the engine operations share: a QApplication for the whole run (include this
// header in one file of a program), boxes answered and recorded, a zip file read into a model.
#pragma once

#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"

#include <QApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace hb::studio::test {

class ApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};
[[maybe_unused]] inline auto *const g_application =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Every box of this process (from any thread) answered with its first button and recorded.
class RecordedBoxes
{
public:
    RecordedBoxes()
    {
        platform::setMessageBoxHandler([this](const platform::MessageBoxRequest &box) {
            std::lock_guard lock(m_mutex);
            m_boxes.push_back(box);
            platform::MessageBoxAnswer answer;
            answer.button = box.buttons.empty() ? platform::MsgButton::Ok : box.buttons.front();
            return answer;
        });
    }
    ~RecordedBoxes() { platform::setMessageBoxHandler({}); }
    RecordedBoxes(const RecordedBoxes &) = delete;
    RecordedBoxes &operator=(const RecordedBoxes &) = delete;

    std::vector<platform::MessageBoxRequest> boxes() const
    {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }
    // "caption: text", in order.
    QStringList texts() const
    {
        QStringList out;
        for (const platform::MessageBoxRequest &box : boxes())
            out << box.caption + QStringLiteral(": ") + box.text;
        return out;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_boxes.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<platform::MessageBoxRequest> m_boxes;
};

// Reads the zip file into the model and waits for the reading.
inline bool openNow(Neighborhood &model, const QString &path)
{
    bool opened = false;
    if (model.OpenZip(path, nullptr, [&](bool ok) { opened = ok; }) != OpenResult::Started)
        return false;
    while (model.isReading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return opened;
}

} // namespace hb::studio::test
