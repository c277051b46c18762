// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/frame/prefsdialog.h"

#include "platform/filedialog.h"
#include "prefs/frame/label3d.h"
#include "prefs/frame/outlookbar.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace hb::prefs {

// Returns the editors' font. The desktop's general font is taken first, Verdana replaces its
// family when installed, and the size is then set to 8 points in either case.
QFont editorFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (QFontDatabase::hasFamily(QStringLiteral("Verdana")))
        f.setFamily(QStringLiteral("Verdana"));
    f.setPointSize(8);
    return f;
}

QString askForLogFile(QWidget *parent, const QString &current)
{
    // An empty result is taken as a cancel by chooseLogFile.
    return platform::chooseFile(
        platform::FileDialogKind::SaveFile, QStringLiteral("Save Log File As:"), current,
        {QStringLiteral("Text Files (*.txt *.TXT)"), QStringLiteral("All Files (*)")},
        QStringLiteral("txt"), parent);
}

// The frame is laid out as the bar and the stacked notebook side by side, a sunken line, then the
// mark and OK, Cancel and Apply. A subclass adds its pages through addPage. Apply and OK both go
// through apply(), which is the subclass's writeSettings(), and OK closes the dialog only when
// that returns true. A 100 ms timer keeps calling the subclass's updateEnabledStates() while the
// event loop runs, so dependent controls follow the others without a connection to each control.
PrefsDialog::PrefsDialog(const QString &objectName, const QString &caption,
                         const QString &programTitle, const QString &barPageTitle,
                         const QString &settingsPath, QWidget *parent)
    : QDialog(parent), m_settingsPath(settingsPath), m_programTitle(programTitle),
      m_bar(new OutlookBar(barPageTitle, this)), m_pages(new QStackedWidget(this)),
      m_timer(new QTimer(this))
{
    setObjectName(objectName);
    setWindowTitle(caption);
    // A dialog border without border icons: no close, minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(editorFont());
    setFixedSize(417, 279);

    m_pages->setObjectName(QStringLiteral("Notebook"));

    auto *okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("OK"));
    // Enter presses OK; the other two buttons have autoDefault off, so giving them focus does not
    // take Enter away from OK.
    okButton->setDefault(true);
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("Cancel"));
    cancelButton->setAutoDefault(false);
    auto *applyButton = new QPushButton(QStringLiteral("Apply"), this);
    applyButton->setObjectName(QStringLiteral("Apply"));
    applyButton->setAutoDefault(false);
    for (QPushButton *b : {okButton, cancelButton, applyButton})
        b->setFixedWidth(75);

    auto *mark = new Label3D(QStringLiteral("Orvanta"), this);
    mark->setObjectName(QStringLiteral("Orvanta"));
    // Disabled, the Label3D paints the mark in the mid grey of the palette.
    mark->setEnabled(false);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    m_bar->setFixedWidth(92);
    top->addWidget(m_bar);
    top->addWidget(m_pages, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(mark);
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    buttons->addWidget(applyButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(5);
    layout->addLayout(top, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    connect(m_bar, &OutlookBar::clicked, this, &PrefsDialog::showPage);
    connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
    // When the write fails, the dialog stays open with the values the user entered.
    connect(okButton, &QPushButton::clicked, this, [this] {
        if (apply())
            accept();
    });
    // Cancel rejects the dialog without calling apply(), so nothing is written.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    m_timer->setObjectName(QStringLiteral("EnablingTimer"));
    m_timer->setInterval(100);
    // Each tick reevaluates every dependent control, whichever control changed.
    connect(m_timer, &QTimer::timeout, this, [this] { updateEnabledStates(); });
    m_timer->start();
}

QWidget *PrefsDialog::addPage(const QString &name, const QString &picture)
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(name + QStringLiteral("Page"));
    m_pages->addWidget(page);
    // The page and its button are appended in the same call, so the button's id equals the page's
    // stack index, which showPage relies on.
    m_bar->addButton(name, QIcon(picture), QStringLiteral("bar") + name);
    // The stack shows its first page as soon as it has one, so the first button is marked to
    // match.
    if (m_pages->count() == 1)
        m_bar->setCurrent(0);
    return page;
}

int PrefsDialog::currentPage() const
{
    return m_pages->currentIndex();
}

void PrefsDialog::showPage(int index)
{
    // An out-of-range index leaves both the notebook and the bar unchanged.
    if (index < 0 || index >= m_pages->count())
        return;
    m_pages->setCurrentIndex(index);
    // Keeps the bar in step when showPage is called directly; setCurrent does not emit clicked(),
    // so this does not call showPage again.
    m_bar->setCurrent(index);
}

bool PrefsDialog::apply()
{
    // Any error box comes from the subclass's writeSettings, as TZip::writeSettings shows it.
    return writeSettings();
}

void PrefsDialog::chooseLogFile(QLineEdit *target)
{
    const QString chosen = askForLogFile(this, target->text());
    // An empty path means the dialog was cancelled, and the edit keeps its text.
    if (!chosen.isEmpty())
        target->setText(chosen);
}

} // namespace hb::prefs
