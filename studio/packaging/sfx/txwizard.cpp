// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/packaging/sfx/txwizard.h"

#include "common/unzipfile.h"
#include "engines/frame/animationstrip.h"
#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "studio/core/studioicons.h"
#include "studio/packaging/sfx/sfxmessages.h"
#include "studio/packaging/sfx/sxthread.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace hb::studio::sfx {

namespace {

// Every field gets an object name, so it can be found with findChild. The placeholder and the
// initial text default to empty.
QLineEdit *edit(const QString &name, const QString &placeholder = {}, const QString &text = {})
{
    auto *e = new QLineEdit(text);
    e->setObjectName(name);
    e->setPlaceholderText(placeholder);
    return e;
}

QLabel *wrapped(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

QPushButton *button(const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    return b;
}

// Message callback for the wizard's unzip runs: it answers every question with HB_ID_OK and
// returns 1. All arguments except result are ignored.
int answerEverything(int, int, qint64, qint64, QString &, QString &, int &result)
{
    result = HB_ID_OK;
    return 1;
}

} // namespace

TxWizard::TxWizard(const QString &studioFolder, QWidget *parent)
    : QDialog(parent), m_folder(studioFolder),
      m_icons([](const QString &name) { return studioIcons().fileIcon(name); })
{
    setObjectName(QStringLiteral("TxWizard"));
    setWindowTitle(QStringLiteral("Orvanta Self Extracting .EXE Wizard"));
    // A fixed-size dialog with the system menu and the minimise box.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Defaults: each build gets a new library-backed factory, and the Test button starts the built
    // file as a detached process with no arguments.
    factoryMaker = [] { return std::make_unique<TPkctrl>(); };
    starter = [](const QString &program) { return QProcess::startDetached(program, {}); };
    // buildPages must run before showStep, which reads Steps, Status, the navigation buttons and
    // the animation.
    buildPages();
    setFixedSize(620, 420);
    showStep();
}

// A thread object must not be deleted while its thread runs. So a live build is cancelled and then
// waited for, which blocks until the builder reaches its next stopping point.
TxWizard::~TxWizard()
{
    if (m_builder) {
        m_builder->cancel();
        m_builder->wait();
        delete m_builder;
    }
}

void TxWizard::buildPages()
{
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("Picture"));
    // The folder is joined to the file name with no separator, so m_folder is expected to end with
    // one.
    picture->setPixmap(QPixmap(m_folder + QStringLiteral("tm256.bmp")));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    picture->setFixedWidth(110);

    Status = new QLabel;
    Status->setObjectName(QStringLiteral("Status"));
    QFont big = Status->font();
    // Title font: six points larger than the default, and bold.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    Status->setFont(big);

    // Pages are added to Steps in the order they are built here, and step n shows page n-1. So
    // step 1 is Welcome, step 2 is Step1, and so on up to step 8, which is End.
    Steps = new QStackedWidget;
    Steps->setObjectName(QStringLiteral("Steps"));

    // Welcome
    QWidget *welcome = page(
        QStringLiteral("Welcome"),
        {QStringLiteral("Welcome to this ZIP to EXE Wizard! Using this Wizard you can convert an "
                        "existing ZIP file into a self extracting EXE file, which can even install "
                        "itself. This Wizard as well features the ability to code sign the EXE "
                        "files it generates."),
         QStringLiteral("Please click \"Next\" to continue."),
         QStringLiteral("For more information:")});
    auto *site = new QLabel(QStringLiteral("<a href=\"https://orvanta.example/harbel\">"
                                           "orvanta.example/harbel</a>"));
    auto *mail = new QLabel(QStringLiteral("<a href=\"mailto:support@orvanta.example\">"
                                           "support@orvanta.example</a>"));
    for (QLabel *link : {site, mail}) {
        link->setTextFormat(Qt::RichText);
        link->setOpenExternalLinks(true);
        welcome->layout()->addWidget(link);
    }
    welcome->layout()->addWidget(new QLabel(QStringLiteral("Orvanta Harbel 98")));
    qobject_cast<QVBoxLayout *>(welcome->layout())->addStretch();

    // Step1: the zip and the kind.
    QWidget *step1 = page(
        QStringLiteral("Step1"),
        {QStringLiteral("Please select the file you wish to make self extracting. You may type in "
                        "it's full location or instead locate it visually.")});
    sZip = edit(QStringLiteral("sZip"));
    auto *selZip = button(QStringLiteral("selZip"), QStringLiteral("Select..."));
    auto *zipRow = new QHBoxLayout;
    zipRow->addWidget(sZip);
    zipRow->addWidget(selZip);
    qobject_cast<QVBoxLayout *>(step1->layout())->addLayout(zipRow);
    step1->layout()->addWidget(wrapped(
        QStringLiteral("Also please select the type of self extracting EXE you wish to create "
                       "from the settings below. A brief note on each is available as selected.")));
    eType = new QComboBox;
    eType->setObjectName(QStringLiteral("eType"));
    // There is one combo entry per kind, in index order, so the current index is the kind number
    // put into the build request.
    for (int k = 0; k < kindCount(); ++k)
        eType->addItem(kindCaption(k));
    eTypes = wrapped(initialKindDescription());
    eTypes->setObjectName(QStringLiteral("eTypes"));
    step1->layout()->addWidget(eType);
    step1->layout()->addWidget(eTypes);
    qobject_cast<QVBoxLayout *>(step1->layout())->addStretch();
    // The note under the combo always describes the selected kind.
    connect(eType, &QComboBox::currentIndexChanged, this,
            [this](int k) { eTypes->setText(kindDescription(k)); });
    // Each browse button starts from its field's current text and writes back only a non-empty
    // choice, as chooseFile does.
    connect(selZip, &QPushButton::clicked, this, [this] {
        chooseFile(sZip, QStringLiteral("Select Zip File:"),
                   {QStringLiteral("ZIP files (*.ZIP *.zip)"), QStringLiteral("All files (*)")},
                   QStringLiteral("zip"), false);
    });

    // Step2: platform and signing.
    QWidget *step2 = page(
        QStringLiteral("Step2"),
        {QStringLiteral("Please choose on what platforms this self extacting EXE may be used. "
                        "Note that if your zip file contains long file names, you must choose the "
                        "latter selection.")});
    oldButton = new QRadioButton(QStringLiteral("Windows 3.1x (16 bit self extractor)"));
    oldButton->setObjectName(QStringLiteral("old"));
    newButton = new QRadioButton(QStringLiteral("Windows 95/98/NT (32 bit self extractor)"));
    newButton->setObjectName(QStringLiteral("new"));
    // The 32-bit build is preselected; request.old is true only when the 16-bit button is checked.
    newButton->setChecked(true);
    step2->layout()->addWidget(oldButton);
    step2->layout()->addWidget(newButton);
    step2->layout()->addWidget(wrapped(
        QStringLiteral("You may as well code sign the self extracting EXE so as to identify "
                       "yourself as the genuine creator of the file, as a guarantee against "
                       "hazards.")));
    cert = edit(QStringLiteral("cert"), QStringLiteral("(choose certificate file)"));
    key = edit(QStringLiteral("key"), QStringLiteral("(choose private key file)"));
    soft = edit(QStringLiteral("soft"), QStringLiteral("(software description)"));
    url = edit(QStringLiteral("url"), QStringLiteral("(your internet url)"),
               QStringLiteral("http://"));
    auto *signGrid = new QGridLayout;
    auto *selCert = button(QStringLiteral("selCert"), QStringLiteral("..."));
    auto *selKey = button(QStringLiteral("selKey"), QStringLiteral("..."));
    signGrid->addWidget(cert, 0, 0);
    signGrid->addWidget(selCert, 0, 1);
    signGrid->addWidget(key, 1, 0);
    signGrid->addWidget(selKey, 1, 1);
    signGrid->addWidget(soft, 2, 0);
    signGrid->addWidget(url, 3, 0);
    qobject_cast<QVBoxLayout *>(step2->layout())->addLayout(signGrid);
    qobject_cast<QVBoxLayout *>(step2->layout())->addStretch();
    connect(selCert, &QPushButton::clicked, this, [this] {
        chooseFile(cert, QStringLiteral("Select Certificate"),
                   {QStringLiteral("Certificates (*.spc *.SPC *.pem *.crt)"),
                    QStringLiteral("All files (*)")},
                   QStringLiteral("spc"), false);
    });
    connect(selKey, &QPushButton::clicked, this, [this] {
        chooseFile(key, QStringLiteral("Select Private Key"),
                   {QStringLiteral("Private Keys (*.pvk *.PVK *.pem *.key)"),
                    QStringLiteral("All files (*)")},
                   QStringLiteral("pvk"), false);
    });

    // Step3: the setup.
    QWidget *step3 = page(QStringLiteral("Step3"),
                          {QStringLiteral("Please enter the following information pertinent to "
                                          "the installation procedure that you have selected:")});
    sText = edit(QStringLiteral("sText"));
    sLogo = edit(QStringLiteral("sLogo"));
    auto *selLogo = button(QStringLiteral("selLogo"), QStringLiteral("..."));
    auto *setupGrid = new QGridLayout;
    setupGrid->addWidget(new QLabel(QStringLiteral("Setup Text:")), 0, 0);
    setupGrid->addWidget(sText, 0, 1, 1, 2);
    setupGrid->addWidget(new QLabel(QStringLiteral("Setup Logo:")), 1, 0);
    setupGrid->addWidget(sLogo, 1, 1);
    setupGrid->addWidget(selLogo, 1, 2);
    qobject_cast<QVBoxLayout *>(step3->layout())->addLayout(setupGrid);
    // The list is filled from the zip each time step 4 is entered. Only one row can be selected,
    // and that row becomes the program to open after unzipping.
    sExec = new QTreeWidget;
    sExec->setObjectName(QStringLiteral("sExec"));
    sExec->setHeaderLabels({QStringLiteral("File to Open After Unzip:")});
    sExec->setRootIsDecorated(false);
    sExec->setSelectionMode(QAbstractItemView::SingleSelection);
    sExec->setEditTriggers(QAbstractItemView::NoEditTriggers);
    step3->layout()->addWidget(sExec);
    connect(selLogo, &QPushButton::clicked, this, [this] {
        chooseFile(sLogo, QStringLiteral("Select Setup Logo"),
                   {QStringLiteral("Bitmap files (*.bmp *.BMP)"), QStringLiteral("All files (*)")},
                   QStringLiteral("bmp"), false);
    });

    // Step4: parameters and the window class.
    QWidget *step4 = page(QStringLiteral("Step4"),
                          {QStringLiteral("You may also specify a command line parameter which "
                                          "will be passed to the setup program you chose:")});
    cParam = edit(QStringLiteral("cParam"));
    auto *paramRow = new QHBoxLayout;
    paramRow->addWidget(new QLabel(QStringLiteral("Parameters:")));
    paramRow->addWidget(cParam);
    qobject_cast<QVBoxLayout *>(step4->layout())->addLayout(paramRow);
    step4->layout()->addWidget(wrapped(
        QStringLiteral("Some Setup programs (such as InstallSHIELD) require to wait for another "
                       "program, rather than the program used to start setup. You can specify the "
                       "Window Class Name for this purpose:")));
    // The class field starts filled with the value the page's own text recommends.
    wClass = edit(QStringLiteral("wClass"), {}, QStringLiteral("InstallShield_Win"));
    auto *classRow = new QHBoxLayout;
    classRow->addWidget(new QLabel(QStringLiteral("Class:")));
    classRow->addWidget(wClass);
    qobject_cast<QVBoxLayout *>(step4->layout())->addLayout(classRow);
    step4->layout()->addWidget(wrapped(
        QStringLiteral("Contact the technical support service of your setup engine provider if "
                       "you do not know what this class is. For InstallSHIELD setups, this class "
                       "is called \"InstallShield_Win\" (without the quotes).")));
    qobject_cast<QVBoxLayout *>(step4->layout())->addStretch();

    // Step5: the identifying text and the output.
    QWidget *step5 =
        page(QStringLiteral("Step5"),
             {QStringLiteral("Please enter some text below that will help you and others identify "
                             "this self extracting zip file. This information will be visible just "
                             "before decompression.")});
    Info = edit(QStringLiteral("Info"));
    step5->layout()->addWidget(Info);
    step5->layout()->addWidget(wrapped(
        QStringLiteral("Please choose a name and location for your new self extracting EXE:")));
    Save = edit(QStringLiteral("Save"));
    auto *selSave = button(QStringLiteral("selSave"), QStringLiteral("Save As..."));
    auto *saveRow = new QHBoxLayout;
    saveRow->addWidget(Save);
    saveRow->addWidget(selSave);
    qobject_cast<QVBoxLayout *>(step5->layout())->addLayout(saveRow);
    step5->layout()->addWidget(wrapped(
        QStringLiteral("Click \"Next\" when ready to begin creating the self extracting EXE.")));
    qobject_cast<QVBoxLayout *>(step5->layout())->addStretch();
    connect(selSave, &QPushButton::clicked, this, [this] {
        chooseFile(
            Save, QStringLiteral("Save Self Extracting EXE As:"),
            {QStringLiteral("Executable files (*.exe *.EXE)"), QStringLiteral("All files (*)")},
            QStringLiteral("exe"), true);
    });

    // Step6: the build.
    QWidget *step6 = page(QStringLiteral("Step6"),
                          {QStringLiteral("Creating self extracting EXE now, please wait...")});
    // Both progress labels are hidden when a build starts, and each is shown again when the
    // builder reports its phase.
    tsetup = new QLabel(QStringLiteral("Preparing Setup Data..."));
    tsetup->setObjectName(QStringLiteral("tsetup"));
    texec = new QLabel(QStringLiteral("Making Executable..."));
    texec->setObjectName(QStringLiteral("texec"));
    QFont bold = texec->font();
    bold.setBold(true);
    texec->setFont(bold);
    // The animation runs only while the build step is shown; showStep starts and stops it.
    m_animation = new engines::AnimationStrip(QStringLiteral(":/engines/copy.png"), 12);
    m_animation->setObjectName(QStringLiteral("Animation"));
    step6->layout()->addWidget(m_animation);
    step6->layout()->addWidget(tsetup);
    step6->layout()->addWidget(texec);
    qobject_cast<QVBoxLayout *>(step6->layout())->addStretch();

    // End
    QWidget *end = page(QStringLiteral("End"),
                        {QStringLiteral("The self extracting EXE file has been created "
                                        "successfully. You can now test the self extracting file "
                                        "if you so wish:")});
    testButton = button(QStringLiteral("Test"), QStringLiteral("Test Self Extracting EXE..."));
    end->layout()->addWidget(testButton);
    end->layout()->addWidget(
        wrapped(QStringLiteral("Click \"Finish\" to close this Wizard, or click \"Back\" to start "
                               "over and create a new self extracting EXE file.")));
    qobject_cast<QVBoxLayout *>(end->layout())->addStretch();
    // Test starts the file named in the Save field, which names the package just built once the
    // End page is reached.
    connect(testButton, &QPushButton::clicked, this, [this] {
        if (starter)
            starter(Save->text());
    });

    backButton = button(QStringLiteral("Back"), QStringLiteral("< Back"));
    nextButton = button(QStringLiteral("Next"), QStringLiteral("Next >"));
    cancelButton = button(QStringLiteral("Cancel"), QStringLiteral("Cancel"));
    finishButton = button(QStringLiteral("Finish"), QStringLiteral("Finish"));
    // Next is the default button, so pressing Enter moves forward.
    nextButton->setDefault(true);
    connect(backButton, &QPushButton::clicked, this, [this] { back(); });
    connect(nextButton, &QPushButton::clicked, this, [this] { next(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(finishButton, &QPushButton::clicked, this, [this] { finish(); });

    // The navigation buttons sit right-aligned in a row under the picture and the pages.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {backButton, nextButton, cancelButton, finishButton})
        buttons->addWidget(b);
    auto *right = new QVBoxLayout;
    right->addWidget(Status);
    right->addWidget(Steps, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(right, 1);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(buttons);
}

// Each text becomes a word-wrapped label in a column with no margins. The page is appended to
// Steps, so the order of calls fixes its step number.
QWidget *TxWizard::page(const QString &name, const QStringList &texts)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const QString &text : texts)
        layout->addWidget(wrapped(text));
    Steps->addWidget(w);
    return w;
}

// Called before each showing, so a reused wizard also starts again at the first step.
void TxWizard::startAtWelcome()
{
    m_step = kFirstStep;
    showStep();
}

void TxWizard::setZip(const QString &zip)
{
    sZip->setText(zip);
}

// True when the chosen kind is the setup kind. next and back pass this on so that the order of
// steps can depend on it.
bool TxWizard::setupKind() const
{
    return eType->currentIndex() == int(PackageKindIndex::Setup);
}

// Step numbers are one-based: m_step 3 shows the third page, Step2. Finish is enabled again on
// every step; startBuild is what disables it for the build.
void TxWizard::showStep()
{
    Steps->setCurrentIndex(m_step - 1);
    Status->setText(statusOfStep(m_step));
    nextButton->setEnabled(nextEnabled(m_step));
    backButton->setEnabled(backEnabled(m_step));
    finishButton->setEnabled(true);
    if (m_step == kBuildStep)
        m_animation->start();
    else
        m_animation->stop();
}

// m_step is set before the entry check, so a failing check can overwrite it with the step it falls
// back to. In that case the check has already shown that step, and no build starts.
void TxWizard::goTo(int step)
{
    m_step = step;
    if (!enterStep(step))
        return;
    showStep();
    if (step == kBuildStep)
        startBuild();
}

// Checks run on entering a step, chosen by its number. Step 3 validates the zip from step 2, step
// 4 lists its entries, step 5 requires a chosen program, and step 6 proposes an output name. Every
// failing branch moves back and shows its fallback step itself.
bool TxWizard::enterStep(int step)
{
    switch (step) {
    case 3:
        return validateZip();
    case 4:
        return fillEntryList();
    case 5:
        // With no program chosen, the user is warned and the wizard stays on the list page, step
        // 4.
        if (sExec->selectedItems().isEmpty()) {
            platform::messageBox(noSetupProgramText(), noSetupProgramCaption(),
                                 platform::MsgIcon::Warning);
            m_step = 4;
            showStep();
            return false;
        }
        return true;
    case 6:
        // Each entry into step 6 replaces any earlier Save text with a name derived from the zip
        // path.
        Save->setText(defaultSaveName(sZip->text()));
        return true;
    default:
        return true;
    }
}

// A zip counts as valid when its field is not empty and counting its members succeeds. On failure
// the user is warned and sent back to step 2, where the zip field is.
bool TxWizard::validateZip()
{
    TUnzipFile unzip(QStringList{m_folder});
    unzip.lpszZipFile = sZip->text();
    unzip.OnMessageCallback = answerEverything;
    if (!sZip->text().isEmpty() && unzip.Run(HB_OP_COUNT))
        return true;
    platform::messageBox(invalidZipText(), QStringLiteral("Error"), platform::MsgIcon::Warning);
    m_step = 2;
    showStep();
    return false;
}

// Counts the members, then steps through them one by one, adding each name with its file-type
// icon. Any failed run, the count included, gives the invalid-zip warning and returns to step 2.
// Rows added before a failure stay until the next fill clears them.
bool TxWizard::fillEntryList()
{
    sExec->clear();
    TUnzipFile unzip(QStringList{m_folder});
    unzip.lpszZipFile = sZip->text();
    unzip.OnMessageCallback = answerEverything;
    bool ok = !sZip->text().isEmpty() && unzip.Run(HB_OP_COUNT);
    const qint64 count = ok ? unzip.count : 0;
    for (qint64 i = 0; ok && i < count; ++i) {
        // Lets the window repaint and react while a long member list is read.
        QCoreApplication::processEvents();
        ok = unzip.Run(HB_OP_NEXT_MEMBER);
        if (!ok)
            break;
        const QString name = unzip.memberName();
        auto *item = new QTreeWidgetItem(sExec, {name});
        item->setIcon(0, m_icons.iconFor(name));
    }
    if (ok)
        return true;
    platform::messageBox(invalidZipText(), QStringLiteral("Error"), platform::MsgIcon::Warning);
    m_step = 2;
    showStep();
    return false;
}

void TxWizard::next()
{
    // The next step depends on the current step and on whether the setup kind is chosen.
    goTo(stepAfterNext(m_step, setupKind()));
}

void TxWizard::back()
{
    // Back uses the same inputs as next, so it retraces the order that next would take.
    goTo(stepAfterBack(m_step, setupKind()));
}

// On the End step Finish closes the wizard. Before that it jumps straight to the build, and only
// the build step's own entry check runs, not the checks of the steps in between.
void TxWizard::finish()
{
    if (m_step == kEndStep) {
        closeWizard();
        return;
    }
    goTo(kBuildStep);
}

void TxWizard::cancel()
{
    closeWizard();
}

// Escape and other rejections take the same path as Cancel.
void TxWizard::reject()
{
    closeWizard();
}

// The close is ignored here and performed again by done() inside closeWizard, so the close box
// takes the same path as Cancel.
void TxWizard::closeEvent(QCloseEvent *event)
{
    event->ignore();
    closeWizard();
}

// m_closing blocks a second entry while done() runs. A running build is only cancelled here, not
// waited for; the destructor or waitForBuilder does the waiting. The dialog always ends with
// Accepted, however it was closed, and onClosed runs after the guard is cleared.
void TxWizard::closeWizard()
{
    if (m_closing)
        return;
    m_closing = true;
    // A build that runs is stopped: the user's zip was never written, and the package is not
    // put at its path.
    if (m_builder)
        m_builder->cancel();
    done(QDialog::Accepted);
    m_closing = false;
    if (onClosed)
        onClosed();
}

// Navigation is disabled for the build, while Cancel stays usable. The request is a copy of every
// field taken here, so the worker thread never reads the widgets.
void TxWizard::startBuild()
{
    tsetup->hide();
    texec->hide();
    backButton->setEnabled(false);
    nextButton->setEnabled(false);
    finishButton->setEnabled(false);

    BuildRequest request;
    request.zip = sZip->text();
    request.kind = eType->currentIndex();
    request.old = oldButton->isChecked();
    request.cert = cert->text();
    request.key = key->text();
    request.soft = soft->text();
    request.url = url->text();
    request.text = sText->text();
    request.logo = sLogo->text();
    const QList<QTreeWidgetItem *> chosen = sExec->selectedItems();
    // With no row selected, the program is empty.
    request.exec = chosen.isEmpty() ? QString() : chosen.first()->text(0);
    request.param = cParam->text();
    request.windowClass = wClass->text();
    request.info = Info->text();
    request.save = Save->text();
    request.studioFolder = m_folder;

    // An earlier build that was cancelled ends on its own; its thread object goes with it.
    if (m_builder) {
        SX *old = m_builder;
        connect(old, &QThread::finished, old, &QObject::deleteLater);
        if (old->isFinished())
            old->deleteLater();
    }
    SX::Callbacks callbacks;
    // SX queues these calls onto this dialog's thread and drops them once the build is cancelled,
    // so they can touch widgets.
    callbacks.preparingSetup = [this] { tsetup->show(); };
    callbacks.makingExecutable = [this] { texec->show(); };
    callbacks.finished = [this](const BuildResult &result) { buildFinished(result); };
    // Each build gets a new factory from factoryMaker, which the thread object then owns.
    m_builder = new SX(factoryMaker(), request, this, callbacks);
    m_builder->start();
}

// This is reached through a queued call posted from inside run(). The wait covers the short time
// until the thread has actually ended, after which deleting it is allowed.
void TxWizard::buildFinished(const BuildResult &result)
{
    if (m_builder) {
        m_builder->wait();
        delete m_builder;
        m_builder = nullptr;
    }
    // A cancelled build leaves the screen as it is.
    if (result.outcome == BuildResult::Cancelled)
        return;
    if (!result.text.isEmpty())
        platform::messageBox(result.text, result.caption, platform::MsgIcon::Warning);
    // The result decides which step the wizard shows next.
    m_step = result.nextStep();
    showStep();
}

// Blocks until a build thread that is still running, such as a cancelled one, has ended.
void TxWizard::waitForBuilder()
{
    if (m_builder)
        m_builder->wait();
}

// True only while a thread object exists whose thread has not yet finished.
bool TxWizard::building() const
{
    return m_builder && !m_builder->isFinished();
}

// The dialog starts from the field's current text. An empty answer, as when the dialog is
// cancelled, leaves the field unchanged.
void TxWizard::chooseFile(QLineEdit *field, const QString &caption, const QStringList &filters,
                          const QString &suffix, bool save)
{
    const QString chosen = platform::chooseFile(save ? platform::FileDialogKind::SaveFile
                                                     : platform::FileDialogKind::OpenFile,
                                                caption, field->text(), filters, suffix, this);
    if (!chosen.isEmpty())
        field->setText(chosen);
}

} // namespace hb::studio::sfx
