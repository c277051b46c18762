// SPDX-License-Identifier: GPL-3.0-or-later
// What an extraction does with each entry, decided on the calling thread: which entries the items
// select, where an entry goes, whether it is written (action x overwrite setting x the file that
// is there), the overwrite question, and the name a renamed file gets. The password question is
// in passwords.h.
#pragma once

#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/common/names.h"
#include "platform/ziplib/unzip/archive.h"
#include "platform/ziplib/unzip/destination.h"
#include "platform/ziplib/unzip/task.h"

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace hb::ziplib {

// The entries of the directory the command's items (exactItems, else lpszFileSpec) select, in
// directory order, and a text naming each item that selected none (on an empty zip, items that
// take every entry are no miss).
struct EntryChoice
{
    std::vector<size_t> selected;
    std::vector<std::string> misses;
};
// False, with *why set, when the exact items cannot be read.
bool selectEntries(const HbZipCommand *cmd, const ArchiveDirectory &dir, EntryChoice *out,
                   std::string *why);

// Where an entry is written below the destination.
struct EntryPlace
{
    std::vector<std::string> parts; // path components below the destination
    bool isFolder = false;
    bool isLink = false;
    uint32_t unixMode = 0; // the entry's Unix mode, 0 when it has none
    std::string shown;     // destination path + components, for messages
};

class Decisions
{
public:
    Decisions(HbZipCommand *cmd, Messenger &msg, FailureLog &failures, const Archive &archive);

    // False when the action or overwrite setting is unknown.
    bool validSettings() const { return m_action <= 3 && m_overwrite <= 3; }

    // Where the entry goes; false (reported) for a name that must not be written or a special
    // file, and false without a word for a folder entry when folders are not kept.
    bool place(const CentralEntry &e, const std::string &destinationShown, EntryPlace *out);

    // Whether the entry is to be written at all, and under which name (action x overwrite x the
    // state of the existing file); inFlight holds the names (folder key + name) being written.
    bool decide(const CentralEntry &e, const FolderRef &folder, std::string *name,
                const std::string &shown, bool *replaces, const std::set<std::string> &inFlight);

private:
    std::string renamed(const FolderRef &folder, const std::string &name,
                        const std::set<std::string> &inFlight);

    HbZipCommand *m_cmd;
    Messenger &m_msg;
    FailureLog &m_failures;
    const Archive &m_archive;
    uint32_t m_action = 1, m_overwrite = 1;
    int m_allAnswer = 0;
    DosNamer m_dos;
};

} // namespace hb::ziplib
