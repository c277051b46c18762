// SPDX-License-Identifier: GPL-3.0-or-later
// TxWizard, "Orvanta Self Extracting .EXE Wizard": the window of the self-extracting package
// wizard. It shows the step the rules (wizardsteps.h) give, keeps the fields, and starts one SX
// thread per build. Controls carry the form's names (sZip, eType, cert ..., Back, Next, Cancel,
// Finish).
#pragma once

#include "studio/packaging/sfx/packagebuilder.h"
#include "studio/packaging/sfx/wizardsteps.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace hb::engines {
class AnimationStrip;
}

namespace hb::studio::sfx {

class SX;

class TxWizard : public QDialog
{
public:
    // studioFolder: the Studio's own folder with "/" (templates, picture, stub runner, zip
    // libraries).
    explicit TxWizard(const QString &studioFolder, QWidget *parent = nullptr);
    ~TxWizard() override;

    // Shows step 1 (every showing starts there).
    void startAtWelcome();
    int step() const { return m_step; }
    void setZip(const QString &zip);

    // What makes the factory (tests record it) and what starts the finished package (tests
    // replace it; by default the program file is started detached).
    std::function<std::unique_ptr<PackageFactory>()> factoryMaker;
    std::function<bool(const QString &program)> starter;
    // Called when the wizard closes (Finish on the End page, Cancel, the window's close).
    std::function<void()> onClosed;

    // Waits for a build that was cancelled to end (the program's end in "$EXE$" mode).
    void waitForBuilder();
    bool building() const;

    // The controls, for tests and screenshots.
    QLineEdit *sZip, *cert, *key, *soft, *url, *sText, *sLogo, *cParam, *wClass, *Info, *Save;
    QComboBox *eType;
    QLabel *eTypes, *Status, *tsetup, *texec;
    QRadioButton *oldButton, *newButton;
    QTreeWidget *sExec;
    QStackedWidget *Steps;
    QPushButton *backButton, *nextButton, *cancelButton, *finishButton, *testButton;

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildPages();
    QWidget *page(const QString &name, const QStringList &texts);
    void showStep();
    void goTo(int step);
    void next();
    void back();
    void finish();
    void cancel();
    bool setupKind() const;
    bool enterStep(int step); // work done on entering; false when it moved elsewhere
    bool validateZip();
    bool fillEntryList();
    void startBuild();
    void buildFinished(const BuildResult &result);
    void chooseFile(QLineEdit *field, const QString &caption, const QStringList &filters,
                    const QString &suffix, bool save);
    void closeWizard();

    QString m_folder;
    int m_step = kFirstStep;
    ExtensionIcons m_icons;
    SX *m_builder = nullptr;
    engines::AnimationStrip *m_animation = nullptr;
    bool m_closing = false;
};

} // namespace hb::studio::sfx
