// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellext/frame/droplist.h"

#include <cstdlib>
#include <cstring>

namespace hb::shellext {

namespace {

// The header at the start of every block. firstPath is counted from the block's first byte, so
// readers jump by it rather than by sizeof(DropHeader).
struct DropHeader
{
    std::uint32_t firstPath; // offset of the first path from the start of the block
    std::uint32_t count;
};

// Finds path index by skipping index NUL-terminated strings from firstPath, so each lookup costs
// O(index). Null for a null list or an index at or past count.
const char *pathAt(const void *list, std::uint32_t index)
{
    const auto *header = static_cast<const DropHeader *>(list);
    if (!list || index >= header->count)
        return nullptr;
    const char *p = static_cast<const char *>(list) + header->firstPath;
    for (std::uint32_t i = 0; i < index; ++i)
        p += std::strlen(p) + 1;
    return p;
}

} // namespace

void *makeDropList(const QList<QByteArray> &paths)
{
    // The header, each path's bytes plus its NUL, and the final NUL. For example, "a" and "bc"
    // give 8 + 2 + 3 + 1 = 14 bytes.
    size_t size = sizeof(DropHeader) + 1;
    for (const QByteArray &p : paths)
        size += size_t(p.size()) + 1;
    // calloc zeroes the block, so every terminator and the closing NUL are already there and the
    // loop only copies bytes.
    char *block = static_cast<char *>(std::calloc(1, size));
    if (!block)
        return nullptr;
    auto *header = reinterpret_cast<DropHeader *>(block);
    header->firstPath = sizeof(DropHeader);
    header->count = std::uint32_t(paths.size());
    char *p = block + sizeof(DropHeader);
    for (const QByteArray &path : paths) {
        // A NUL cannot be part of a path: the bytes before it are the path.
        const size_t length = std::strlen(path.constData());
        std::memcpy(p, path.constData(), length);
        // The byte skipped here stays zero from calloc and ends the path.
        p += length + 1;
    }
    return block;
}

std::uint32_t queryDropFile(const void *list, std::uint32_t index, char *buffer, std::uint32_t size)
{
    if (!list)
        return 0;
    // The count query ignores buffer and size.
    if (index == 0xFFFFFFFFu)
        return static_cast<const DropHeader *>(list)->count;
    const char *path = pathAt(list, index);
    if (!path)
        return 0;
    const std::uint32_t length = std::uint32_t(std::strlen(path));
    if (!buffer)
        return length;
    // A zero-sized buffer cannot even hold the NUL, so nothing is written.
    if (size == 0)
        return 0;
    // copied is min(length, size - 1). For a 10-byte path and size 4, three bytes and a NUL are
    // written, and the call returns 3.
    const std::uint32_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, path, copied);
    buffer[copied] = '\0';
    return copied;
}

QList<QByteArray> dropFiles(const void *list)
{
    QList<QByteArray> out;
    // A null list gives a count of 0, and so an empty result.
    const std::uint32_t count = queryDropFile(list, 0xFFFFFFFFu, nullptr, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The length first, so that no path is ever cut.
        QByteArray path(qsizetype(queryDropFile(list, i, nullptr, 0)), '\0');
        // A QByteArray keeps a NUL after its data, so size + 1 fits the whole path and its
        // terminator.
        queryDropFile(list, i, path.data(), std::uint32_t(path.size()) + 1);
        out.append(path);
    }
    return out;
}

// An owner is released instead of the block being freed. Both fields are cleared afterwards, so a
// second call frees nothing.
void releaseStgMedium(StgMedium *medium)
{
    if (!medium)
        return;
    if (medium->releaseOwner)
        medium->releaseOwner->Release();
    else
        std::free(medium->global);
    medium->global = nullptr;
    medium->releaseOwner = nullptr;
}

FormatEtc dropListFormat()
{
    // Index -1 asks for the whole content.
    return FormatEtc{CF_HDrop, nullptr, DVAspect_Content, -1, Tymed_HGlobal};
}

FileListDataObject::FileListDataObject(QList<QByteArray> paths) : m_paths(std::move(paths)) {}

// IUnknown and IDataObject both hand out the same pointer, with one reference added for the
// caller.
HResult FileListDataObject::QueryInterface(const Guid &iid, void **object)
{
    if (!object)
        return E_Pointer;
    if (iid == IID_IUnknown || iid == IID_IDataObject) {
        *object = static_cast<IDataObject *>(this);
        AddRef();
        return S_Ok;
    }
    *object = nullptr;
    return E_NoInterface;
}

std::uint32_t FileListDataObject::AddRef()
{
    return ++m_references;
}

// The count from the decrement is returned, so nothing is read from the object after it is
// deleted.
std::uint32_t FileListDataObject::Release()
{
    const std::uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HResult FileListDataObject::QueryGetData(const FormatEtc &format)
{
    // tymed is a bit set: a request is accepted if Tymed_HGlobal is among its bits.
    if (format.format != CF_HDrop || format.aspect != DVAspect_Content)
        return DV_E_FormatEtc;
    if (!(format.tymed & Tymed_HGlobal))
        return DV_E_Tymed;
    return S_Ok;
}

HResult FileListDataObject::GetData(const FormatEtc &format, StgMedium *medium)
{
    if (!medium)
        return E_Pointer;
    const HResult offered = QueryGetData(format);
    if (!succeeded(offered))
        return offered;
    // Each call builds a fresh block owned by the caller. With releaseOwner null,
    // releaseStgMedium() frees it.
    void *block = makeDropList(m_paths);
    if (!block)
        return E_OutOfMemory;
    *medium = StgMedium{Tymed_HGlobal, block, nullptr};
    return S_Ok;
}

} // namespace hb::shellext
