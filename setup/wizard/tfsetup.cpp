// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/wizard/tfsetup.h"

#include "common/productkey.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "setup/common/studiocheck.h"
#include "setup/wizard/setuppicture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace hb::setup {

namespace {

// Used as the window's title and as the title of every error box the wizard shows.
const QString kCaption = QStringLiteral("Orvanta Setup Wizard");

// Word wrap lets the long page texts fit the page column of the fixed-size window.
QLabel *textLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Returns the same pointer, so a widget can be created, named and stored in one expression. The
// names make controls findable by object name.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// The flags give a title bar with a system menu and a close box. Closing goes through reject,
// which decides whether to ask first.
TfSetup::TfSetup(QString folder, WizardStart start, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_wizard(std::move(folder), start)
{
    setObjectName(QStringLiteral("TfSetup"));
    setWindowTitle(kCaption);

    auto *picture = new SetupPicture(this);
    picture->setFixedWidth(150);
    // The status label carries the step title, in bold and 1.6 times the default point size.
    m_status = named(new QLabel(this), "StatusText");
    QFont big = m_status->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_status->setFont(big);
    // The stack receives the nine pages in step order, so showStep can use step minus one as the
    // page index.
    m_pages = new QStackedWidget(this);

    // 1
    m_pages->addWidget(makePage(
        {QStringLiteral("Welcome to the Setup Wizard for Orvanta Harbel 98!"),
         QStringLiteral(
             "This Setup Wizard will configure Orvanta Harbel 98 for maximum performance and fine "
             "tune it for your precise settings. You can choose for an automatic or manual "
             "configuration."),
         QStringLiteral("Click \"Next\" to begin.")}));
    // 2
    QWidget *page =
        makePage({QStringLiteral("Please choose if you want to perform an automatic or custom "
                                 "setup. Automatic setup will configure Harbel "
                                 "based on common settings chosen by most users. Custom setup will "
                                 "ask you a few simple questions for setting up.")});
    // Only m_manual is read back; readControls takes automatic as "Custom Setup not checked".
    m_automatic = named(new QRadioButton(QStringLiteral("Automatic Setup"), page), "automatic");
    m_manual = named(new QRadioButton(QStringLiteral("Custom Setup"), page), "manual");
    m_automatic->setChecked(true);
    page->layout()->addWidget(m_automatic);
    page->layout()->addWidget(m_manual);
    m_pages->addWidget(page);
    // 3
    page = makePage(
        {QStringLiteral("The Studio offers a feature called \"Favorite Zip Folders\", which stores "
                        "your frequently "
                        "accessed folders containing zip files under a \"Zip Neighborhood\"."),
         QStringLiteral("You can access your favorite zip files instantly using the \"Zip "
                        "Neighborhood\". If you are "
                        "interested in this feature, click \"Locate Favorite Zip Folders\" now.")});
    // makePage gives every page a QVBoxLayout, which is what makes the casts to QVBoxLayout here
    // and below valid.
    auto *locateRow = new QHBoxLayout;
    auto *locateButton =
        named(new QPushButton(QStringLiteral("Locate Favorite Zip Folders"), page), "Locate");
    locateRow->addWidget(locateButton);
    locateRow->addWidget(new QLabel(QStringLiteral("(recommended)"), page));
    locateRow->addStretch();
    static_cast<QVBoxLayout *>(page->layout())->addLayout(locateRow);
    m_count = named(new QLabel(page), "zfCount");
    page->layout()->addWidget(m_count);
    // The button runs the search at once. Its folders join the list, and the count label under it
    // updates.
    connect(locateButton, &QPushButton::clicked, this, &TfSetup::locate);
    m_pages->addWidget(page);
    // 4
    page = makePage(
        {QStringLiteral("Harbel uses the designated temporary file storage region of your hard "
                        "disk to store its "
                        "temporary files. These temporary files include the setup programs of "
                        "applications you "
                        "install, and files you view."),
         QStringLiteral("You may want to have the part of this temporary region used by Harbel "
                        "emptied periodically. "
                        "This way you will not be wasting any hard disk space. You may also want "
                        "to not empty this "
                        "region, in case you desire to access files stored there later.")});
    // always is not kept as a member. Its button group makes it the opposite of m_noEmpty, which
    // is the only one readControls reads.
    auto *always = named(
        new QRadioButton(QStringLiteral("Always empty \"Harbel's Temporary Files\" folder"), page),
        "always");
    m_noEmpty =
        named(new QRadioButton(
                  QStringLiteral("Do not automatically empty this folder (recommended)"), page),
              "noempty");
    m_noEmpty->setChecked(true);
    page->layout()->addWidget(always);
    page->layout()->addWidget(m_noEmpty);
    m_pages->addWidget(page);
    // 5
    page = makePage({QStringLiteral("To view a file inside a zip file that you have opened in "
                                    "Harbel, all you need to do is "
                                    "double-click the file. You can then, if you have the editor "
                                    "for the file, edit it and save "
                                    "your changes."),
                     QStringLiteral("For your convenience Harbel can automatically update a zip "
                                    "file after a file you viewed "
                                    "inside it changed, without asking for your confirmation.")});
    // As on page 4, only the first button is kept; noUpdate is its opposite through their group.
    m_autoUpdate = named(
        new QRadioButton(QStringLiteral("Automatically update changed files (recommended)"), page),
        "autoup");
    auto *noUpdate = named(new QRadioButton(QStringLiteral("Do not update"), page), "noupdate");
    m_autoUpdate->setChecked(true);
    page->layout()->addWidget(m_autoUpdate);
    page->layout()->addWidget(noUpdate);
    m_pages->addWidget(page);
    // 6
    page = makePage(
        {QStringLiteral("Harbel introduces the capability to select entire directory trees, a full "
                        "directory, or a "
                        "selection of files for compression. This way in one step you are able to "
                        "compress the precise "
                        "group of files and folders on your hard disks."),
         QStringLiteral("However, you may prefer to have Harbel not ask for each three items every "
                        "time you are "
                        "compressing items. Select the items to be asked for (all recommended):")});
    m_tree = named(new QCheckBox(QStringLiteral("Ask for Trees"), page), "tree");
    m_folder = named(new QCheckBox(QStringLiteral("Ask for Folders"), page), "folder");
    m_files = named(new QCheckBox(QStringLiteral("Ask for Files"), page), "files");
    // All three start checked, matching the defaults in WizardChoices.
    for (QCheckBox *box : {m_tree, m_folder, m_files}) {
        box->setChecked(true);
        page->layout()->addWidget(box);
    }
    m_pages->addWidget(page);
    // 7
    page = makePage({QStringLiteral("You can configure the zip and unzip preferences you want to "
                                    "employ in the compression and "
                                    "decompression of zip files to suit your taste."),
                     QStringLiteral("The settings have already been adjusted for the most typical "
                                    "needs, but if you wish to change "
                                    "or review your settings please click the appropriate buttons "
                                    "below. You can also later change "
                                    "these settings through Harbel.")});
    auto *zipPrefs =
        named(new QPushButton(QStringLiteral("Zip Preferences...    "), page), "ZipPrefs");
    auto *unzipPrefs =
        named(new QPushButton(QStringLiteral("Unzip Preferences..."), page), "UnzipPrefs");
    auto *prefsRow = new QHBoxLayout;
    prefsRow->addWidget(zipPrefs);
    prefsRow->addWidget(unzipPrefs);
    prefsRow->addStretch();
    static_cast<QVBoxLayout *>(page->layout())->addLayout(prefsRow);
    // The editors start without waiting, and their start is not checked.
    auto startEditor = [this](const QString &program, const QString &settings) {
        const QString engines = m_wizard.folder() + common::engineFolderName() + QLatin1Char('/');
        platform::startDetached(engines + program, {engines + settings});
    };
    // The lambdas capture startEditor by value, and startEditor holds only this.
    connect(zipPrefs, &QPushButton::clicked, this,
            [=] { startEditor(common::files::packerSetup(), common::files::packerSettings()); });
    connect(unzipPrefs, &QPushButton::clicked, this, [=] {
        startEditor(common::files::unpackerSetup(), common::files::unpackerSettings());
    });
    m_pages->addWidget(page);
    // 8
    page = makePage({QStringLiteral(
        "Harbel comes with a cool Windows 98 style toolbar that you can use to execute all "
        "commands "
        "provided by the Studio. You may also customize this toolbar as you see fit:")});
    // Advanced starts unchecked and background checked, as in WizardChoices.
    m_advanced = named(
        new QCheckBox(
            QStringLiteral(
                "Use advanced toolbar (may crowd the display - recommended for power users only)"),
            page),
        "tadv");
    m_background =
        named(new QCheckBox(QStringLiteral("Show toolbar background (may obscure the tool buttons "
                                           "- recommended for high resolution displays only)"),
                            page),
              "tback");
    m_background->setChecked(true);
    page->layout()->addWidget(m_advanced);
    page->layout()->addWidget(m_background);
    page->layout()->addWidget(textLabel(
        QStringLiteral(
            "You can also decide whether you want to use new Windows 98 web style (single "
            "click) or classic style (double click) activation when you are exploring your zip "
            "files."),
        page));
    m_web = named(
        new QRadioButton(
            QStringLiteral("Use web style (single-click) activation when exploring (recommended)."),
            page),
        "web");
    auto *classic =
        named(new QRadioButton(QStringLiteral("Use classic style (double click) instead."), page),
              "classic");
    m_web->setChecked(true);
    page->layout()->addWidget(m_web);
    page->layout()->addWidget(classic);
    m_pages->addWidget(page);
    // 9
    page = makePage({QStringLiteral(
        "Congratulations! This concludes the setup process for Orvanta Harbel 98! Thank you for "
        "choosing to ride the new wave in zip file management.")});
    // Only this button saves anything. Leaving the wizard through reject at any step writes no
    // file.
    auto *finish =
        named(new QPushButton(QStringLiteral("Save Settings and Finish!"), page), "Finish");
    page->layout()->addWidget(finish);
    connect(finish, &QPushButton::clicked, this, &TfSetup::saveAndFinish);
    m_pages->addWidget(page);

    // Radio buttons of a page exclude each other only among themselves.
    for (auto pair : {std::pair<QAbstractButton *, QAbstractButton *>{m_automatic, m_manual},
                      {always, m_noEmpty},
                      {m_autoUpdate, noUpdate},
                      {m_web, classic}}) {
        // Each group is exclusive, so once one of its pair is checked, clicking it cannot uncheck
        // it.
        auto *group = new QButtonGroup(this);
        group->addButton(pair.first);
        group->addButton(pair.second);
    }

    m_back = named(new QPushButton(QStringLiteral("Back"), this), "Back");
    m_next = named(new QPushButton(QStringLiteral("Next"), this), "Next");
    connect(m_back, &QPushButton::clicked, this, &TfSetup::back);
    connect(m_next, &QPushButton::clicked, this, &TfSetup::next);
    // Two labels in the same bold italic font, one blue and one grey, side by side at the left of
    // the bottom row.
    auto *maker = named(new QLabel(QStringLiteral("Orvanta"), this), "Orvanta1");
    auto *makerShadow = named(new QLabel(QStringLiteral("Orvanta"), this), "Orvanta2");
    QFont italic = maker->font();
    italic.setItalic(true);
    italic.setBold(true);
    maker->setFont(italic);
    makerShadow->setFont(italic);
    maker->setStyleSheet(QStringLiteral("color: #1040a0"));
    makerShadow->setStyleSheet(QStringLiteral("color: #a0a0a0"));

    auto *right = new QVBoxLayout;
    right->addWidget(m_status);
    right->addWidget(m_pages, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(right, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(maker);
    bottom->addWidget(makerShadow);
    bottom->addStretch();
    bottom->addWidget(m_back);
    bottom->addWidget(m_next);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    // Each page's controls at its top.
    for (int i = 0; i < m_pages->count(); ++i)
        static_cast<QVBoxLayout *>(m_pages->widget(i)->layout())->addStretch(1);
    // The window cannot be resized. The 150-pixel picture takes the left edge and the status and
    // pages take the rest.
    setFixedSize(780, 420);
    // Shows step 1 with Back disabled and the count of favourites read from favedirs.txt.
    showStep();
}

TfSetup::~TfSetup() = default;

QWidget *TfSetup::makePage(const QStringList &texts)
{
    // Pages start as children of the dialog; adding one to the stack reparents it there.
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    for (const QString &text : texts)
        layout->addWidget(textLabel(text, page));
    return page;
}

void TfSetup::showStep()
{
    // Called after every move and every search, so the title, page, buttons and count always match
    // the wizard's state.
    m_status->setText(m_wizard.title());
    m_pages->setCurrentIndex(m_wizard.step() - 1);
    m_back->setEnabled(m_wizard.backEnabled());
    m_next->setEnabled(m_wizard.nextEnabled());
    // The count is refreshed on every step, although only page 3 shows it.
    m_count->setText(m_wizard.favoriteCountText());
}

void TfSetup::readControls()
{
    // Controls on pages never visited are read too. They still hold their defaults, so choices
    // always covers all nine pages.
    WizardChoices &c = m_wizard.choices;
    // Read from m_manual, not m_automatic.
    c.automatic = !m_manual->isChecked();
    c.noEmpty = m_noEmpty->isChecked();
    c.autoUpdate = m_autoUpdate->isChecked();
    c.tree = m_tree->isChecked();
    c.folder = m_folder->isChecked();
    c.files = m_files->isChecked();
    c.advanced = m_advanced->isChecked();
    c.background = m_background->isChecked();
    c.webStyle = m_web->isChecked();
}

void TfSetup::next()
{
    // Reading before moving lets next() see the automatic or custom choice just made on page 2.
    readControls();
    const bool searchFirst = m_wizard.next();
    // Automatic setup runs the search here, before step 9 shows, so page 9 opens with the found
    // folders already counted.
    if (searchFirst)
        locate();
    showStep();
}

void TfSetup::back()
{
    readControls();
    m_wizard.back();
    showStep();
}

bool TfSetup::checkStudio()
{
    // Returns true at once if the studio is not running. While it runs, OK rechecks and any other
    // answer gives false.
    while (studioRunning()) {
        const platform::MsgButton answer = platform::messageBox(
            QStringLiteral("Please close Harbel before continuting with Easy Setup.\r\r"
                           "Click \"OK\" to continue"),
            QStringLiteral("Close the Studio"), platform::MsgIcon::Warning,
            {platform::MsgButton::Ok, platform::MsgButton::Cancel});
        if (answer != platform::MsgButton::Ok)
            return false;
    }
    return true;
}

void TfSetup::locate()
{
    // search.run gets this window as its parent, and whatever it returns joins the favourite list.
    m_wizard.searched(search.run(this));
    m_count->setText(m_wizard.favoriteCountText());
}

void TfSetup::saveAndFinish()
{
    // Reading again makes finish use the controls as they are at this moment, not as of the last
    // Next or Back.
    readControls();
    const FinishOutcome outcome = m_wizard.finish();
    if (outcome.stop == FinishOutcome::Stop::File) {
        // The wizard stays open after a failure. Files written before it stay, and pressing the
        // button again rewrites them all.
        platform::showStandardErrorBox(kCaption, outcome.fileError.message());
        return;
    }
    if (outcome.stop == FinishOutcome::Stop::Registry) {
        platform::showStandardErrorBox(kCaption, outcome.registryMessage);
        return;
    }
    // The studio in F is started again only when the wizard came from its setup command.
    if (m_wizard.start() == WizardStart::Relaunch)
        platform::startDetached(m_wizard.folder() + QStringLiteral("hbstudio"), {}); // not checked
    // Set before accept, so a reject reached while closing asks nothing.
    m_finished = true;
    accept();
}

void TfSetup::reject()
{
    // The close box and Escape. An installer's first run asks before the configuration is skipped.
    if (!m_finished && m_wizard.start() == WizardStart::FirstRun) {
        // Only a first run asks; a plain or relaunched wizard closes at once.
        const platform::MsgButton answer =
            platform::messageBox(QStringLiteral("Are you sure you want to skip the configuration?"),
                                 QStringLiteral("Setup Incomplete!"), platform::MsgIcon::Question,
                                 {platform::MsgButton::Yes, platform::MsgButton::No});
        // Any answer but Yes keeps the wizard open at its current step.
        if (answer != platform::MsgButton::Yes)
            return;
    }
    // Nothing is saved on this path; m_finished only keeps the question from being asked again.
    m_finished = true;
    QDialog::reject();
}

} // namespace hb::setup
