// SPDX-License-Identifier: GPL-3.0-or-later
// The package script: its text format (pkfactory.h, "The package script"), reading, writing and
// the locked edit the four functions make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hb::pkfactory {

struct ScriptValue
{
    bool isInt = false;
    int32_t number = 0;
    std::string text;
};

class PackageScript
{
public:
    // Reads the script's text; false when it is not in the format.
    bool parse(const std::string &content);
    std::string serialize() const;

    const ScriptValue *find(int32_t key) const;
    std::optional<std::string> text(int32_t key) const; // strings only
    std::optional<int32_t> number(int32_t key) const;   // integers only
    void set(int32_t key, ScriptValue value);
    void remove(int32_t key);
    const std::vector<std::pair<int32_t, ScriptValue>> &values() const { return m_values; }

private:
    std::vector<std::pair<int32_t, ScriptValue>> m_values;
};

// "%"-escaping of a string value, and back; false for a value that is not well formed.
std::string escapeValue(const std::string &raw);
bool unescapeValue(const std::string &escaped, std::string *raw);

// Reads a script file; 0, PK_E_NOSCRIPT, PK_E_OPEN, PK_E_READ or PK_E_SCRIPT.
int loadScript(const std::string &path, PackageScript *script);

// Changes the script at path under an exclusive lock: read, change, write a new file beside it
// and rename it over the path. The script must exist (PK_E_NOSCRIPT).
int editScript(const std::string &path, void (*change)(PackageScript &, const void *),
               const void *context);

} // namespace hb::pkfactory
