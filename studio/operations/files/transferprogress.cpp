// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/files/transferprogress.h"

#include "engines/frame/pathlabel.h"

#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <thread>

namespace hb::studio {

namespace {

// What the transfer's thread and the window share.
struct Shared
{
    // The worker's tick writes these and the window's poll reads them; they are atomic because
    // they cross threads.
    std::atomic<quint64> done{0}, total{0};
    // cancel goes from the window to the worker through the tick's answer; finished tells poll to
    // close the window.
    std::atomic<bool> waiting{false}, cancel{false}, finished{false};
    // The caller reads it only after join, so the thread's write is complete by then.
    TransferResult result; // written by the thread before finished is set
};

// The window learns the thread's state only by polling Shared every 100 ms; the thread never
// touches the widgets.
class TTransferProgress : public QDialog
{
public:
    TTransferProgress(QWidget *parent, const QString &title, const TransferRequest &request,
                      std::shared_ptr<Shared> shared)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
          m_shared(std::move(shared)), m_source(request.source)
    {
        setObjectName(QStringLiteral("TTransferProgress"));
        setWindowTitle(title);
        setModal(true);
        auto *layout = new QVBoxLayout(this);
        auto *from = new engines::PathLabel(u'/', this);
        from->setObjectName(QStringLiteral("lFrom"));
        from->setPath(request.source);
        auto *to = new engines::PathLabel(u'/', this);
        to->setObjectName(QStringLiteral("lTo"));
        to->setPath(request.target);
        m_state = new QLabel(this);
        m_state->setObjectName(QStringLiteral("lState"));
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("pbTransfer"));
        // The bar shows a percentage, so 64-bit byte counts never have to fit QProgressBar's int
        // range.
        m_bar->setRange(0, 100);
        m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
        m_cancel->setObjectName(QStringLiteral("bCancel"));
        layout->addWidget(new QLabel(QStringLiteral("From:"), this));
        layout->addWidget(from);
        layout->addWidget(new QLabel(QStringLiteral("To:"), this));
        layout->addWidget(to);
        layout->addWidget(m_state);
        layout->addWidget(m_bar);
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(m_cancel);
        layout->addLayout(row);
        setFixedWidth(380);
        connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
        m_poll.setInterval(100);
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        // Polling starts before exec, so a transfer that ends at once still closes the window on
        // the first timeout.
        m_poll.start();
    }

    void poll()
    {
        if (m_shared->finished.load()) {
            m_poll.stop();
            // accept ends the exec in runTransferWithProgress; this is the only way the window
            // closes.
            QDialog::accept();
            return;
        }
        const quint64 total = m_shared->total.load();
        // The value is done * 100 / total; for example, 3,000 of 12,000 bytes gives 25. A total of
        // 0 shows 0 and avoids dividing by zero.
        m_bar->setValue(total ? int(m_shared->done.load() * 100 / total) : 0);
        // The label is cleared again once the lock is no longer waited for.
        m_state->setText(m_shared->waiting.load() ? QStringLiteral("Waiting: ") + m_source
                                                  : QString());
    }

protected:
    // Escape and other rejects only cancel; the window stays open until the worker finishes.
    void reject() override { cancel(); }
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        cancel();
    }

private:
    void cancel()
    {
        // The worker sees this at its next tick, whose false answer cancels the transfer. The
        // window still closes only through finished.
        m_shared->cancel = true;
        m_cancel->setText(QStringLiteral("Wait..."));
        m_cancel->setEnabled(false);
    }

    std::shared_ptr<Shared> m_shared;
    QString m_source;
    QLabel *m_state = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer m_poll;
};

} // namespace

TransferResult runTransferWithProgress(QWidget *parent, const QString &title,
                                       const TransferRequest &request)
{
    auto shared = std::make_shared<Shared>();
    // request is captured by value, so the thread keeps its own copy. shared keeps the state alive
    // for both the thread and the window.
    std::thread worker([shared, request] {
        shared->result = transferFile(request, [&](const TransferProgress &p) {
            shared->done = p.done;
            shared->total = p.total;
            shared->waiting = p.waiting;
            // Answering false asks transferFile to cancel.
            return !shared->cancel.load();
        });
        // Set after result is stored, so finished being seen means the result is in place.
        shared->finished = true;
    });
    TTransferProgress window(parent, title, request, shared);
    // exec runs a nested event loop until poll accepts; a cancel does not end it early.
    window.exec();
    // The join comes after the window has closed; finished is already set, so the thread is only
    // returning.
    worker.join();
    return shared->result;
}

} // namespace hb::studio
