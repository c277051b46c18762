// SPDX-License-Identifier: GPL-3.0-or-later
// The four C functions of libpkfactry.so. No exception leaves them.
#include "platform/pkfactory/include/pkfactory.h"

#include "platform/pkfactory/factory/packagebuild.h"
#include "platform/pkfactory/script/packagescript.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <string>

namespace {

using namespace hb::pkfactory;

// The folder of this library, where the extractor "hbsfx" ships beside it.
std::string ownFolder()
{
    // dladdr on a function of this library gives the file it was loaded from, and realpath
    // resolves links so that the extractor is looked for beside the real file. The result keeps
    // its trailing slash. On failure it is empty, which makes the extractor path plain "hbsfx".
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void *>(&CreatePkPackage), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (!::realpath(info.dli_fname, resolved))
        return {};
    std::string path(resolved);
    return path.substr(0, path.rfind('/') + 1);
}

// Turns any exception into a return code so that none crosses the exported C functions.
template <typename F> int guarded(F &&f)
{
    try {
        return f();
    } catch (const std::bad_alloc &) {
        return PK_E_MEMORY;
    } catch (...) {
        return PK_E_GENERAL;
    }
}

// Carries the key and value through editScript's untyped context pointer to applySet.
struct SetRequest
{
    int32_t key;
    const ScriptValue *value; // null: remove
};

void applySet(PackageScript &script, const void *context)
{
    const auto *request = static_cast<const SetRequest *>(context);
    if (request->value)
        script.set(request->key, *request->value);
    else
        script.remove(request->key);
}

// A null script path is rejected before editScript is reached.
int edit(const char *script, int32_t key, const ScriptValue *value)
{
    if (!script)
        return PK_E_NOSCRIPT;
    const SetRequest request{key, value};
    return editScript(script, applySet, &request);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int SetPkInt(const char *script, int32_t key, int32_t value)
{
    return guarded([&] {
        ScriptValue v;
        v.isInt = true;
        v.number = value;
        return edit(script, key, &v);
    });
}

__attribute__((visibility("default"))) int SetPkString(const char *script, int32_t key,
                                                       const char *value)
{
    return guarded([&] {
        ScriptValue v;
        // A null string is stored as an empty text.
        v.text = value ? value : "";
        return edit(script, key, &v);
    });
}

__attribute__((visibility("default"))) int RemovePkKey(const char *script, int32_t key)
{
    return guarded([&] { return edit(script, key, nullptr); });
}

__attribute__((visibility("default"))) int CreatePkPackage(const char *script, int32_t flags)
{
    return guarded([&] {
        if (!script || !*script)
            return int(PK_E_NOSCRIPT);
        // Any flag value other than zero is rejected with the general error.
        if (flags != 0)
            return int(PK_E_GENERAL);
        return createPackage(script, ownFolder() + "hbsfx");
    });
}

} // extern "C"
