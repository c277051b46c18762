// SPDX-License-Identifier: GPL-3.0-or-later
// The registry-hive reader: the input is the HKEY_LOCAL_MACHINE hive of a private configuration
// folder. Every key the hive lists is opened and its values are read; then one value is written,
// which rewrites the hive. Checks that the rewrite keeps every key and value that was read, and
// that the value written reads back.
#include "platform/registry.h"

#include "tests/fuzz/fuzzsupport.h"

#include <map>
#include <optional>
#include <sys/stat.h>

using namespace hb::fuzz;
using namespace hb::platform;

namespace {

constexpr int kMaxKeys = 64; // keys visited per input, so that a huge hive stays a quick run

using Values = std::map<QString, QString>; // value name -> data
using Tree = std::map<QString, Values>;    // key path (case folded) -> values

void visit(const QString &path, Tree *out)
{
    if (int(out->size()) >= kMaxKeys)
        return;
    std::optional<RegistryKey> key = RegistryKey::open(Hive::LocalMachine, path, KeyAccess::Read);
    if (!key)
        return;
    Values &values = (*out)[path.toCaseFolded()];
    QString data;
    if (key->readString(QString(), &data))
        values[QString()] = data;
    for (const QString &name : key->valueNames())
        if (key->readString(name, &data))
            values[name.toCaseFolded()] = data;
    for (const QString &child : key->subKeyNames())
        visit(path.isEmpty() ? child : path + QLatin1Char('\\') + child, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PrivateFolder folder;
    ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    ::mkdir((folder.path() + "/Orvanta").c_str(), 0700);
    ::mkdir((folder.path() + "/Orvanta/registry").c_str(), 0700);
    folder.write("Orvanta/registry/HKEY_LOCAL_MACHINE.reg", data, size);

    Tree before;
    visit(QString(), &before);

    const QString keyPath = QStringLiteral("SOFTWARE\\Fuzz \"written\"");
    const QString value = QStringLiteral("a \\ \" b");
    std::optional<RegistryKey> key = RegistryKey::create(Hive::LocalMachine, keyPath);
    if (!key || !key->writeString(QStringLiteral("Value"), value))
        return 0; // a hive that cannot be written is refused as a whole
    QString back;
    if (!key->readString(QStringLiteral("Value"), &back) || back != value)
        fail("a written value does not read back");

    Tree after;
    visit(QString(), &after);
    for (const auto &[path, values] : before) {
        if (path == keyPath.toCaseFolded())
            continue;
        const auto it = after.find(path);
        if (it == after.end()) {
            if (int(after.size()) < kMaxKeys)
                fail("the rewrite lost the key " + path.toStdString());
            continue;
        }
        for (const auto &[name, data] : values) {
            const auto v = it->second.find(name);
            if (v == it->second.end() || v->second != data)
                fail("the rewrite changed the value " + name.toStdString() + " of " +
                     path.toStdString());
        }
    }
    return 0;
}
