// SPDX-License-Identifier: GPL-3.0-or-later
// TComments: the comment window ("Zip File Comments", 355 x 160, no title-bar buttons). Showing it
// reads the target's comment into the text box; "Accept " writes the text as the new comment and
// hides the window, "Cancel" hides it. A comment the library refuses (too long, a read-only zip)
// keeps the window open with the text as typed, after the library's box. Made at start-up and
// afterwards only shown and hidden; it is modal while shown, so the target cannot change under it.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace hb::studio {

class ZipCommentEditor;

class TComments : public QDialog
{
public:
    explicit TComments(ZipCommentEditor &editor, QWidget *parent = nullptr);

    // Shows the window for the editor's target (without waiting for it to close).
    void showForTarget();

    QLabel *Label1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *bAccept = nullptr;
    QPushButton *bCancel = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void accept() override;

    ZipCommentEditor &m_editor;
};

} // namespace hb::studio
