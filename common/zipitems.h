// SPDX-License-Identifier: GPL-3.0-or-later
// Exact items of the zip components (TZipFile, TUnzipFile): a kind and bytes, handed to the
// libraries without quotes, wildcards or escapes, so that any name a zip or a file system holds
// can be named (see "Exact items" in hbziplib.h).
#pragma once

#include "platform/ziplib/include/hbziplib.h"

#include <QByteArray>
#include <QList>

struct TZipItem
{
    char kind = HB_ITEM_NAME;
    QByteArray bytes; // an entry name (UTF-8) or a file-system path, byte for byte

    // An entry of exactly this name ("docs/" a stored folder entry); for compression a file or
    // link as it is (a folder: the files directly in it).
    static TZipItem name(const QByteArray &bytes) { return {HB_ITEM_NAME, bytes}; }
    // The files directly in a folder ("" the top level of a zip).
    static TZipItem files(const QByteArray &folder) { return {HB_ITEM_FILES, folder}; }
    // Everything at or beneath a folder ("" every entry of a zip).
    static TZipItem tree(const QByteArray &folder) { return {HB_ITEM_TREE, folder}; }

    bool operator==(const TZipItem &) const = default;
};
using TZipItems = QList<TZipItem>;

// The record's form: each item's kind and bytes, zero-ended, then an empty string. False when an
// item holds a zero byte, which no name can hold and which would end the item early.
bool packZipItems(const TZipItems &items, QByteArray *packed);
