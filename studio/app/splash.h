// SPDX-License-Identifier: GPL-3.0-or-later
// TfSplash: the borderless picture shown while the Studio starts, with the owner's name and
// company from "users.txt" and "Starting Harbix Session" growing one dot per start-up step.
#pragma once

#include <QWidget>

class QLabel;

namespace hb::studio {

class TfSplash : public QWidget
{
    Q_OBJECT
public:
    // Reads "users.txt" in studioFolder (ending with "/"); a missing file leaves both names empty.
    explicit TfSplash(const QString &studioFolder, QWidget *parent = nullptr);

    QLabel *userName() const { return m_userName; }
    QLabel *userCompany() const { return m_userCompany; }
    QLabel *dots() const { return m_dots; }

    // Appends one "." to the Dots caption and repaints at once.
    void step();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_userName;
    QLabel *m_userCompany;
    QLabel *m_dots;
};

} // namespace hb::studio
