// SPDX-License-Identifier: GPL-3.0-or-later
// What an extraction does with each entry, decided on the calling thread: which entries the items
// select, where an entry goes, whether it is written (action x overwrite setting x the file that
// is there), the overwrite and password questions, and the name a renamed file gets.
#pragma once

#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/common/names.h"
#include "platform/ziplib/unzip/archive.h"
#include "platform/ziplib/unzip/decoding.h"
#include "platform/ziplib/unzip/destination.h"
#include "platform/ziplib/unzip/task.h"

#include <sys/types.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace hb::ziplib {

// The entries of the directory the command's items select, in directory order.
std::vector<size_t> selectEntries(const HbZipCommand *cmd, const ArchiveDirectory &dir);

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

    // Opens an encrypted entry (whose data must end before limit) with the given password, the
    // last one that worked, or one asked for.
    bool openEncrypted(size_t index, uint64_t limit, std::unique_ptr<Source> *decrypted);

private:
    std::string renamed(const FolderRef &folder, const std::string &name,
                        const std::set<std::string> &inFlight);

    HbZipCommand *m_cmd;
    Messenger &m_msg;
    FailureLog &m_failures;
    const Archive &m_archive;
    uint32_t m_action = 1, m_overwrite = 1;
    int m_allAnswer = 0;
    std::string m_password, m_goodPassword;
    bool m_noMorePrompts = false;
    DosNamer m_dos;
};

} // namespace hb::ziplib
