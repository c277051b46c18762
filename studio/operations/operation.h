// SPDX-License-Identifier: GPL-3.0-or-later
// The seam every command of the Studio goes through: menus, toolbars, pop-ups, drops and
// activations reach an Operation through the one OperationRouter, never a widget's own handler.
//
// An operation is a class per command group. It says, from a snapshot of the Studio's state,
// whether each of its commands can run (enabled), and runs one (start) through the StudioContext,
// which is all it sees of the windows. Operations hold no widgets, so their rules are tested
// without a window.
#pragma once

#include "studio/core/commands.h"

#include <QString>
#include <QStringList>

#include <vector>

class QObject;

namespace hb::studio {

class Neighborhood;
struct Node;

// What the enabled states depend on.
struct StudioState
{
    Node *selected = nullptr;
    Node *popupNode = nullptr; // the node the tree pop-up was opened on; the selected one otherwise
    bool readingAllLinks = false;
    bool scanRunning = false;
    bool zipCommandsEnabled = true; // no task holds the zip-command lock
};

// What activating an entry row hands to the view task.
struct ViewRequest
{
    QString zipPath;
    QString entryPath; // folder path ("" at the top level) followed by the name
    bool encrypted = false;
    bool aes = false; // encrypted with AES (written back with the traditional encryption)
};

// What a drop on the list hands to the compress wizard.
struct CompressDrop
{
    QString target;         // the zip file to compress into
    quint64 targetNode = 0; // the tree node to refresh afterwards (its identity); 0 for a new zip
    bool newZip = false;
    QStringList files, folders, trees;
};

// What an operation sees of the Studio.
class StudioContext
{
public:
    virtual ~StudioContext() = default;
    virtual Neighborhood &model() = 0;
    virtual StudioState state() = 0;
    virtual void showStatus(const QString &text) = 0;
    // The contents list's view style (1..4) and sort key (1..4), and their stepping buttons.
    virtual void setViewStyle(int style) = 0;
    virtual void stepViewStyle() = 0;
    virtual void setSortKey(int key) = 0;
    virtual void stepSortKey() = 0;
    virtual void showTaskList() = 0;
    virtual void terminateStudio() = 0;
    // The window dialogs belong to.
    virtual QObject *dialogParent() = 0;
    // Where the later operations take over: the compress wizard, the view task.
    virtual void compressDropped(const CompressDrop &drop) = 0;
    virtual void viewEntry(const ViewRequest &request) = 0;
};

class Operation
{
public:
    virtual ~Operation() = default;
    // The commands routed to this operation.
    virtual std::vector<Command> commands() const = 0;
    virtual bool enabled(Command command, const StudioState &state) const
    {
        (void)command;
        (void)state;
        return true;
    }
    virtual void start(Command command, StudioContext &context) = 0;
};

} // namespace hb::studio
