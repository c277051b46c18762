// SPDX-License-Identifier: GPL-3.0-or-later
// The engine settings files: one value a line, in a fixed order, CR LF line ends.
//
// Reading follows the rules the engines and editors share:
//  - integer: blanks and line breaks are skipped, the number is read (at most 32 characters up
//    to the next blank or line end) and the rest of that line is discarded, so an empty integer
//    line takes its number from the next line; at the end of the file an integer reads as 0;
//    a token that is not a decimal number (optional sign) is an input error;
//  - boolean: true only when the line is exactly "TRUE";
//  - text: the line as it is.
// A file with fewer lines reads the missing ones as 0, false and the empty text. On an input
// error the reader stops: the values read before it are set, the rest keep what the caller put
// there (an editor passes its defaults).
//
// Writing always writes every line of the layout through a temporary file that is renamed over
// the target, so no file is ever left with fewer lines; the file keeps its mode, and a settings
// file that is a symbolic link is written at its target.
#pragma once

#include <QString>

namespace hb::common {

// Compression settings, 16 lines ("hbpacker.hbs", "hbpacker_v.hbs").
struct CompressionSettings
{
    int action = 4;                            // 1  4 create, 3 add, 1 bring up to date
    int compressionFactor = 5;                 // 2  1..9
    int priority = 3;                          // 3  0..6
    QString password;                          // 4  empty: no encryption
    QString storeSuffixes = QStringLiteral(".ZIP;.CAB"); // 5
    bool storeFolders = false;                 // 6
    bool relativeOnly = true;                  // 7
    bool growExisting = true;                  // 8
    bool dosifyNames = false;                  // 9
    bool deleteOriginals = false;              // 10
    bool spanMedia = false;                    // 11
    bool improveDecompressionSpeed = true;     // 12
    int prepareMedia = 0;                      // 13 0 as-is, 1 format, 2 erase
    bool eraseSubfolders = true;               // 14
    bool eraseSystemHidden = true;             // 15
    QString logFile;                           // 16 empty: interactive

    static constexpr int kLines = 16;

    // What the Studio writes before it puts an edited file back into its zip.
    static CompressionSettings forViewEdit(const QString &password);

    bool operator==(const CompressionSettings &) const = default;
};

// Decompression settings, 9 lines ("hbunpacker.hbs", "hbunpacker_v.hbs", "hbunpacker_i.hbs").
struct DecompressionSettings
{
    int action = 1;               // 1 extract all, 2 add to existing files, 3 bring up to date
    int overwrite = 2;            // 2 1 never, 2 ask (and rename), 3 always
    bool overwriteReadOnly = true; // 3
    int priority = 3;             // 4
    QString password;             // 5
    bool preserveFolders = true;  // 6
    bool dosifyNames = false;     // 7
    QString folderSuffix = QStringLiteral("$"); // 8 "$": off; anything else: new folders + suffix
    QString logFile;              // 9

    static constexpr int kLines = 9;

    // Unzip each zip into a new folder named after it (line 8 is anything but "$").
    bool unzipIntoNewFolders() const { return folderSuffix != QStringLiteral("$"); }

    // What the Studio writes before it views or installs from a zip.
    static DecompressionSettings forViewOrInstall(const QString &password);

    bool operator==(const DecompressionSettings &) const = default;
};

struct SettingsError
{
    enum Kind { None, CannotOpen, InvalidNumber, CannotWrite };
    Kind kind = None;
    int systemError = 0; // errno for CannotOpen and CannotWrite
    int line = 0;        // 1-based line of the bad token, for InvalidNumber
    QString path;

    bool ok() const { return kind == None; }
    // The message of the standard error box, and the system's reason (may be empty).
    QString text() const;
    QString reason() const;
};

bool readCompressionSettings(const QString &path, CompressionSettings *settings,
                             SettingsError *error = nullptr);
bool writeCompressionSettings(const QString &path, const CompressionSettings &settings,
                              SettingsError *error = nullptr);
bool readDecompressionSettings(const QString &path, DecompressionSettings *settings,
                               SettingsError *error = nullptr);
bool writeDecompressionSettings(const QString &path, const DecompressionSettings &settings,
                                SettingsError *error = nullptr);

// Shows the error in the program's standard error box.
void showSettingsError(const QString &programTitle, const SettingsError &error);

} // namespace hb::common
