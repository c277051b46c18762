// SPDX-License-Identifier: GPL-3.0-or-later
// The dropped-file list (the shell's CF_HDROP format) and the data object that offers it.
//
// The block is one malloc'ed piece of memory: a header (the offset of the first path and the
// count), then every path as NUL-terminated bytes, then one more NUL. A path may hold any byte but
// NUL, so no name can become a separator. The receiver frees the block with releaseStgMedium().
#pragma once

#include "shellext/frame/shellabi.h"

#include <QByteArray>
#include <QList>

#include <atomic>

namespace hb::shellext {

// A new block holding the paths; null when memory runs out.
void *makeDropList(const QList<QByteArray> &paths);

// queryDropFile as the shell's DragQueryFile: index 0xFFFFFFFF gives the count; a null buffer the
// length of path index (without its NUL); otherwise copies at most size - 1 bytes and a NUL and
// returns the bytes copied. 0 for an index past the end.
std::uint32_t queryDropFile(const void *list, std::uint32_t index, char *buffer,
                            std::uint32_t size);

// Every path of the block, whole.
QList<QByteArray> dropFiles(const void *list);

// Frees the medium's block, or releases its owner.
void releaseStgMedium(StgMedium *medium);

// The format an extension asks for: the whole list in a memory block.
FormatEtc dropListFormat();

// A data object offering the paths as a dropped-file list (what the shell hands to extensions).
// Made with one reference.
class FileListDataObject final : public IDataObject
{
public:
    explicit FileListDataObject(QList<QByteArray> paths);

    HResult QueryInterface(const Guid &iid, void **object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    HResult GetData(const FormatEtc &format, StgMedium *medium) override;
    HResult QueryGetData(const FormatEtc &format) override;

private:
    ~FileListDataObject() = default;
    std::atomic<std::uint32_t> m_references{1};
    QList<QByteArray> m_paths;
};

} // namespace hb::shellext
