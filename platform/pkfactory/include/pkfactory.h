// SPDX-License-Identifier: GPL-3.0-or-later
// The package factory, libpkfactry.so: turns a zip file into a self-extracting program from a
// package script. This header is the whole contract between the factory and its callers (the
// Studio's builder, pkcmd) and, for the package block, the extractor "hbsfx" it builds on.
//
// ---- The four functions -------------------------------------------------------------------------
// Each takes the path of a package script (UTF-8 or any bytes, zero-ended) and returns 0 or one of
// the PK_E_* codes below.
//   SetPkInt(script, key, value)     sets key to an integer
//   SetPkString(script, key, value)  sets key to a string (any bytes but the zero that ends it)
//   RemovePkKey(script, key)         removes key (a key that is not there is no failure)
//   CreatePkPackage(script, flags)   builds the package the script describes; flags must be 0.
//                                    A caller cancels a build by removing the script: the
//                                    build stops at its next piece (at most 16 MiB later),
//                                    leaves the output path as it was and answers 29
// A set or a remove never creates a script: a missing one answers PK_E_NOSCRIPT (29). Each of
// them rewrites the script whole (a new file renamed over it) while holding an exclusive lock
// on it, so two callers setting keys of one script at once lose neither change.
//
// ---- The package script -----------------------------------------------------------------------
// A text file of lines ended by LF or CR LF. The first line is exactly "HBPKS 1". Every other
// line is "<key>=<kind><value>": key a decimal 32-bit integer, kind "i" (value a decimal 32-bit
// integer) or "s" (value a string). In a string every byte stays itself except "%", the bytes
// 0x00-0x1F and 0x7F, which are written "%" and two upper-case hexadecimal digits; so line
// breaks, "=" and bytes that are not UTF-8 round-trip exactly. Empty lines are ignored; a key
// appears at most once (a set replaces its line in place, a new key is appended). Any other
// line makes the script unusable (24).
//
// ---- Keys -----------------------------------------------------------------------------------
//    0  i  1: a 16-bit program is asked for, which does not exist on Linux (12); 0 or absent: none
//   10  s  the package kind: "standard", "enhanced" or "setup" (set by the templates); anything
//          else is 12
//  100  s  the zip to package (only read)
//  101  s  the program file to write
// 1001  s  a setup logo file, embedded in the package (28 when it cannot be read); shown by the
//          extractor's dialog program where it can show a picture
// 1003  s  the setup text, shown before the target question
// 8500  s  setup kind: the program to run from the unpacked files, relative to their folder
//          (the templates name "hbstubrun"); without it a setup package unpacks like a standard one
// 8600  s  setup kind: an argument for that program (empty or absent: none)
// 8700  i  setup kind: 1 = the files are unpacked into a private temporary folder, the program
//          runs there, and the folder is removed after it ends
// 70400 i  1 = the entries carry Unix modes and the extractor restores them (permission bits only:
//          never set-user-ID, set-group-ID or sticky); kept by the builder exactly when an entry
//          carries a Unix mode
// 70610 s  the picture shown beside the extractor's questions where the dialog program can show
//          one, embedded (28 when it cannot be read)
// 72502 s  the text shown before extracting, with the signer's name when signed
//  700  i  1 = sign the package
//  701  s  the software description (shown with the signer)
//  702  s  the software's web address (shown with the signer)
//  703  s  a PEM certificate file, whatever its extension: the signer's certificate first,
//          further certificates of its chain after it
//  704  s  the PEM private key of that certificate: RSA or ECDSA (P-256, P-384, P-521), without a
//          passphrase
//  705  i  the digest: 1 = SHA-512, the only one
//  706  i  the signature layout: 1, the only one
// Keys the factory does not know are kept and ignored.
//
// ---- The package --------------------------------------------------------------------------------
// [the extractor program][the package block][the zip, its offsets adjusted to the file]
// The extractor is "hbsfx" of the factory's own folder, copied byte for byte; it finds the block
// where its own ELF image ends (the end of its section header table or of its last section or
// segment, whichever is last). A zip that is itself a package, or any program with a zip behind
// it, contributes only its zip: a package of a package holds one extractor. The zip's entries,
// names, comment and data are copied unchanged; only offsets move (Zip64 where they need it).
//
// The package block, all integers little endian:
//   8 bytes  "HBSFXPK1"
//   u32      the block's whole size in bytes, header included
//   records  until the block's end: u16 tag, u32 length, length bytes
//     1 kind (u8: 0 standard, 1 enhanced, 2 setup)    2 text before extracting (72502)
//     3 setup text (1003)       4 logo (the file's bytes)      5 picture (the file's bytes)
//     6 modes (u8, 70400)       7 setup program (8500)         8 its argument (8600)
//     9 private folder (u8, 8700)
//    10 software description (701)   11 web address (702)
//    20 a certificate (DER), the signer's first, one record each
//    30 the signature slot, the block's last record: 1024 bytes, u16 signature length, then the
//       signature (DER for ECDSA, PKCS #1 v1.5 for RSA), then zeros
//   Unknown tags are skipped by the extractor.
// The signature covers the whole package file with the slot's 1024 bytes set to zero, hashed
// with SHA-512 in pieces so that every processor hashes some: the file is cut into pieces of
// 16 MiB (the last one shorter), each piece is hashed, and the digest signed is SHA-512 of the
// file's size (u64), the piece size (u32) and the pieces' digests in order. The extractor refuses a signed package whose signature does not verify against
// the certificate in the block, before it writes anything.
//
// The package is written into a new file in the folder of key 101 and renamed over the path when
// complete and checked; nothing is left at that path or beside it when a build fails or the
// process is killed. Its mode is 0755.
#ifndef HB_PKFACTORY_H
#define HB_PKFACTORY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum PkResultCode {
    PK_OK = 0,
    PK_E_MEMORY = 1,      /* "Not enough Memory for operation" */
    PK_E_OPEN = 2,        /* a file (the script, the zip, the output) cannot be opened */
    PK_E_READ = 3,        /* a file cannot be read after it was opened */
    PK_E_WRITE = 4,       /* the package cannot be written (disk full ...) */
    PK_E_GENERAL = 8,     /* an unexpected failure */
    PK_E_SIGN = 10,       /* signing asked for with a certificate or key that cannot serve:
                             missing, not PEM, with a passphrase, Ed25519 or another
                             unsupported kind, a key that does not match the certificate, a
                             705 or 706 other than 1; nothing is written */
    PK_E_ZIPOFFSETS = 11, /* the zip's directory cannot be read or moved */
    PK_E_KIND = 12,       /* an unknown package kind, or a 16-bit program (key 0 = 1) */
    PK_E_PATHS = 14,      /* key 100 or 101 missing or empty, the output names the zip itself
                             (also through a link), or the output's folder does not exist */
    PK_E_VERIFY = 22,     /* the signed package does not verify; nothing is written */
    PK_E_NOITEMS = 23,    /* the zip holds no entries */
    PK_E_SCRIPT = 24,     /* the script is not in the format above */
    PK_E_FRONTEND = 26,   /* the extractor "hbsfx" is missing beside the factory */
    PK_E_EMBEDDED = 28,   /* a file to embed (1001, 70610) cannot be read */
    PK_E_NOSCRIPT = 29    /* the script does not exist */
};

/* Package keys the factory reads (see above). */
enum PkKey {
    PK_KEY_16BIT = 0,
    PK_KEY_KIND = 10,
    PK_KEY_ZIP = 100,
    PK_KEY_OUTPUT = 101,
    PK_KEY_SIGN = 700,
    PK_KEY_SOFTWARE = 701,
    PK_KEY_URL = 702,
    PK_KEY_CERTIFICATE = 703,
    PK_KEY_PRIVATE_KEY = 704,
    PK_KEY_DIGEST = 705,
    PK_KEY_SIGNATURE_LAYOUT = 706,
    PK_KEY_LOGO = 1001,
    PK_KEY_SETUP_TEXT = 1003,
    PK_KEY_SETUP_PROGRAM = 8500,
    PK_KEY_SETUP_ARGUMENT = 8600,
    PK_KEY_SETUP_PRIVATE_FOLDER = 8700,
    PK_KEY_UNIX_MODES = 70400,
    PK_KEY_PICTURE = 70610,
    PK_KEY_INFO = 72502
};

int SetPkInt(const char *script, int32_t key, int32_t value);
int SetPkString(const char *script, int32_t key, const char *value);
int RemovePkKey(const char *script, int32_t key);
int CreatePkPackage(const char *script, int32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* HB_PKFACTORY_H */
