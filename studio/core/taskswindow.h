// SPDX-License-Identifier: GPL-3.0-or-later
// TTasks: "Active Harbel Task List:", the window in which the user sees the running tasks and may
// end one.
#pragma once

#include <QDialog>
#include <QTimer>

class QListWidget;
class QPushButton;

namespace hb::studio {

class TaskRegistry;

class TTasks : public QDialog
{
    Q_OBJECT
public:
    explicit TTasks(TaskRegistry &registry, QWidget *parent = nullptr);
    ~TTasks() override;

    QListWidget *list() const { return m_list; }
    QPushButton *terminateButton() const { return m_terminate; }
    QPushButton *closeButton() const { return m_close; }

    // Merges every request that comes within 100 ms into one refresh; callable from any thread.
    void requestRefresh();
    bool refreshPending() const { return m_timer.isActive(); }

Q_SIGNALS:
    void refreshed();

public Q_SLOTS:
    void refresh();
    void terminateSelected();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TaskRegistry &m_registry;
    QListWidget *m_list;
    QPushButton *m_terminate;
    QPushButton *m_close;
    QTimer m_timer;
};

} // namespace hb::studio
