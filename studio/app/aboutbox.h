// SPDX-License-Identifier: GPL-3.0-or-later
// TfAbout: the modal about box of several pages ("Next", "Back", "Close"): the product, the
// version of every program and library of the installation read from its version stamp, and the
// credits with the maker's web and mail addresses. Showing it plays "coolsnd.wav".
// Also the system about box of "About System...".
#pragma once

#include <QDialog>
#include <QLabel>

#include <functional>

class QPushButton;
class QStackedWidget;

namespace hb::studio {

// One line of the versions page: a label and the file it reads, relative to the Studio's folder.
struct VersionLine
{
    const char16_t *label;
    const char16_t *file;
};
const std::vector<VersionLine> &aboutVersionLines();

// The version text of a file: its stamp, "unknown" when it has none, "not installed" when the
// file is missing.
QString versionText(const QString &path);

// An address that opens on a click and offers "Copy" on its pop-up.
class AddressLabel : public QLabel
{
    Q_OBJECT
public:
    AddressLabel(const QString &address, QWidget *parent = nullptr);
    QString address() const { return m_address; }
    std::function<void(const QString &)> open; // the shell's "open" verb

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QString m_address;
};

class TfAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfAbout(const QString &studioFolder, QWidget *parent = nullptr);

    QStackedWidget *pages() const { return m_pages; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *backButton() const { return m_back; }
    // The value labels of the versions page, by their label text ("Studio Version: ").
    QLabel *versionLabel(const QString &label) const;

    // Plays the sound; replaced by tests.
    std::function<void(const QString &wavPath)> playSound;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void turnTo(int page);

    QString m_folder;
    QStackedWidget *m_pages;
    QPushButton *m_next;
    QPushButton *m_back;
    QPushButton *m_close;
};

// The maker's addresses for the "on the Web" commands and the about box.
QString webHomeAddress();
QString webUpgradeAddress();
QString webPartnershipAddress();
QString mailAddress();

// Plays a sound file without waiting: paplay, else aplay; silence when neither exists.
void playSoundDetached(const QString &wavPath);

// "About System...": the application text "About System# ", the extra text, the system's name,
// kernel and Qt version, in a box of our own.
void showAboutSystem();

} // namespace hb::studio
