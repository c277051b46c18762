// SPDX-License-Identifier: GPL-3.0-or-later
// What the operations' tests share: a StudioContext without windows that records what the
// operations ask of it, waiting for the model's readings, boxes and file dialogs answered in
// process and recorded, and the hash of a file's bytes.
#pragma once

#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"
#include "studio/operations/operation.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>

#include <deque>
#include <mutex>
#include <vector>

namespace hb::studio::test {

// What the operations see of a Studio, recorded.
class FakeContext : public StudioContext
{
public:
    Neighborhood tree;
    StudioState current;
    QStringList calls;

    Neighborhood &model() override { return tree; }
    StudioState state() override { return current; }
    void showStatus(const QString &text) override { calls << QStringLiteral("status ") + text; }
    void setViewStyle(int s) override { calls << QStringLiteral("style %1").arg(s); }
    void stepViewStyle() override { calls << QStringLiteral("step style"); }
    void setSortKey(int k) override { calls << QStringLiteral("key %1").arg(k); }
    void stepSortKey() override { calls << QStringLiteral("step key"); }
    void showTaskList() override { calls << QStringLiteral("task list"); }
    void terminateStudio() override { calls << QStringLiteral("terminate"); }
    QObject *dialogParent() override { return nullptr; }
    void compressDropped(const CompressDrop &) override { calls << QStringLiteral("compress"); }
    void viewEntry(const ViewRequest &r) override
    {
        calls << QStringLiteral("view ") + r.entryPath;
    }
};

// Lets the event loop run until the model reads nothing (a minute at most).
inline bool settle(Neighborhood &model)
{
    QElapsedTimer timer;
    timer.start();
    while (model.isReading() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
    return !model.isReading();
}

// Opens path and waits for the reading; true when the zip file is open then.
inline bool openNow(Neighborhood &model, const QString &path)
{
    bool opened = false;
    if (model.OpenZip(path, nullptr, [&](bool ok) { opened = ok; }) != OpenResult::Started)
        return false;
    settle(model);
    return opened;
}

// Runs the event loop until done() holds (a minute at most).
template <typename Done> bool waitUntil(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return done();
}

// Every box of the process, answered in turn from answers (then with its default) and recorded;
// boxes may come from any thread.
class BoxRecorder
{
public:
    explicit BoxRecorder(std::vector<platform::MsgButton> answers = {})
        : m_answers(answers.begin(), answers.end())
    {
        m_previous = platform::setMessageBoxHandler([this](const platform::MessageBoxRequest &r) {
            std::lock_guard lock(m_mutex);
            m_boxes.push_back(r);
            platform::MessageBoxAnswer a;
            a.button =
                r.buttons.empty() ? platform::MsgButton::Ok : r.buttons[size_t(r.defaultIndex)];
            if (!m_answers.empty()) {
                a.button = m_answers.front();
                m_answers.pop_front();
            }
            return a;
        });
    }
    ~BoxRecorder() { platform::setMessageBoxHandler(m_previous); }

    std::vector<platform::MessageBoxRequest> boxes() const
    {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &b : boxes())
            out << b.caption + QStringLiteral(": ") + b.text;
        return out;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_boxes.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<platform::MsgButton> m_answers;
    std::vector<platform::MessageBoxRequest> m_boxes;
    platform::MessageBoxHandler m_previous;
};

// Every file dialog of the process answered in turn (a list of paths; an empty list cancels).
class DialogAnswers
{
public:
    explicit DialogAnswers(std::vector<QStringList> answers)
        : m_answers(answers.begin(), answers.end())
    {
        m_previous = platform::setFileDialogHandler([this](const platform::FileDialogRequest &r) {
            requests.push_back(r);
            platform::FileDialogAnswer a;
            if (!m_answers.empty()) {
                a.paths = m_answers.front();
                a.accepted = !a.paths.isEmpty();
                m_answers.pop_front();
            }
            return a;
        });
    }
    ~DialogAnswers() { platform::setFileDialogHandler(m_previous); }

    std::vector<platform::FileDialogRequest> requests;

private:
    std::deque<QStringList> m_answers;
    platform::FileDialogHandler m_previous;
};

// The SHA-256 of a file's bytes (empty when it cannot be read).
inline QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

} // namespace hb::studio::test
