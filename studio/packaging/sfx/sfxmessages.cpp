// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/packaging/sfx/sfxmessages.h"

#include <iterator>

namespace hb::studio::sfx {

namespace {

// Codes 1 to 33; codes 30 and 33 use U+2019 as their apostrophe.
const char16_t *const kFactory[] = {
    u"Not enough Memory for operation",
    u"Couldn't open the file such as the package script",
    u"Couldn't read from the file after it was opened",
    u"Couldn't write to the file after it was opened",
    u"The Executable Format of a file is not 32-bit",
    u"The Executable format of a file was not 16-bit",
    u"Couldn't find appropriate CODE or DATA sections in Exe file",
    u"General Catch all error",
    u"Exe is already signed",
    u"Error while adding Signature",
    u"Error when adjusting ZIP offsets while attaching it to FE",
    u"Requested Package type Unsupported or Unknown",
    u"Requested Extract-to interface",
    u"One or more of the file paths is invalid",
    u"No Exe File was given for Signing",
    u"No Description was given for Signing",
    u"No URL was given for signing",
    u"No Certifiate file was given for signing",
    u"No Private Key file was given for signing",
    u"No Time Stamp Service was given for signing",
    u"SignCode.exe returned and error while signing file",
    u"The signed EXE could not be verified",
    u"There are no items to include with the package",
    u"The package script file could not be used",
    u"The package script file is missing its encryption key",
    u"Front end module sfxfe16, sfxfe32 missing",
    u"Back end module sfxbe161, sfxbe162, sfxbe321, sfxbe322 missing",
    u"One or more of the embedded files could not be found",
    u"Missing the script file",
    u"Couldn\u2019t create a temporary zip file",
    u"Path For Each values invalid",
    u"Reg Values invalid",
    u"Couldn\u2019t add the special package marker to self exe",
};

// Codes 0 to 21.
const char *const kZip[] = {
    "Successful operation",
    "Busy, can't enter now",
    "Unexpected end of ZIP file",
    "ZIP file structure invalid",
    "Out of memory",
    "Internal logic error",
    "Entry too big to split",
    "Invalid comment format",
    "ZIP file invalid or insufficient memory",
    "User canceled operation",
    "Temporary file failure",
    "Input file read failure",
    "Nothing to do",
    "Missing or empty ZIP file",
    "Output file write failure, possible disk full",
    "Could not create output file",
    "Invalid combination of control parameters",
    "Could not complete operation",
    "File not found or no read permission",
    "Media error, disk not ready, or hardware error",
    "Invalid combination of multi-volume control parameters",
    "Improper use of a multi-volume ZIP file",
};

} // namespace

// Factory codes are one-based: code n reads kFactory[n - 1], so 1 gives the out-of-memory text and
// 33 gives the last entry. 0, negatives and anything above the table's 33 entries give the
// fallback.
QString factoryMessage(int code)
{
    if (code >= 1 && code <= int(std::size(kFactory)))
        return QString::fromUtf16(kFactory[code - 1]);
    return QStringLiteral("Unknown error!");
}

// Zip codes index the table directly: 0 gives "Successful operation", 21 gives the last entry, and
// -1 or 22 give the fallback.
QString zipMessage(int code)
{
    if (code >= 0 && code < int(std::size(kZip)))
        return QLatin1String(kZip[code]);
    return QStringLiteral("General failure.");
}

// Lines are separated by a bare CR, not LF. With message "Out of memory" the result is the
// heading, CR, "Out of memory", CR, CR, "Please try again.".
QString complicationText(const QString &message)
{
    return QStringLiteral("The following complication has occured:\r") + message +
           QStringLiteral("\r\rPlease try again.");
}

QString invalidZipText()
{
    // The two adjacent literals join into one string, with the CR between the two sentences.
    return QStringLiteral("The file you selected does not appear to be a valid zip file.\r"
                          "Please try again.");
}

QString noSetupProgramText()
{
    // The same single string is built from adjacent literals, with a CR splitting it into two
    // lines.
    return QStringLiteral("You have not selected a file to open.\rPlease select a file to open "
                          "upon unzipping the files inside the zip file.");
}

QString noSetupProgramCaption()
{
    // Used as the title of the box shown with noSetupProgramText when no program is chosen.
    return QStringLiteral("Choose File to Run");
}

} // namespace hb::studio::sfx
