// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/zip/spanwriter.h"

#include "platform/core/bytes.h"
#include "platform/core/fileio.h"
#include "platform/core/treedelete.h"
#include "platform/core/umask.h"
#include "platform/core/uniquefd.h"
#include "platform/mounts/freespace.h"
#include "platform/mounts/holding.h"
#include "platform/mounts/mounttable.h"
#include "platform/mounts/paths.h"
#include "platform/ziplib/common/names.h"
#include "platform/ziplib/common/selection.h"
#include "platform/ziplib/common/ziplock.h"
#include "platform/ziplib/zip/mediaeraser.h"
#include "platform/ziplib/zip/sources.h"
#include "platform/ziplib/zip/zipwriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace hb::ziplib {

namespace {

// A medium with less room than this is refused: a volume there would hold little more than a
// header.
constexpr uint64_t kLeastFree = 64u << 10;
constexpr size_t kCopyStep = 1u << 20;

std::string currentFolder()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "/";
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A private folder in the system's temporary folder, removed with everything in it.
class PrivateFolder
{
public:
    ZipError create()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern =
            (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/hbzip-set-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return {HB_ZE_TEMP, errno, "cannot make a folder in " + folderOf(pattern)};
        m_path = pattern;
        return {};
    }
    ~PrivateFolder()
    {
        if (!m_path.empty())
            core::removeTree(m_path);
    }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

ZipError copyWholeFile(int from, const std::string &to)
{
    core::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out)
        return {HB_ZE_TEMP, errno, "cannot make " + to};
    std::vector<unsigned char> buf(kCopyStep);
    for (uint64_t at = 0;;) {
        const ssize_t n = ::pread(from, buf.data(), buf.size(), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {HB_ZE_READ, errno, "cannot read the zip file"};
        if (n == 0)
            break;
        if (!core::writeFully(out.get(), at, buf.data(), size_t(n)))
            return {HB_ZE_TEMP, errno, "cannot write " + to};
        at += uint64_t(n);
    }
    return {};
}

// The checksum and size by which a volume written in this run is known again.
struct VolumeMark
{
    uint64_t size = 0;
    uint32_t crc = 0;
};

std::optional<VolumeMark> markOfFile(const std::string &path)
{
    core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st
    {
    };
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    VolumeMark m;
    m.size = uint64_t(st.st_size);
    std::vector<unsigned char> buf(kCopyStep);
    uLong crc = crc32(0, nullptr, 0);
    for (uint64_t at = 0; at < m.size;) {
        const size_t step = size_t(std::min<uint64_t>(buf.size(), m.size - at));
        if (!readFully(fd.get(), at, buf.data(), step))
            return std::nullopt;
        crc = crc32(crc, buf.data(), uInt(step));
        at += step;
    }
    m.crc = uint32_t(crc);
    return m;
}

class SetWriter
{
    // The volume of an entry not yet on a medium.
    static constexpr uint32_t kUnplaced = UINT32_MAX;

public:
    SetWriter(HbZipCommand *cmd, Messenger &msg, const std::string &zipPath, const Medium &first)
        : m_cmd(cmd), m_msg(msg), m_zipPath(zipPath), m_medium(first),
          m_place(volumePlaceOf(first, zipPath))
    {
    }

    int run(SetContent &content)
    {
        const uint32_t mv = m_cmd->wMultiVolControl;
        if ((mv & HB_MV_FORMAT) && (mv & HB_MV_WIPE))
            return fail(
                {HB_ZE_MVPARMS, 0, "formatting and erasing media cannot be asked together"});
        if (int rc = checkSources())
            return rc;
        if (ZipError e = m_temp.create())
            return fail(e);
        m_tempZip = m_temp.path() + "/" + m_place.name;
        if (int rc = copyExisting())
            return rc;
        HbZipCommand copy = *m_cmd;
        copy.lpszZipFile = m_tempZip.c_str();
        copy.Options &= ~(HB_OPT_GROW_EXISTING | HB_OPT_DELETE_ORIGINAL);
        copy.wMultiVolControl = 0;
        copy.iteration = nullptr;
        Messenger copyMsg(&copy);
        copyMsg.showAs(m_tempZip, m_zipPath);
        if (int rc = content.build(&copy, copyMsg))
            return rc;
        if (int rc = layOut()) {
            keepOriginal();
            return rc;
        }
        if (m_cmd->Options & HB_OPT_DELETE_ORIGINAL)
            content.deleteOriginals();
        return HB_ZE_OK;
    }

private:
    int fail(const ZipError &e)
    {
        if (e.code != HB_ZE_ABORT || !e.text.empty())
            m_msg.error(e.code, e.text, e.sysErrno);
        return e.code;
    }

    // A source on the target medium would be changed or erased under the set: refused before
    // anything is written.
    int checkSources()
    {
        std::vector<ExactItem> exact;
        std::string why;
        if (!readExactItems(m_cmd->exactItems, &exact, &why))
            return fail({HB_ZE_PARMS, 0, why});
        SourceOptions o;
        o.recurse = m_cmd->Options & HB_OPT_RECURSE;
        o.noDirectoryNames = m_cmd->Options & HB_OPT_NO_DIRECTORY_NAMES;
        o.relativePaths = m_cmd->wZipSubOptions & HB_ZSO_RELATIVEPATH;
        o.includeHidden = m_cmd->Options & HB_OPT_INCLUDE_SYS_HIDDEN;
        const std::string cwd = currentFolder();
        const SourceList sources =
            m_cmd->exactItems
                ? collectSources(exact, o, cwd)
                : collectSources(m_cmd->lpszItemList ? m_cmd->lpszItemList : "", o, cwd);
        std::map<std::string, bool> onMedium; // by folder
        for (const SourceItem &item : sources.items) {
            const std::string folder = folderOf(item.path);
            auto it = onMedium.find(folder);
            if (it == onMedium.end())
                it = onMedium
                         .emplace(folder, mounts::pathHolds(m_medium.mountPoint,
                                                            mounts::resolvePath(folder)))
                         .first;
            if (it->second || mounts::pathHolds(m_medium.mountPoint, item.path))
                return fail({HB_ZE_MVPARMS, 0,
                             "the source " + item.path + " is on the target medium " +
                                 m_medium.description + ", which will be changed or erased"});
        }
        return HB_ZE_OK;
    }

    // An ordinary zip at the target goes into the set as the operation says: it is copied to
    // the private folder first. A part of a set is never changed.
    int copyExisting()
    {
        ZipLock lock;
        int openErrno = 0;
        const int rc = lock.acquire(m_cmd, m_msg, m_zipPath, true, &openErrno);
        if (rc == HB_ZE_OPEN) {
            if (openErrno == ENOENT)
                return HB_ZE_OK;
            return fail({HB_ZE_OPEN, openErrno, "cannot open the zip file " + m_zipPath});
        }
        if (rc)
            return rc;
        ArchiveDirectory dir;
        if (ZipError e = readArchiveDirectory(lock.fd(), &dir); e.code == HB_ZE_MVUSE)
            return fail({HB_ZE_MVUSE, 0,
                         "the zip file " + m_zipPath +
                             " is a part of a volume set, and a volume set is never changed"});
        if (ZipError e = copyWholeFile(lock.fd(), m_tempZip))
            return fail(e);
        // The zip at the target is replaced by the first volume (or erased with its medium)
        // before the set is complete: a set that ends incomplete leaves the user this copy.
        m_original = m_temp.path() + "/original.zip";
        if (ZipError e = copyWholeFile(lock.fd(), m_original))
            return fail(e);
        return HB_ZE_OK;
    }

    // After a set that ended incomplete: the copy of the zip that was at the target moves out
    // of the private folder (which goes) into a folder of its own, and a message names it.
    void keepOriginal()
    {
        if (m_original.empty())
            return;
        const char *tmp = std::getenv("TMPDIR");
        std::string folder =
            (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/hbzip-kept-XXXXXX";
        std::string kept;
        if (mkdtemp(folder.data())) {
            kept = folder + "/" + m_place.name;
            if (::rename(m_original.c_str(), kept.c_str()) != 0) // both in the same folder
                kept.clear();
        }
        if (kept.empty()) {
            m_msg.error(HB_ZE_TEMP, "the copy of the zip file that was at " + m_zipPath +
                                        " could not be kept", errno);
            return;
        }
        m_msg.error(HB_ZE_ABORT, "the zip file that was at " + m_zipPath +
                                     " before this operation is kept as " + kept);
    }

    // ---- Laying the finished zip out over the media ---------------------------------------

    // The largest place at or before pos where a volume may end: never inside a local header.
    uint64_t cutAtOrBefore(uint64_t pos) const
    {
        auto it = std::upper_bound(
            m_headers.begin(), m_headers.end(), pos,
            [](uint64_t p, const std::pair<uint64_t, uint64_t> &h) { return p < h.first; });
        if (it == m_headers.begin())
            return pos;
        --it;
        return pos > it->first && pos < it->second ? it->first : pos;
    }

    int readFinished()
    {
        m_zipFd.reset(::open(m_tempZip.c_str(), O_RDONLY | O_CLOEXEC));
        if (!m_zipFd)
            return fail(
                {HB_ZE_TEMP, errno, "cannot open the zip file written in " + m_temp.path()});
        ZipError e = readArchiveDirectory(m_zipFd.get(), &m_dir);
        std::vector<CentralExtras> extras;
        if (!e)
            e = readCentralExtras(m_zipFd.get(), m_dir, &extras);
        for (size_t i = 0; !e && i < m_dir.entries.size(); ++i) {
            const CentralEntry &ce = m_dir.entries[i];
            const uint64_t at = m_dir.prefix + ce.localOffset;
            unsigned char h[30];
            if (!readFully(m_zipFd.get(), at, h, sizeof h) || core::le32(h) != 0x04034b50) {
                e = {HB_ZE_FORM, 0, "local header damaged: " + ce.name};
                break;
            }
            m_headers.emplace_back(at, at + 30 + core::le16(h + 26) + core::le16(h + 28));
            m_entries.push_back(outEntryFor(ce, extras[i], at));
            m_entries.back().diskStart = kUnplaced;
        }
        if (e)
            return fail(e);
        std::sort(m_headers.begin(), m_headers.end());
        m_bodyEnd = m_dir.centralOffset;
        return HB_ZE_OK;
    }

    int layOut()
    {
        if (int rc = readFinished())
            return rc;
        for (unsigned number = 1;; ++number) {
            if (number > 0xFFFE)
                return fail({HB_ZE_MVPARMS, 0, "a volume set holds at most 65,534 volumes"});
            uint64_t room = 0;
            if (int rc = prepareMedium(number, &room))
                return rc;
            bool last = false;
            if (int rc = writeVolume(number, room, &last))
                return rc;
            if (last)
                return HB_ZE_OK;
        }
    }

    std::string what() const { return m_zipPath; }

    int incomplete(unsigned number)
    {
        m_msg.error(HB_ZE_ABORT, "cancelled before medium " + std::to_string(number) + ": the " +
                                     "volume set of " + m_zipPath +
                                     " is incomplete and cannot be read");
        return HB_ZE_ABORT;
    }

    // The medium for volume number: asked for (after the first), checked, erased when the user
    // says so, and its room measured. A medium that does not do is asked for again.
    int prepareMedium(unsigned number, uint64_t *room)
    {
        std::string reason;
        for (bool first = number == 1;; first = false) {
            if (!first) {
                std::string answer;
                ZipError failure;
                if (!askForMedium(m_msg, what(), number, m_medium.mountPoint, reason, &answer,
                                  &failure))
                    return failure ? fail(failure) : incomplete(number);
                Medium medium;
                if (ZipError e = removableMediumAt(answer, &medium, &reason))
                    return fail(e);
                if (!reason.empty())
                    continue;
                m_medium = medium;
                if (const std::optional<unsigned> held = holdsVolumeOfThisRun()) {
                    reason = "This medium already holds medium " + std::to_string(*held) + " of " +
                             what() + ".";
                    continue;
                }
            }
            if (int rc = offerErase(number))
                return rc;
            if (int rc = makeFolder())
                return rc;
            const std::string volume = m_place.on(m_medium);
            if (::unlink(volume.c_str()) != 0 && errno != ENOENT)
                return fail(
                    {HB_ZE_MVPARM, errno,
                     "cannot replace " + volume + " on the medium " + m_medium.description});
            const mounts::FreeSpace space = mounts::freeSpace(m_place.folderOn(m_medium));
            if (space.error)
                return fail({HB_ZE_MVPARM, space.error.sysErrno, space.error.text});
            if (space.available < kLeastFree) {
                reason = "The medium " + m_medium.description + " has less than 64 KiB free.";
                continue;
            }
            *room = space.available;
            // FAT keeps no file of 4 GiB or more, whatever room the medium has.
            if (m_medium.fsType == "vfat" || m_medium.fsType == "msdos")
                *room = std::min<uint64_t>(*room, 0xFFFFFFFFull);
            return HB_ZE_OK;
        }
    }

    std::optional<unsigned> holdsVolumeOfThisRun() const
    {
        const std::string volume = m_place.on(m_medium);
        struct stat st
        {
        };
        if (::lstat(volume.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        bool sizeFits = false;
        for (const VolumeMark &m : m_written)
            sizeFits = sizeFits || m.size == uint64_t(st.st_size);
        if (!sizeFits)
            return std::nullopt;
        const std::optional<VolumeMark> mark = markOfFile(volume);
        for (size_t i = 0; mark && i < m_written.size(); ++i)
            if (m_written[i].size == mark->size && m_written[i].crc == mark->crc)
                return unsigned(i + 1);
        return std::nullopt;
    }

    int offerErase(unsigned number)
    {
        const uint32_t mv = m_cmd->wMultiVolControl;
        if (!(mv & (HB_MV_WIPE | HB_MV_FORMAT)))
            return HB_ZE_OK;
        EraseOptions o;
        o.subfolders = (mv & HB_MV_FORMAT) || (mv & HB_MV_SUBDIR);
        o.hidden = (mv & HB_MV_FORMAT) || (mv & HB_MV_SYSHIDE);
        std::string what = "the files";
        if (o.subfolders)
            what += ", the folders";
        if (o.hidden)
            what += ", the hidden files";
        const std::string question =
            "Erase " + what + " at the top of the medium " + m_medium.description +
            " before medium " + std::to_string(number) + " of " + m_zipPath + " is written on it?";
        if (m_msg.send(HB_MSG_PREPARE_MEDIUM, HB_BOX_YESNO, number, 0, question) != HB_ID_YES)
            return HB_ZE_OK;
        for (const EraseFailure &f : eraseMedium(m_medium.mountPoint, o))
            m_msg.warning(HB_ZE_MVPARM, "cannot erase " + f.path, f.sysErrno);
        return HB_ZE_OK;
    }

    // The zip's folder on the medium, made where missing; it must stay on the medium.
    int makeFolder()
    {
        const std::string folder = m_place.folderOn(m_medium);
        std::string path = m_medium.mountPoint == "/" ? "" : m_medium.mountPoint;
        for (const std::string_view part : mounts::pathComponents(m_place.relativeFolder)) {
            path += "/";
            path += part;
            if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
                return fail({HB_ZE_MVPARM, errno,
                             "cannot make " + path + " on the medium " + m_medium.description});
        }
        if (!mounts::pathHolds(m_medium.mountPoint, mounts::resolvePath(folder)))
            return fail({HB_ZE_MVPARM, 0,
                         "the folder " + folder + " leads off the medium " + m_medium.description});
        return HB_ZE_OK;
    }

    ZipError mediaError(const std::string &volume, int err) const
    {
        return {HB_ZE_MVPARM, err,
                "cannot write " + volume + " on the medium " + m_medium.description};
    }

    // Writes bytes [from, to) of the finished zip to fd at *at. On "no space" *stoppedAt says
    // how far the zip got (nothing else fails that way).
    ZipError copyBody(int fd, uint64_t from, uint64_t to, uint64_t *at,
                      std::optional<uint64_t> *stoppedAt, const std::string &volume)
    {
        std::vector<unsigned char> buf(kCopyStep);
        for (uint64_t pos = from; pos < to;) {
            const size_t step = size_t(std::min<uint64_t>(buf.size(), to - pos));
            if (!readFully(m_zipFd.get(), pos, buf.data(), step))
                return {HB_ZE_TEMP, errno, "cannot read the zip file written in " + m_temp.path()};
            size_t done = 0;
            while (done < step) {
                const ssize_t n = ::pwrite(fd, buf.data() + done, step - done, off_t(*at + done));
                if (n > 0) {
                    done += size_t(n);
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                // No space, no quota left, or a file as large as the file system takes.
                if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
                    *at += done;
                    *stoppedAt = pos + done;
                    return {};
                }
                return mediaError(volume, n < 0 ? errno : EIO);
            }
            *at += step;
            pos += step;
            m_placed += step;
            const uint64_t whole = std::max<uint64_t>(1, m_dir.fileSize);
            if (m_msg.major(m_zipPath, int(std::min<uint64_t>(99, m_placed * 100 / whole))))
                return {HB_ZE_ABORT, 0, {}};
        }
        return {};
    }

    // One volume from m_next on, in room bytes: the rest with the directory when they fit,
    // else up to the last place a volume may end.
    int writeVolume(unsigned number, uint64_t room, bool *last)
    {
        const std::string volume = m_place.on(m_medium);
        // A zip that fits the first medium is an ordinary zip, copied as it is.
        if (number == 1 && m_dir.fileSize <= room)
            return writeWhole(volume, last);
        const uint64_t lead = number == 1 ? 4 : 0;
        const uint32_t disk = number - 1;
        std::vector<OutEntry> placed = m_entries; // offsets and disks as they would be if last
        assignVolumes(placed, disk, m_next, lead);
        const std::string central =
            centralDirectoryBytes(placed, m_dir.comment, lead + (m_bodyEnd - m_next), disk);
        bool fitsWhole = lead + (m_bodyEnd - m_next) + central.size() <= room;
        uint64_t cut =
            fitsWhole ? m_bodyEnd : cutAtOrBefore(std::min(m_bodyEnd, m_next + (room - lead)));
        core::UniqueFd fd = createVolume(volume);
        if (!fd)
            return fail(mediaError(volume, errno));
        uint64_t at = 0;
        std::optional<uint64_t> stopped;
        if (lead) {
            unsigned char sig[4];
            core::putLe32(sig, kSpanSignature);
            if (!core::writeFully(fd.get(), 0, sig, 4))
                return fail(mediaError(volume, errno));
            at = 4;
        }
        if (ZipError e = copyBody(fd.get(), m_next, cut, &at, &stopped, volume))
            return e.code == HB_ZE_ABORT ? incomplete(number + 1) : fail(e);
        if (fitsWhole && !stopped) {
            if (!core::writeFully(fd.get(), at, central.data(), central.size())) {
                if (errno != ENOSPC && errno != EDQUOT && errno != EFBIG)
                    return fail(mediaError(volume, errno));
                stopped = m_bodyEnd; // the directory goes on the next medium
            }
        }
        if (stopped) {
            // "No space" before the reported room was used: the volume ends at its last whole
            // header.
            fitsWhole = false;
            cut = cutAtOrBefore(*stopped);
            if (cut == m_next)
                return fail({HB_ZE_MVPARM, ENOSPC,
                             "the medium " + m_medium.description + " took nothing of " + volume});
            const uint64_t size = lead + (cut - m_next);
            if (ftruncate(fd.get(), off_t(size)) != 0)
                return fail(mediaError(volume, errno));
        }
        if (fsync(fd.get()) != 0)
            return fail(mediaError(volume, errno));
        fd.reset();
        if (fitsWhole) {
            *last = true;
            m_msg.major(m_zipPath, 100); // complete: too late to cancel
            return HB_ZE_OK;
        }
        assignVolumes(m_entries, disk, m_next, lead, cut);
        const std::optional<VolumeMark> mark = markOfFile(volume);
        if (!mark)
            return fail(mediaError(volume, errno ? errno : EIO));
        m_written.push_back(*mark);
        m_next = cut;
        return HB_ZE_OK;
    }

    // Entries whose header lies in [from, to) go on volume disk, at their place there.
    static void assignVolumes(std::vector<OutEntry> &entries, uint32_t disk, uint64_t from,
                              uint64_t lead, uint64_t to = UINT64_MAX)
    {
        for (OutEntry &e : entries) {
            if (e.diskStart != kUnplaced || e.localOffset < from || e.localOffset >= to)
                continue;
            e.localOffset = e.localOffset - from + lead;
            e.diskStart = disk;
        }
    }

    static core::UniqueFd createVolume(const std::string &volume)
    {
        return core::UniqueFd(::open(volume.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                     0666 & ~core::currentUmask()));
    }

    int writeWhole(const std::string &volume, bool *last)
    {
        core::UniqueFd fd = createVolume(volume);
        if (!fd)
            return fail(mediaError(volume, errno));
        uint64_t at = 0;
        std::optional<uint64_t> stopped;
        ZipError e = copyBody(fd.get(), 0, m_dir.fileSize, &at, &stopped, volume);
        if (!e && stopped)
            e = {HB_ZE_MVPARM, ENOSPC,
                 "the medium " + m_medium.description + " has less room than it reports for " +
                     volume};
        if (!e && fsync(fd.get()) != 0)
            e = mediaError(volume, errno);
        if (e) {
            fd.reset();
            ::unlink(volume.c_str());
            return e.code == HB_ZE_ABORT ? incomplete(2) : fail(e);
        }
        *last = true;
        m_msg.major(m_zipPath, 100); // complete: too late to cancel
        return HB_ZE_OK;
    }

    HbZipCommand *m_cmd;
    Messenger &m_msg;
    std::string m_zipPath;
    Medium m_medium;
    VolumePlace m_place;
    PrivateFolder m_temp;
    std::string m_tempZip;
    std::string m_original; // a copy of the zip that was at the target, if there was one
    core::UniqueFd m_zipFd;
    ArchiveDirectory m_dir;
    std::vector<OutEntry> m_entries; // offsets in the finished zip until placed on a volume
    std::vector<std::pair<uint64_t, uint64_t>> m_headers; // [start, end) of each local header
    uint64_t m_bodyEnd = 0; // where the directory starts in the finished zip
    uint64_t m_next = 0;    // the first byte not yet on a volume
    uint64_t m_placed = 0;
    std::vector<VolumeMark> m_written;
};

} // namespace

int writeVolumeSet(HbZipCommand *cmd, Messenger &msg, const std::string &zipPath,
                   const Medium &first, SetContent &content)
{
    SetWriter writer(cmd, msg, zipPath, first);
    return writer.run(content);
}

} // namespace hb::ziplib
