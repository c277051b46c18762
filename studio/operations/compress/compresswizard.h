// SPDX-License-Identifier: GPL-3.0-or-later
// CompressWizard: the rules of the compress wizard without its window (TcWizard shows them).
//
// Steps 1 "Zip Trees", 2 "Zip Folders", 3 "Zip Files" are shown when their step option is on;
// step 4 "Compress Now!" always; step 5 starts compression. "Next" and "Back" move one step and
// skip the steps whose option is off, repeatedly, in the direction of the move. "Back" on the
// first step shown keeps that step, and is greyed there (a button that would do nothing).
//
// The three lists hold full paths, each once (compared without regard to case); they keep their
// contents between uses of the wizard and are emptied only by "Clear" and by a drop.
#pragma once

#include "common/enginejob.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace hb::studio {

// Where the engine compresses into.
struct CompressTarget
{
    QString zipPath;        // full path
    bool newZip = false;    // chosen in the save dialog; false: the zip chosen in the tree
    quint64 targetNode = 0; // the tree node of the chosen zip (identity), 0 for a new zip

    bool operator==(const CompressTarget &) const = default;
};

enum class SourceList { Trees, Folders, Files };

class CompressWizard
{
public:
    static constexpr int kStartStep = 5;

    // The step options "Add Trees", "Add Folders", "Add Files".
    void setStepOptions(bool trees, bool folders, bool files);
    // Showing the wizard: step 1 forward, skipping the steps that are off.
    void begin();
    void next();
    void back();

    int step() const { return m_step; }
    bool forward() const { return m_forward; }
    bool backEnabled() const;
    bool nextEnabled() const { return m_step != kStartStep; }
    // The title of the step ("Zip Trees" ...); empty for step 5.
    QString title() const;
    // True once step 5 has been reached: compression starts (and the wizard is hidden).
    bool starting() const { return m_step == kStartStep; }

    // --- The lists ---------------------------------------------------------------------------
    // Adds a path unless it is empty or already listed (without regard to case). True when added.
    bool add(SourceList list, const QString &path);
    // Adds the paths in order under the same rule; the number added.
    int addAll(SourceList list, const QStringList &paths);
    // Deletes the entries at these rows.
    void remove(SourceList list, QList<int> rows);
    void clear(SourceList list);
    const QStringList &list(SourceList list) const { return m_lists[size_t(list)]; }
    // A drop: the three lists replaced.
    void setLists(const QStringList &trees, const QStringList &folders, const QStringList &files);

    void setTarget(const CompressTarget &target) { m_target = target; }
    const CompressTarget &target() const { return m_target; }

    // The engine's job: the target and the three lists, paths as the file system spells them.
    common::CompressJob job() const;

private:
    bool shown(int step) const;
    void move(int delta);

    std::array<QStringList, 3> m_lists;
    std::array<bool, 3> m_options{true, true, true};
    CompressTarget m_target;
    int m_step = 1;
    bool m_forward = true;
};

// The title of a step ("Zip Trees" ... "Compress Now!"); empty for step 5.
QString stepTitle(int step);

} // namespace hb::studio
