// SPDX-License-Identifier: GPL-3.0-or-later
// TFindWait: "Loading Zip Files...", shown modally while a find request from the shell loads every
// linked zip file before the search window opens. It cannot be closed by the user; it closes when
// the request has been served. While shown it copies the main window's status line into its file
// label every 100 ms, so it names the zip file being read.
#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>

class QLabel;

namespace hb::studio {

class TFindWait : public QDialog
{
    Q_OBJECT
public:
    explicit TFindWait(QWidget *parent = nullptr);

    // Where the text for the file label comes from (the main window's status line).
    void setStatusSource(std::function<QString()> source) { m_source = std::move(source); }
    QLabel *note() const { return m_note; }
    QTimer &copyTimer() { return m_timer; }

    // Closes the window from the program (the user cannot).
    void finish();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override {}

private:
    void copyStatus();

    QLabel *m_note;
    QWidget *m_animation;
    QTimer m_timer;
    std::function<QString()> m_source;
    bool m_finishing = false;
};

} // namespace hb::studio
