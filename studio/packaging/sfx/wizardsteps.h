// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the self-extracting package wizard, without its window: the eight steps with their
// pages and captions, the moves between them, the kinds, the default output name and the icon
// cache of the entry list.
#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

#include <functional>

namespace hb::studio::sfx {

constexpr int kFirstStep = 1;
constexpr int kBuildStep = 7;
constexpr int kEndStep = 8;

// "Welcome", "Step1" ... "Step6", "End".
QString pageOfStep(int step);
// "Welcome !", "Choose Zip and EXE Type" ... "EXE Created !".
QString statusOfStep(int step);

// Next and Back: steps 4 and 5 belong to the setup kind alone; Back on the End page goes to the
// Welcome page.
int stepAfterNext(int step, bool setupKind);
int stepAfterBack(int step, bool setupKind);
bool nextEnabled(int step);
bool backEnabled(int step);

// The kinds: caption, description, and the label's text before the first change.
int kindCount();
QString kindCaption(int kind);
QString kindDescription(int kind);
QString initialKindDescription();

// The folder part of the zip (up to its last "/"), its name without the extension, ".EXE".
QString defaultSaveName(const QString &zip);

// The entry list's icons: one lookup per extension (the part after the last "." of the name's
// last component), kept for the wizard's life; a name without an extension is looked up itself
// and not kept.
class ExtensionIcons
{
public:
    using Lookup = std::function<QIcon(const QString &name)>;
    explicit ExtensionIcons(Lookup lookup) : m_lookup(std::move(lookup)) {}
    QIcon iconFor(const QString &entryName);
    int cachedCount() const { return int(m_cache.size()); }

private:
    Lookup m_lookup;
    QHash<QString, QIcon> m_cache;
};

} // namespace hb::studio::sfx
