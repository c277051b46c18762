// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/repair/trwizard.h"

#include "platform/filedialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace hb::studio {

// The hints ask for a title bar, a system menu and a minimize button only. Closing goes through
// closeEvent and onClose.
TrWizard::TrWizard(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("TrWizard"));
    setWindowTitle(QStringLiteral("Orvanta Repair"));
    auto *layout = new QVBoxLayout(this);
    title = new QLabel(QStringLiteral("Repair Zip File"), this);
    title->setObjectName(QStringLiteral("title"));
    QFont big = title->font();
    big.setBold(true);
    // The title is bold at 1.4 times the default point size; for example, 9 pt becomes 12.6 pt.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    layout->addWidget(title);

    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    Intro = new QWidget(pages);
    Intro->setObjectName(QStringLiteral("Intro"));
    auto *page = new QVBoxLayout(Intro);
    page->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("If you are having trouble using a zip file, you can try "
                                       "repairing it. But make sure you have a safe copy of the "
                                       "file you are trying to repair before proceeding."),
                        Intro);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    page->addWidget(Label1);
    auto *file = new QHBoxLayout;
    rtRepair = new QLineEdit(Intro);
    rtRepair->setObjectName(QStringLiteral("rtRepair"));
    file->addWidget(rtRepair, 1);
    ebBrowse = new QPushButton(QStringLiteral("Select..."), Intro);
    ebBrowse->setObjectName(QStringLiteral("ebBrowse"));
    file->addWidget(ebBrowse);
    page->addLayout(file);
    safe = new QCheckBox(QStringLiteral("Make safe copy automatically."), Intro);
    safe->setObjectName(QStringLiteral("safe"));
    // A safe copy is on by default, so settings() gives safeCopy true unless the user clears it.
    safe->setChecked(true);
    page->addWidget(safe);
    Label2 = new QLabel(QStringLiteral("Choose a repair method:"), Intro);
    Label2->setObjectName(QStringLiteral("Label2"));
    page->addWidget(Label2);
    firstaid = new QRadioButton(QStringLiteral("First - Aid  (for files that are not badly "
                                               "damaged, such as a broken download). "
                                               "Recommended."),
                                Intro);
    firstaid->setObjectName(QStringLiteral("firstaid"));
    // The two radio buttons share the parent Intro, so Qt makes them exclusive. First Aid is
    // checked at the start, so one method is always chosen.
    firstaid->setChecked(true);
    page->addWidget(firstaid);
    surgery = new QRadioButton(
        QStringLiteral("Surgery (for badly damaged files). Use only if First - Aid does not help."),
        Intro);
    surgery->setObjectName(QStringLiteral("surgery"));
    page->addWidget(surgery);
    page->addStretch();
    // Intro is the only page in the stack, so showIntro always has it to show.
    pages->addWidget(Intro);
    layout->addWidget(pages, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    ToolbarButton977 = new QPushButton(QStringLiteral("Repair"), this);
    ToolbarButton977->setObjectName(QStringLiteral("ToolbarButton977"));
    buttons->addWidget(ToolbarButton977);
    rCancel = new QPushButton(QStringLiteral("Close"), this);
    rCancel->setObjectName(QStringLiteral("rCancel"));
    buttons->addWidget(rCancel);
    layout->addLayout(buttons);
    // Wide enough for the method texts whole (they do not wrap).
    setFixedSize(sizeHint().expandedTo(QSize(480, 330)));
    // Enter in the path field starts nothing by itself.
    for (QPushButton *b : {ebBrowse, ToolbarButton977, rCancel})
        b->setAutoDefault(false);

    // Repair and Close only call the owner's callbacks. While onRepair or onClose is unset,
    // clicking the button does nothing.
    connect(ebBrowse, &QPushButton::clicked, this, &TrWizard::browse);
    connect(ToolbarButton977, &QPushButton::clicked, this, [this] {
        if (onRepair)
            onRepair();
    });
    connect(rCancel, &QPushButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
}

// Reads the controls as they stand. The target is the raw field text, not checked here. The method
// is Surgery only when that button is checked; otherwise it is FirstAid.
RepairSettings TrWizard::settings() const
{
    RepairSettings s;
    s.target = rtRepair->text();
    s.method = surgery->isChecked() ? RepairMethod::Surgery : RepairMethod::FirstAid;
    s.safeCopy = safe->isChecked();
    return s;
}

void TrWizard::showIntro()
{
    pages->setCurrentWidget(Intro);
}

// The dialog opens from whatever the field holds. If it is cancelled or returns an empty path, the
// field keeps its old text.
void TrWizard::browse()
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::OpenFile;
    request.caption = QStringLiteral("Choose the File to Repair");
    request.folder = rtRepair->text();
    request.filters = {QStringLiteral("ZIP Files (*.ZIP *.zip)"), QStringLiteral("All Files (*)")};
    request.parent = this;
    const platform::FileDialogAnswer answer = platform::showFileDialog(request);
    if (answer.accepted && !answer.path().isEmpty())
        rtRepair->setText(answer.path());
}

// Ignoring the event keeps the window open. Whether it closes is up to onClose, and with no
// onClose set, the title bar's close does nothing.
void TrWizard::closeEvent(QCloseEvent *event)
{
    // The title bar's close is "Close".
    event->ignore();
    if (onClose)
        onClose();
}

// QDialog would reject on Escape. Here Escape goes to onClose and stops there, while every other
// key keeps the dialog's usual handling.
void TrWizard::keyPressEvent(QKeyEvent *event)
{
    // Escape is "Close" too, never a silent reject past the owner.
    if (event->key() == Qt::Key_Escape) {
        if (onClose)
            onClose();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace hb::studio
