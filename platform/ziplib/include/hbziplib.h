// SPDX-License-Identifier: GPL-3.0-or-later
// The C interface of the zip libraries: libhbunzip32.so (entry "hbunzip", reading) and
// libhbzip32.so (entry "hbzip", writing). Both take one command record, HbZipCommand, and return
// one of the HB_ZE_* codes. This header is the whole contract between the libraries and their
// callers (TUnzipFile, TZipFile, zipcmd); it is plain C so that the entry stays a C boundary.
//
// All integers in the record are native; the 310-byte member information record is little endian.
// Every text crossing the interface is UTF-8 and zero-ended. Entry names use "/" between folders.
#ifndef HB_ZIPLIB_H
#define HB_ZIPLIB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Return codes ------------------------------------------------------------------------
 * Every failure of an operation maps to one of these codes; the texts are hbZipErrorText().
 * When several entries fail in one run, the code of the first failure is returned, except that a
 * cancel always returns HB_ZE_ABORT.
 *
 *   wrong or missing password for an encrypted entry ... HB_ZE_OPEN  (18) "File not found or no
 *                                                         read permission"; nothing is written
 *                                                         for that entry, the others go on (see
 *                                                         "Passwords" below)
 *   CRC mismatch, size mismatch, data that does not decode (extract and test)
 *                                                     ... HB_ZE_TEST  (8)  "ZIP file invalid or
 *                                                         insufficient memory"; the damaged file
 *                                                         is deleted, never left in place
 *   a hostile or damaged directory (overlapping entries, names that leave the destination,
 *   bad headers, not a zip file)                      ... HB_ZE_FORM  (3)
 *   an end record whose entry count or directory size does not fit the directory, bytes
 *   between the directory and its end record or after it: read as Info-ZIP's unzip reads it,
 *   record by record from where the directory is found, with a warning (code 0) naming the
 *   fault, from count (1), extract/test (8) and the writer; HB_ZE_FORM only when no directory
 *   is found that way
 *   archive truncated                                 ... HB_ZE_EOF   (2)
 *   zip file missing or unreadable                    ... HB_ZE_OPEN  (18)
 *   cancelled from a progress callback                ... HB_ZE_ABORT (9)
 *   nothing in the archive matched lpszFileSpec (exactItems); each item that matched nothing
 *   is named in a warning, also when others matched  ... HB_ZE_NONE  (12)
 *   a file kept because it is read-only (overwriteReadOnly 0): a warning (code 0)
 *                                                         "ZIPCORE: read-only file kept, not
 *                                                         replaced: <path>"; the run goes on
 *   a file could not be created / written             ... HB_ZE_CREAT (15) / HB_ZE_WRITE (14)
 *   an unknown operation code, a missing field        ... HB_ZE_PARMS (16)
 *   a compression method no decoder exists for        ... HB_ZE_COMPERR (17)
 *
 * The writer (hbzip) in particular:
 *   the zip of operations 3, 1, 2 (and of a repair) missing ... HB_ZE_NAME (13)
 *   nothing to add, nothing to bring up to date, no entry matching a delete
 *                                                     ... HB_ZE_NONE (12); a delete with an
 *                                                         empty item list returns it without
 *                                                         a message; a source item or a
 *                                                         delete item that takes nothing is
 *                                                         named in a warning
 *   a comment of more than 65,535 bytes               ... HB_ZE_NOTE (7)
 *   a source file that cannot be opened or read       ... HB_ZE_OPEN (18) / HB_ZE_READ (11),
 *                                                         unless HB_ZSO_SKIPLOCKEDFILES skips it
 *                                                         with a warning
 *   encryption asked for without a password           ... HB_ZE_PARMS (16)
 *   a spanning request (HB_MV_USEMULTI) writes volumes only when the zip's folder lies on a
 *   removable medium (see "Volume sets" below); for any other target the zip is written as one
 *   ordinary file and the media options (HB_MV_FORMAT, HB_MV_WIPE, HB_MV_SUBDIR,
 *   HB_MV_SYSHIDE, HB_MV_CDFIRST) are ignored
 *   a spanning request when the mount table cannot be read, a medium that cannot be written
 *                                                     ... HB_ZE_MVPARM (19)
 *   HB_MV_FORMAT with HB_MV_WIPE, a source item on the target medium
 *                                                     ... HB_ZE_MVPARMS (20)
 *   changing a volume set (any operation on a zip that is a part of a set, a repair of one)
 *                                                     ... HB_ZE_MVUSE (21)
 *   a repair that finds no entry                      ... HB_ZE_FORM (3)
 *   a zip without the owner's write bit (read-only)  ... HB_ZE_CREAT (15), for every writing
 *                                                         operation, root's too; nothing changes
 * Both libraries: another holds the zip and HB_OPT_NO_WAIT is set ... HB_ZE_BUSY (1), without a
 * message; a wait for the zip cancelled ... HB_ZE_ABORT (9).
 * Whatever fails or is cancelled, the zip stays byte for byte as it was: a new file is made in the
 * zip's folder (unnamed where the file system allows) and put in the zip's place when complete;
 * growth (HB_OPT_GROW_EXISTING) writes in place and restores the old end of the file; so does a
 * new comment alone (operation 3 with HB_OPT_ADD_COMMENT and no items), which writes only the
 * directory and its end records again, whatever the flag says, and reports one major callback
 * (100) with them written and not yet committed: a cancel there restores the old end. A writer
 * killed half way leaves no file of its own beside the zip (or, where the file system cannot make
 * unnamed files, one ".<zip name>.hbzip-XXXXXX" that the next writer of that zip removes); the
 * old end of a zip whose growth was killed is kept in a journal in $XDG_STATE_HOME/Orvanta/
 * (default ~/.local/state/Orvanta/) and written back by the next operation of either library on
 * that zip. Where no journal can be kept there, growth rewrites the zip instead.
 */
enum HbZipReturnCode {
    HB_ZE_OK = 0,       /* "Successful operation" */
    HB_ZE_BUSY = 1,     /* "Busy, can't enter now" */
    HB_ZE_EOF = 2,      /* "Unexpected end of ZIP file" */
    HB_ZE_FORM = 3,     /* "ZIP file structure invalid" */
    HB_ZE_MEM = 4,      /* "Out of memory" */
    HB_ZE_LOGIC = 5,    /* "Internal logic error" */
    HB_ZE_BIG = 6,      /* "Entry too big to split" */
    HB_ZE_NOTE = 7,     /* "Invalid comment format" */
    HB_ZE_TEST = 8,     /* "ZIP file invalid or insufficient memory" */
    HB_ZE_ABORT = 9,    /* "User canceled operation" */
    HB_ZE_TEMP = 10,    /* "Temporary file failure" */
    HB_ZE_READ = 11,    /* "Input file read failure" */
    HB_ZE_NONE = 12,    /* "Nothing to do" */
    HB_ZE_NAME = 13,    /* "Missing or empty ZIP file" */
    HB_ZE_WRITE = 14,   /* "Output file write failure, possible disk full" */
    HB_ZE_CREAT = 15,   /* "Could not create output file" */
    HB_ZE_PARMS = 16,   /* "Invalid combination of control parameters" */
    HB_ZE_COMPERR = 17, /* "Could not complete operation" */
    HB_ZE_OPEN = 18,    /* "File not found or no read permission" */
    HB_ZE_MVPARM = 19,  /* "Media error, disk not ready, or hardware error" */
    HB_ZE_MVPARMS = 20, /* "Invalid combination of multi-volume control parameters" */
    HB_ZE_MVUSE = 21    /* "Improper use of a multi-volume ZIP file" */
};

/* ---- Operation codes ----------------------------------------------------------------------
 * hbunzip: 1 count members (count := number of entries, directories included, and the member
 *            iteration restarts at the first entry);
 *          2 next member's information (memberInfo and the member* fields), called count times
 *            after 1; past the last entry it returns HB_ZE_NONE;
 *          5 comment size (count := size in bytes);
 *          6 comment into lpszReturnString (at most returnStringSize - 1 bytes, zero-ended);
 *          8 extract the entries matching lpszFileSpec, or test them with HB_OPT_TEST.
 *        100 release the iteration state the record holds (components call it before they drop
 *            the record; every other operation code returns HB_ZE_PARMS).
 * hbzip:   4 add (create when missing), 3 add to an existing zip (repair, comment), 1 bring up to
 *          date, 2 delete the items of lpszItemList. */
enum HbZipOperation {
    HB_OP_UPDATE = 1,
    HB_OP_COUNT = 1,
    HB_OP_DELETE = 2,
    HB_OP_NEXT_MEMBER = 2,
    HB_OP_ADD_EXISTING = 3,
    HB_OP_ADD = 4,
    HB_OP_COMMENT_SIZE = 5,
    HB_OP_COMMENT = 6,
    HB_OP_EXTRACT = 8,
    HB_OP_RELEASE = 100
};

/* ---- Options (one bit set shared by both components) -------------------------------------- */
#define HB_OPT_RECURSE 0x0001u          /* RecurseFlag: a folder item takes everything beneath it */
#define HB_OPT_FIX 0x0002u              /* FixFlag (writer) */
#define HB_OPT_FIX_HARDER 0x0004u       /* FixHarderFlag (writer) */
#define HB_OPT_DELETE_ORIGINAL 0x0008u  /* DeleteOriginalFlag (writer) */
#define HB_OPT_GROW_EXISTING 0x0010u    /* GrowExistingFlag (writer) */
#define HB_OPT_NO_DIRECTORY_NAMES 0x0020u /* NoDirectoryNamesFlag (writer) */
#define HB_OPT_ADD_COMMENT 0x0040u      /* AddCommentFlag (writer) */
#define HB_OPT_INCLUDE_SYS_HIDDEN 0x0080u /* IncludeSysHiddenFlag (writer) */
#define HB_OPT_QUIET 0x0100u            /* QuietFlag: no informational messages (3 and 13) */
#define HB_OPT_TEST 0x0200u             /* TestFlag: operation 8 tests instead of extracting */
#define HB_OPT_NO_WAIT 0x0400u          /* do not wait for another reader or writer of the zip:
                                           answer HB_ZE_BUSY at once (callers on a user-interface
                                           thread) */

/* ZipFormats (writer) */
#define HB_FMT_ENCRYPT 0x0001u
#define HB_FMT_DONT_COMPRESS_SUFFIXES 0x0002u
#define HB_FMT_QUIET 0x0004u

/* wUnzipSubOptions */
#define HB_USO_MINORCANCEL 0x0001u      /* the minor callback's cancel answer is honoured */
/* wZipSubOptions (writer) */
#define HB_ZSO_RELATIVEPATH 0x0001u
#define HB_ZSO_MINORCANCEL 0x0002u
#define HB_ZSO_MANGLELONGNAMES 0x0004u
#define HB_ZSO_SKIPLOCKEDFILES 0x0008u
/* wMultiVolControl (writer). HB_MV_USEMULTI asks for volumes across removable media; the other
 * bits say how each medium is prepared. Whether the zip's folder is on a removable medium is
 * decided from the kernel's mount table and sysfs (platform/mounts). HB_MV_CDFIRST is accepted
 * and ignored: a set with its directory on the first volume is opened neither by 7-Zip nor by
 * Info-ZIP's zip -s 0, and a single file laid out that way neither by unzip nor by 7-Zip. */
#define HB_MV_USEMULTI 0x0001u
#define HB_MV_FORMAT 0x0002u
#define HB_MV_WIPE 0x0004u
#define HB_MV_SUBDIR 0x0008u
#define HB_MV_SYSHIDE 0x0010u
#define HB_MV_CDFIRST 0x0020u

/* ---- Extraction settings (hbunzip operation 8 without HB_OPT_TEST) ------------------------- */
enum HbUnzipAction {
    HB_ACTION_EXTRACT_ALL = 1,  /* every matching entry */
    HB_ACTION_ADD_TO_EXISTING = 2, /* only entries whose file is missing or older than the entry */
    HB_ACTION_UPDATE_EXISTING = 3  /* only entries whose file exists and is older than the entry */
};
enum HbUnzipOverwrite {
    HB_OVERWRITE_NEVER = 1,
    HB_OVERWRITE_ASK = 2,   /* message HB_MSG_OVERWRITE; Rename writes "name (2).ext" ... */
    HB_OVERWRITE_ALWAYS = 3
};

/* ---- Messages -------------------------------------------------------------------------------
 * The library calls onMessage(user, number, boxType, param1, param2, text, textSize, title,
 * titleSize, &result). Texts of errors and warnings begin with "ZIPCORE: ". A handler may write a
 * title (zero-ended, at most titleSize - 1 bytes) for every message but 13, and answers
 *   1: handled, *result holds the button (HB_ID_*), and for HB_MSG_PASSWORD the text buffer
 *      holds the password typed (zero-ended, at most textSize - 1 bytes);
 *   0: the box is to be shown for the library. The libraries show no boxes themselves: the
 *      component (TUnzipFile, TZipFile) shows it with the title the handler set and answers 1.
 *      A caller without a handler, or whose handler answers 0 outside a component, gets the
 *      box type's default answer (the first button; No for an overwrite and HB_BOX_YESNO,
 *      Cancel for a password and a medium).
 * Informational messages (HB_MSG_INFO, HB_MSG_ITEM) are not sent with HB_OPT_QUIET; errors,
 * warnings and questions always are.
 *
 *  number                 box type            param1              param2     buttons
 *  1  HB_MSG_ERROR        HB_BOX_ERROR        return code         errno      OK
 *  2  HB_MSG_WARNING      HB_BOX_WARNING      return code         errno      OK
 *  3  HB_MSG_INFO         HB_BOX_INFO         entries done        failures   OK  (end of a test)
 *  10 HB_MSG_OVERWRITE    HB_BOX_OVERWRITE    entry index         0          Yes, Yes to All,
 *                         text: "Replace existing file <path>?"               No, No to All, Rename
 *  11 HB_MSG_PASSWORD     HB_BOX_PASSWORD     entry index         attempt    OK, Cancel
 *                         text: the prompt naming the entry; OK with the password in text
 *  13 HB_MSG_ITEM         HB_BOX_INFO         entry index         0          OK  (per item:
 *                         "  testing: name   OK", "  inflating: name"; the writer's
 *                         "  adding: name (deflated 63%)", "deleting: name")
 * The writer's end of a repair is HB_MSG_INFO "recovered N entries, lost 0" (param1 N), or a
 * warning (code 0) "ZIPCORE: recovered N entries, lost M" when entries were lost.
 *
 * Passwords (extract and test): every password that opened an entry in the run is tried on each
 * later encrypted entry, the last one first (lpszEncryptCode before any), and HB_MSG_PASSWORD is
 * sent only for an entry none of them opens: at most three times for that entry (param2 0, 1,
 * 2); when no answer fits, the entry fails with "wrong password for <name>; not extracted".
 * Cancel skips that entry and every later encrypted entry of the zip without another question;
 * they are reported together in one error (HB_ZE_OPEN) "N encrypted entries skipped: the
 * password question was cancelled", counted each as a failure of a test.
 */
/* ---- Volume sets -------------------------------------------------------------------------------
 * Writing (hbzip 4, 3, 1, 2 with HB_MV_USEMULTI, the zip's folder on a removable mount): the
 * operation is carried out on a copy in the system's temporary folder (an ordinary zip already
 * at the target is copied there first; growth is off), and the result is then laid out over the
 * media: each volume has the zip's name and folder on its medium and fills the free space the
 * medium reports; the first begins with the spanning signature; local headers and the end
 * records are never split, entry data anywhere; the central directory and the end records are
 * on the last volume. A result that fits the first medium is an ordinary zip. A write that meets
 * "no space" ends the volume at its last whole header. Originals are deleted only once the set
 * is complete. Before anything is written, a source item on the target medium ends the call with
 * HB_ZE_MVPARMS naming it.
 * Before each volume after the first, HB_MSG_NEXT_MEDIUM asks for the medium; after OK it is
 * checked before anything is erased or written, and the question comes again, its text giving
 * the reason, when no removable medium is mounted at the path answered, when the medium holds a
 * volume written in this run (same name, size and checksum), or when it has less than 64 KiB
 * free. With HB_MV_WIPE or HB_MV_FORMAT, HB_MSG_PREPARE_MEDIUM asks before each volume (the
 * first too) whether to erase the medium: Yes erases the files at its top, its folders with
 * HB_MV_SUBDIR, names beginning with "." with HB_MV_SYSHIDE (HB_MV_FORMAT: both). Erasing never
 * follows a link (a link is removed as the entry it is), never enters another mount and never
 * leaves the mount point; what cannot be erased is named in a warning and the volume uses the
 * space left. Cancel ends with HB_ZE_ABORT and an error saying that the set is incomplete and
 * cannot be read; a medium that cannot be written ends with HB_ZE_MVPARM naming it.
 * Reading (hbunzip 1, 2, 5, 6, 8): a zip whose end record names earlier volumes is read from its
 * parts, joined in order into an unnamed file in the system's temporary folder: from the zip's
 * folder as name.z01, name.z02 ... name.zip (as zip -s and copied media name them), else, when
 * the zip lies on a removable mount, from the media, asking with HB_MSG_NEXT_MEDIUM for the
 * medium holding each part and checking the local headers found there against the directory (a
 * wrong medium is asked for again). A part missing on any other mount: HB_ZE_OPEN naming it.
 *
 *  20 HB_MSG_NEXT_MEDIUM  HB_BOX_MEDIUM       the medium's number 1-based  offset of the path
 *                         text: the prompt (with the reason when asked again) followed by the
 *                         prefilled path from byte param2 on (the previous medium's mount
 *                         path); OK with the chosen path written into text (zero-ended, at most
 *                         textSize - 1 bytes; a handler keeping the prefilled path writes it)
 *  21 HB_MSG_PREPARE_MEDIUM HB_BOX_YESNO      the medium's number  0        Yes, No (default No)
 *                         text: the question naming the medium (mount path, label or device)
 *                         and what would be erased
 */
enum HbZipMessage {
    HB_MSG_ERROR = 1,
    HB_MSG_WARNING = 2,
    HB_MSG_INFO = 3,
    HB_MSG_OVERWRITE = 10,
    HB_MSG_PASSWORD = 11,
    HB_MSG_ITEM = 13,
    HB_MSG_NEXT_MEDIUM = 20,
    HB_MSG_PREPARE_MEDIUM = 21
};
enum HbZipBoxType {
    HB_BOX_INFO = 0,      /* information icon, OK */
    HB_BOX_WARNING = 1,   /* warning icon, OK */
    HB_BOX_ERROR = 2,     /* error icon, OK */
    HB_BOX_OVERWRITE = 3, /* question icon: Yes, Yes to All, No, No to All, Rename (default No) */
    HB_BOX_PASSWORD = 4,  /* question icon, a password field: OK, Cancel (default OK) */
    HB_BOX_MEDIUM = 5,    /* question icon, an editable path: OK, Cancel (default Cancel) */
    HB_BOX_YESNO = 6      /* question icon: Yes, No (default No) */
};
enum HbZipAnswer {
    HB_ID_OK = 1,
    HB_ID_CANCEL = 2,
    HB_ID_YES = 6,
    HB_ID_NO = 7,
    HB_ID_YESTOALL = 10,
    HB_ID_NOTOALL = 11,
    HB_ID_RENAME = 12
};

/* Progress: itemText is a 9-character word ("Testing: ", "Extract: ", "Adding:  ", "Deleting:")
 * followed by the entry name (the major callback gets the zip path instead). percent is 0..100.
 * A non-zero answer cancels (the minor callback's only with HB_USO_MINORCANCEL). Callbacks run
 * only on the thread that called the entry, one at a time.
 * While an operation waits for the zip's lock, the minor callback gets "Waiting: " + the zip path
 * (percent 0) and the major callback the zip path, about every 100 ms; a non-zero answer of either
 * ends the wait with HB_ZE_ABORT, HB_USO_MINORCANCEL or not. */
typedef int (*HbProgressCallback)(void *user, const char *itemText, int percent);
typedef int (*HbMessageCallback)(void *user, int number, int boxType, int64_t param1,
                                 int64_t param2, char *text, size_t textSize, char *title,
                                 size_t titleSize, int *result);

/* ---- Member information record (operation 2), 310 bytes, little endian ----------------------
 *   0  uint16  version made by (host system in the high byte: 0 DOS, 3 Unix, 10 NTFS ...)
 *   2  uint32  uncompressed size; 0xFFFFFFFF when it does not fit (see memberSize)
 *   6  uint32  compressed size;   0xFFFFFFFF when it does not fit (see memberCompressedSize)
 *  10  uint16  compression method (0 store, 8 deflate, 9 Deflate64, 12 bzip2, 14 LZMA, 93 zstd,
 *              95 xz, 99 AES-wrapped: the real method is in memberMethod)
 *  12  uint16  general purpose flags
 *  14  uint16  internal attributes
 *  16  uint32  CRC-32
 *  20  char[18] date-time text "MM/DD/YY HH:MM:SS" from the entry's stored time, zero-ended
 *  38  char[260] the name with "/", zero-ended; a name of more than 259 bytes is cut at the last
 *              whole UTF-8 character that fits (memberName has it whole)
 * 298  uint8   attributes: 1 R, 2 H, 4 S, 8 V, 16 D, 32 A
 * 299  uint8   bit 7: encrypted; the other bits are 0
 * 300  uint16  the high 16 bits of the external attributes (the Unix mode of Unix-made entries)
 * 302  uint8[8] zero
 */
#define HB_MEMBER_INFO_SIZE 310
#define HB_MEMBER_NAME_SIZE 260
#define HB_MEMBER_ENCRYPTED 0x80u
#define HB_ATTR_READONLY 0x01u
#define HB_ATTR_HIDDEN 0x02u
#define HB_ATTR_SYSTEM 0x04u
#define HB_ATTR_VOLUME 0x08u
#define HB_ATTR_DIRECTORY 0x10u
#define HB_ATTR_ARCHIVE 0x20u

/* ---- Locking ----------------------------------------------------------------------------------
 * One writer at a time, and readers never see a half-written zip: every writing operation holds
 * an exclusive flock() on the zip file from its first read to its last write, every reading
 * operation a shared one (advisory locks on the zip itself, never a lock file beside it; they work
 * between processes and between threads of one process). While an operation waits for the lock it
 * stays cancellable through its minor callback, whose item text is "Waiting: " + the zip path;
 * with HB_OPT_NO_WAIT it answers HB_ZE_BUSY at once instead.
 * A writer that replaces the zip renames its new file over the zip's path while it holds the old
 * file's lock; a waiter that then gets the old file's lock starts over on the file the path names.
 * A zip that does not exist yet has nothing to lock: the new one is published only if no file
 * appeared at the path meanwhile, and otherwise its entries are added to that zip under its lock.
 * A reader that finds the journal of a killed growth takes the exclusive lock to restore the zip
 * and keeps it for the rest of its operation.
 */

/* ---- Exact items -------------------------------------------------------------------------------
 * exactItems, when not null, replaces lpszFileSpec (extract, test) and lpszItemList (add, update,
 * delete). It is a list of zero-ended strings ended by an empty string ("Na.txt\0Fdocs/\0\0").
 * The first byte of each string is its kind; the rest is taken byte for byte: no quotes, no
 * wildcards, no escapes, so any name a zip or a file system holds can be named.
 *
 *  kind             reading (extract, test) and delete        compressing (add, update)
 *  HB_ITEM_NAME 'N' the entry of exactly this name; a name    the file-system path as it is: a file
 *                   ending in "/" is a stored folder entry    or a link; a folder gives the files
 *                   (extraction creates the folder)           directly inside it
 *  HB_ITEM_FILES 'F' the files stored directly in the folder   the files directly inside the folder
 *                   named by the rest: "" the top level,      at that path
 *                   else the folder's name ending in "/"
 *  HB_ITEM_TREE 'T' every entry at or beneath that folder     the files beneath the folder, and
 *                   ("" every entry)                          the folders below it as folder
 *                                                             entries (unless NoDirectoryNames)
 * The "/" ending a folder's name may be left out. An entry whose stored name is not UTF-8 (and is
 * therefore shown in CP437) is named by its shown name or by its stored bytes. A name item
 * without a name, or a string of another kind, is refused with HB_ZE_PARMS. RecurseFlag is
 * ignored when exactItems is set: the kinds say it per item. Items are matched in time linear in
 * entries plus items (hash look-ups; so are the items of a quoted list without wildcards).
 * Every item that matches nothing is reported by name in a warning (HB_ZE_NONE; a missing
 * source path HB_ZE_OPEN with its errno), with exactItems and with the quoted lists alike; the
 * run goes on with the others and returns HB_ZE_NONE only when nothing matched at all
 * (extracting from an empty zip with "*.*" or an item of "" is no miss and returns 0).
 */
#define HB_ITEM_NAME 'N'
#define HB_ITEM_FILES 'F'
#define HB_ITEM_TREE 'T'

/* ---- The command record ------------------------------------------------------------------- */
#define HB_ZIP_COMMAND_VERSION 2

typedef struct HbZipCommand {
    uint32_t structSize; /* sizeof(HbZipCommand): the library refuses other sizes (HB_ZE_PARMS) */
    uint32_t version;    /* HB_ZIP_COMMAND_VERSION */

    /* Fields of both components */
    const char *lpszZipFile;
    const char *lpszEncryptCode; /* password (UTF-8 bytes); null or "" for none */
    uint32_t Options;            /* HB_OPT_* */
    uint32_t reserved0;
    int64_t count;               /* in/out: the count of operations 1 and 5, the size of 6 */

    /* Reader (TUnzipFile) */
    const char *lpszFileSpec;    /* items: all files, a folder's files, names, quoted names */
    char *lpszReturnString;      /* operation 6 */
    size_t returnStringSize;
    uint32_t wUnzipSubOptions;   /* HB_USO_* */

    /* Extraction settings (reader, operation 8) */
    uint32_t action;             /* HbUnzipAction; 0 acts as HB_ACTION_EXTRACT_ALL */
    const char *lpszDestination; /* destination folder; null or "" is the current folder */
    uint32_t overwrite;          /* HbUnzipOverwrite; 0 acts as HB_OVERWRITE_NEVER */
    uint32_t overwriteReadOnly;  /* non-zero: read-only files may be replaced */
    uint32_t preserveFolders;    /* non-zero: stored folders are recreated below the destination */
    uint32_t dosifyNames;        /* non-zero: every path component becomes a short 8.3 name */

    /* Exact items of both components (see "Exact items" above); null: the quoted lists apply */
    const char *exactItems;

    /* Writer (TZipFile), kept here so that both libraries share one record */
    const char *lpszItemList;
    const char *lpszStoreSuffixes;
    const char *lpszComment;
    uint32_t CompFactor;         /* 1..9 */
    uint32_t ZipFormats;         /* HB_FMT_* */
    uint32_t wZipSubOptions;     /* HB_ZSO_* */
    uint32_t wMultiVolControl;   /* HB_MV_* */

    /* Callbacks (all may be null) and their user pointer */
    HbProgressCallback onMajor;
    HbProgressCallback onMinor;
    HbMessageCallback onMessage;
    void *user;

    /* Threads. Every thread of the operation calls onGate(pauseGate) at its progress points (at
     * least every 64 KiB of data); it returns while not paused, 0 once the operation is to stop.
     * This is the one function called from the library's helper threads; components point it
     * at hb::platform::PauseGate::pass(). Both may be null. Helper threads take the calling
     * thread's priority. maxThreads 0 means one per processor (at most 8). */
    void *pauseGate;
    int (*onGate)(void *pauseGate);
    uint32_t maxThreads;
    uint32_t reserved1;

    /* Operation 2 output: the 310-byte record, and what it cannot hold. memberName stays valid
     * until the next call with this record. */
    unsigned char memberInfo[HB_MEMBER_INFO_SIZE];
    unsigned char reserved2[2];
    uint64_t memberSize;
    uint64_t memberCompressedSize;
    uint32_t memberMethod;       /* the real compression method, also under AES */
    uint32_t memberIndex;        /* the entry's index in the central directory */
    const char *memberName;      /* the whole name, UTF-8 */

    /* Iteration state of operations 1 and 2, owned by the library; zero it before the first call
     * and release it with HB_OP_RELEASE. Each record iterates on its own. */
    void *iteration;
} HbZipCommand;

/* The entries. */
typedef int (*HbZipEntry)(HbZipCommand *command, int operation);
int hbunzip(HbZipCommand *command, int operation);
int hbzip(HbZipCommand *command, int operation);

/* The text of a return code ("Successful operation" ... "General failure."). */
const char *hbZipErrorText(int code);

#ifdef __cplusplus
}
#endif

#endif /* HB_ZIPLIB_H */
