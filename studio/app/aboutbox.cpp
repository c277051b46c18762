// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/app/aboutbox.h"

#include "platform/messagebox.h"
#include "platform/process.h"
#include "platform/versionstamp.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVBoxLayout>

namespace hb::studio {

const std::vector<VersionLine> &aboutVersionLines()
{
    // Built once, on first call. The files are relative to the Studio folder, which the
    // constructor prepends by plain concatenation, so that folder must end with a slash.
    static const std::vector<VersionLine> lines{
        {u"Studio Version: ", u"hbstudio"},
        {u"Setup Wizard Version: ", u"hbwizard"},
        {u"Quick Zip Version: ", u"hbquickpack"},
        {u"Quick Unzip Version: ", u"hbquickunpack"},
        {u"Zip Engine Version: ", u"ExecutableEngine/hbpacker"},
        {u"Unzip Engine Version: ", u"ExecutableEngine/hbunpacker"},
        {u"Test Engine Version: ", u"ExecutableEngine/hbtester"},
        {u"Self Extract Library Version: ", u"libpkfactry.so"},
        {u"Zip Library Version: ", u"libhbzip32.so"},
        {u"Unzip Library Version: ", u"libhbunzip32.so"},
    };
    return lines;
}

QString versionText(const QString &path)
{
    // A missing file is told apart from a present one whose stamp comes back empty, which shows as
    // "unknown".
    if (!QFileInfo::exists(path))
        return QStringLiteral("not installed");
    const QString stamp = platform::readVersionStamp(path);
    return stamp.isEmpty() ? QStringLiteral("unknown") : stamp;
}

QString webHomeAddress()
{
    return QStringLiteral("https://harbel.example.org/");
}
QString webUpgradeAddress()
{
    return QStringLiteral("https://harbel.example.org/download/");
}
QString webPartnershipAddress()
{
    return QStringLiteral("https://harbel.example.org/partners/");
}
QString mailAddress()
{
    return QStringLiteral("mailto:feedback@harbel.example.org");
}

void playSoundDetached(const QString &wavPath)
{
    if (!QFileInfo::exists(wavPath))
        return;
    // paplay is preferred; aplay gets -q to keep it quiet. With neither found, nothing plays and
    // nothing is reported.
    if (const QString paplay = QStandardPaths::findExecutable(QStringLiteral("paplay"));
        !paplay.isEmpty()) {
        platform::startDetached(paplay, {wavPath});
    } else if (const QString aplay = QStandardPaths::findExecutable(QStringLiteral("aplay"));
               !aplay.isEmpty()) {
        platform::startDetached(aplay, {QStringLiteral("-q"), wavPath});
    }
}

void showAboutSystem()
{
    // "About System# ": the caption is the text before "#", the first line the text after it.
    const QString application = QStringLiteral("About System# ");
    // "#" sits at index 12, so the caption is "About System" and the first line a single blank.
    const qsizetype hash = application.indexOf(u'#');
    const QString caption = application.left(hash);
    const QString first = application.mid(hash + 1);
    // Lines in order: the blank first line, the thanks, an empty line, the system name, the kernel
    // type and version, and the running Qt version.
    const QString text = first + u'\n' + QStringLiteral("Thanks for using Harbix!") +
                         QStringLiteral("\n\n") + QSysInfo::prettyProductName() +
                         QStringLiteral("\nKernel: ") + QSysInfo::kernelType() + u' ' +
                         QSysInfo::kernelVersion() + QStringLiteral("\nQt ") +
                         QString::fromLatin1(qVersion());
    platform::messageBox(text, caption, platform::MsgIcon::Information);
}

AddressLabel::AddressLabel(const QString &address, QWidget *parent)
    : QLabel(parent), m_address(address)
{
    // A mailto: prefix (7 characters) is hidden from the shown text but kept in m_address, so
    // opening still gets the full address.
    QString shown = address;
    if (shown.startsWith(u"mailto:"))
        shown = shown.mid(7);
    // Escaped because the text is shown as rich text, underlined.
    setText(QStringLiteral("<u>") + shown.toHtmlEscaped() + QStringLiteral("</u>"));
    setTextFormat(Qt::RichText);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("color: #1a4fa0;"));
}

void AddressLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Nothing happens while open is unset.
    if (open)
        open(m_address);
}

void AddressLabel::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("Copy"));
    // Copy puts the address on the clipboard without its mailto: prefix; dismissing the menu
    // copies nothing.
    if (menu.exec(event->globalPos()) == copy) {
        QString text = m_address;
        if (text.startsWith(u"mailto:"))
            text = text.mid(7);
        QGuiApplication::clipboard()->setText(text);
    }
}

TfAbout::TfAbout(const QString &studioFolder, QWidget *parent)
    : QDialog(parent), m_folder(studioFolder)
{
    setObjectName(QStringLiteral("TfAbout"));
    setWindowTitle(QStringLiteral("About Orvanta Harbel"));
    setModal(true);
    // Defaults to the detached player. Tests may replace it before showing, since showEvent reads
    // it on each showing.
    playSound = playSoundDetached;

    // Three pages in order: product, versions, credits. turnTo keeps the index within them.
    m_pages = new QStackedWidget(this);

    auto *product = new QWidget;
    auto *pl = new QVBoxLayout(product);
    auto *name = new QLabel(QStringLiteral("Orvanta Harbel 98"));
    QFont big = name->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    name->setFont(big);
    pl->addWidget(name);
    pl->addWidget(new QLabel(QStringLiteral("The zip archive manager: the Studio, its engines, "
                                            "wizards and desktop extensions.")));
    pl->addWidget(new QLabel(QStringLiteral("Version ") + platform::ownVersion()));
    pl->addWidget(new QLabel(QStringLiteral("Free software under the GNU General Public "
                                            "License, version 3 or later.")));
    pl->addStretch();
    // Every label on the product page wraps, the enlarged name included.
    for (QLabel *l : product->findChildren<QLabel *>())
        l->setWordWrap(true);
    m_pages->addWidget(product);

    auto *versions = new QWidget;
    auto *form = new QFormLayout(versions);
    for (const VersionLine &line : aboutVersionLines()) {
        // Each version is read once, when the dialog is built; a file installed later shows only
        // in a new dialog.
        auto *value = new QLabel(versionText(studioFolder + QString::fromUtf16(line.file)));
        // The label text doubles as the object name, so versionLabel can find the value label by
        // it.
        value->setObjectName(QString::fromUtf16(line.label));
        form->addRow(QString::fromUtf16(line.label), value);
    }
    m_pages->addWidget(versions);

    auto *credits = new QWidget;
    auto *cl = new QVBoxLayout(credits);
    auto *thanks = new QLabel(QStringLiteral(
        "Built on Qt, zlib, libdeflate, liblzma, libzstd, libbz2, mbedTLS and OpenSSL. Thanks to "
        "their authors, and to everyone who sent comments, bugs and suggestions."));
    thanks->setWordWrap(true);
    cl->addWidget(thanks);
    for (const QString &address : {webHomeAddress(), mailAddress()}) {
        auto *label = new AddressLabel(address);
        label->setObjectName(address.startsWith(u"mailto:") ? QStringLiteral("lMail")
                                                            : QStringLiteral("lWeb"));
        cl->addWidget(label);
    }
    cl->addStretch();
    m_pages->addWidget(credits);

    m_back = new QPushButton(QStringLiteral("Back"), this);
    m_next = new QPushButton(QStringLiteral("Next"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    // Back and Next step by one page. turnTo clamps the index, so a step past either end stays on
    // the same page.
    connect(m_back, &QPushButton::clicked, this, [this] { turnTo(m_pages->currentIndex() - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { turnTo(m_pages->currentIndex() + 1); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);
    resize(420, 300);
    // Starts on the first page with Back disabled.
    turnTo(0);
}

QLabel *TfAbout::versionLabel(const QString &label) const
{
    // Null when no child label carries that name.
    return findChild<QLabel *>(label);
}

void TfAbout::turnTo(int page)
{
    // Clamped to 0 through count-1; with three pages, 3 becomes 2 and -1 becomes 0.
    page = std::clamp(page, 0, m_pages->count() - 1);
    m_pages->setCurrentIndex(page);
    m_back->setEnabled(page > 0);
    m_next->setEnabled(page < m_pages->count() - 1);
}

void TfAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each showing returns to the first page and plays the sound again.
    turnTo(0);
    if (playSound)
        playSound(m_folder + QStringLiteral("coolsnd.wav"));
}

} // namespace hb::studio
