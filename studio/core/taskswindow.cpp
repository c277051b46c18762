// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/taskswindow.h"

#include "platform/messagebox.h"
#include "studio/core/taskregistry.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace hb::studio {

// Builds the widgets and wires the refresh timer. It also registers a refresh callback with the
// registry, which the destructor clears, so the registry must outlive the dialog.
TTasks::TTasks(TaskRegistry &registry, QWidget *parent)
    : QDialog(parent), m_registry(registry), m_list(new QListWidget(this)),
      m_terminate(new QPushButton(QStringLiteral("Terminate"), this)),
      m_close(new QPushButton(QStringLiteral("Close"), this))
{
    setObjectName(QStringLiteral("TTasks"));
    setWindowTitle(QStringLiteral("Active Harbel Task List:"));
    // CustomizeWindowHint limits the frame to the hints listed here: a title and a close button,
    // with no minimize or maximize buttons. The window stays above others.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    // Not modal, so the rest of the application stays usable while the list is open.
    setModal(false);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto *top = new QLabel(QStringLiteral("Below is a list of active tasks that are running as part "
                                          "of Harbel. You may terminate tasks if you do not need "
                                          "them anymore."),
                           this);
    top->setWordWrap(true);
    auto *bottom = new QLabel(QStringLiteral("Select a task, then click Terminate. Or, click Close "
                                             "to dismiss this window."),
                              this);
    bottom->setWordWrap(true);
    m_list->setObjectName(QStringLiteral("lbTasks"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_terminate->setObjectName(QStringLiteral("bTerminate"));
    m_close->setObjectName(QStringLiteral("bClose"));

    auto *header = new QHBoxLayout;
    header->addWidget(icon);
    header->addWidget(top, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_terminate);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_list, 1);
    layout->addWidget(bottom);
    layout->addLayout(buttons);
    // The size is fixed, so rect() is already final when centering. For example, with an
    // available-area center of (960,540) and a 377x205 rect whose center is (188,102), the
    // top-left corner lands at (772,438).
    setFixedSize(377, 205);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // A single-shot 100 ms timer: the first request starts it, and later requests find it active
    // and do nothing. A burst of changes therefore gives one refresh, 100 ms after its first
    // request.
    m_timer.setSingleShot(true);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &TTasks::refresh);
    connect(m_terminate, &QPushButton::clicked, this, &TTasks::terminateSelected);
    connect(m_close, &QPushButton::clicked, this, &QDialog::hide);
    // The registry calls this from task threads; requestRefresh moves the work to the dialog's
    // thread.
    m_registry.setRefreshRequest([this] { requestRefresh(); });
}

TTasks::~TTasks()
{
    // Cleared so the registry can no longer call into a destroyed dialog.
    m_registry.setRefreshRequest({});
}

void TTasks::requestRefresh()
{
    // Registry changes come from task threads; the timer lives on the user-interface thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // With AutoConnection the lambda runs at once on the dialog's thread and is queued
            // from any other thread, so the timer is only touched on its own thread.
            if (!m_timer.isActive())
                m_timer.start();
        },
        Qt::AutoConnection);
}

void TTasks::refresh()
{
    // The list is rebuilt from scratch, so any current selection is lost on each refresh.
    m_list->clear();
    for (const QString &name : m_registry.refreshList())
        m_list->addItem(name);
    Q_EMIT refreshed();
}

void TTasks::terminateSelected()
{
    QListWidgetItem *item = m_list->currentItem();
    // A current item can exist without being selected; both are required before anything is
    // offered for termination.
    if (!item || !item->isSelected())
        return;
    const QString name = item->text();
    const platform::MsgButton answer =
        platform::messageBox(name, QStringLiteral("Really End Task?"), platform::MsgIcon::Question,
                             {platform::MsgButton::Yes, platform::MsgButton::No});
    if (answer != platform::MsgButton::Yes)
        return;
    // A nonzero return is an error code and is reported; zero means success. In both cases the
    // list is refreshed afterwards.
    if (const int error = m_registry.terminateTask(name))
        platform::messageBox(QStringLiteral("Error code: ") + QString::number(error),
                             QStringLiteral("Unable to Terminate Task!"), platform::MsgIcon::Error);
    requestRefresh();
}

void TTasks::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Hiding the dialog does not stop registry callbacks, but the list is still reloaded each time
    // it is shown, at most 100 ms later.
    requestRefresh();
}

} // namespace hb::studio
