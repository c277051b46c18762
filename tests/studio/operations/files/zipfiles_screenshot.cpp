// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the windows of the commands on whole zip files, as a user sees them. Run under a
// display (Xvfb); not a test.
//   studio_zipfiles_screenshot <out folder>
// writes comments.png (TComments with a zip file's comment), erase-running.png (TfErase while a
// task erases: its zip file and entry), erase-waiting.png (TfErase while the task waits for a zip
// file another program writes), repair-intro.png (TrWizard's page "Intro" with the selected zip
// file), repair-surgery.png (the same set for Surgery without a safe copy) and
// repair-progress.png (TfRepair while the safe copy waits for the zip file).
#include "studio/core/neighborhood.h"
#include "studio/operations/erase/erasewindow.h"
#include "studio/operations/erase/tferase.h"
#include "studio/operations/files/fileoperations.h"
#include "studio/operations/files/tcomments.h"
#include "studio/operations/repair/repairwindows.h"
#include "studio/operations/repair/tfrepair.h"
#include "studio/operations/repair/trwizard.h"
#include "tests/studio/core/ziptestdata.h"
#include "tests/studio/operations/opstest.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace hb::studio;
using namespace hb::studio::test;

namespace {

bool save(QWidget *w, const QString &path)
{
    QTest::qWait(300); // let it paint, and the animations move on
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// Holds an exclusive lock on a zip file, as a zip library writer of another program does.
struct Held
{
    explicit Held(const QString &path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        ::flock(fd, LOCK_EX);
    }
    ~Held() { ::close(fd); }
    int fd;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()) + u'/';
    const QString lib = QStringLiteral(HB_ROOT_DIR);
    QTemporaryDir dir;
    const QString zips = dir.path() + QStringLiteral("/downloads/");
    QDir().mkpath(zips);
    const QString project = zips + QStringLiteral("project 2024-05-17.zip");
    makeZip(project, {{QStringLiteral("readme.txt"), 3000},
                      {QStringLiteral("docs/manual.html"), 40000},
                      {QStringLiteral("docs/release notes.txt"), 12000},
                      {QStringLiteral("src/main.cpp"), 22000}});
    QWidget main;
    main.resize(800, 600);
    main.show();
    FakeContext f;
    f.tree.setReaderLibraryFolders({lib});
    openNow(f.tree, project);
    f.tree.select(f.tree.FindZip(project)->ZipNode);
    bool ok = true;

    // The comment window, showing the comment the zip file holds.
    FileOperations files(&main, {lib});
    files.commentEditor().begin(project);
    files.commentEditor().accept(QStringLiteral(
        "Project snapshot of 17 May 2024.\nBuilt from tag v2.4, tested on Debian 12."));
    files.commentCommand()->start(Command::ZipComment, f);
    ok &= save(files.commentWindow(), out + QStringLiteral("comments.png"));
    files.commentWindow()->bCancel->click();

    // The erase window: fed as a running task feeds it, then by a task waiting for the zip file.
    {
        auto command = makeEraseCommand(&main, {lib});
        auto progress = std::make_shared<hb::engines::EngineProgress>();
        progress->setUpperText(project);
        progress->setLowerText(QStringLiteral("docs/release notes.txt"));
        TfErase *erase = new TfErase(&main);
        erase->begin(ZipErase::taskName(), progress);
        ok &= save(erase, out + QStringLiteral("erase-running.png"));
        erase->finish();
        delete erase;

        f.tree.toggleEntries(f.tree.FindZip(project)->ZipNode, {0});
        Held held(project);
        hb::platform::setMessageBoxHandler([](const hb::platform::MessageBoxRequest &r) {
            hb::platform::MessageBoxAnswer a;
            a.button = r.buttons.empty() ? hb::platform::MsgButton::Ok : r.buttons.front();
            return a;
        });
        command->start(Command::EraseSelected, f);
        QTest::qWaitFor(
            [&] {
                return eraseWindowOf(&main) &&
                       command->lastProgress()->snapshot().lowerText.startsWith(
                           QStringLiteral("Waiting: "));
            },
            30000);
        QTest::qWait(1200); // one tick of the window's timer
        ok &= save(eraseWindowOf(&main), out + QStringLiteral("erase-waiting.png"));
        command->lastProgress()->cancel = true;
        QTest::qWaitFor([&] { return command->lastTask()->hasEnded(); }, 30000);
    }

    // The repair wizard as the Studio shows it for the selected zip file, then its progress
    // window while the safe copy waits for the zip file.
    {
        settle(f.tree); // the erase's reading again, once the zip file was let go
        if (!f.tree.FindZip(project))
            return 1;
        f.tree.select(f.tree.FindZip(project)->ZipNode);
        RepairWindows repair(RepairWindows::Mode::Studio, {lib}, &main);
        repair.model = &f.tree;
        repair.command()->start(Command::RepairZip, f);
        TrWizard *wizard = repair.wizard();
        ok &= save(wizard, out + QStringLiteral("repair-intro.png"));
        wizard->surgery->setChecked(true);
        wizard->safe->setChecked(false);
        ok &= save(wizard, out + QStringLiteral("repair-surgery.png"));
        wizard->firstaid->setChecked(true);
        wizard->safe->setChecked(true);
        Held held(project);
        wizard->ToolbarButton977->click();
        QTest::qWaitFor([&] { return repair.progressWindow()->isVisible(); }, 30000);
        QTest::qWait(1200);
        ok &= save(repair.progressWindow(), out + QStringLiteral("repair-progress.png"));
        repair.runner().progress()->cancel = true;
        QTest::qWaitFor([&] { return repair.runner().lastThread()->hasEnded(); }, 30000);
    }
    f.tree.stopTasks();
    return ok ? 0 : 1;
}
