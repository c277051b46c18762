// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/packaging/sfx/wizardsteps.h"

#include <iterator>

namespace hb::studio::sfx {

namespace {

struct Step
{
    const char *page;
    const char *status;
};

// Step n sits at index n - 1, so both lookups below accept only 1 to 8 and give an empty string
// for any other step.
constexpr Step kSteps[] = {
    {"Welcome", "Welcome !"},           {"Step1", "Choose Zip and EXE Type"},
    {"Step2", "Choose Target Options"}, {"Step3", "Customize Setup"},
    {"Step4", "More Setup..."},         {"Step5", "Finalize Preferences"},
    {"Step6", "Please Wait..."},        {"End", "EXE Created !"},
};

struct Kind
{
    const char *caption;
    const char *description;
};

// The kind number used by kindCaption and kindDescription is the index here, from 0; kindCount
// takes the array's size, so a new entry widens both range checks.
constexpr Kind kKinds[] = {
    {"Standard Self Extracting EXE",
     "This extractor will unzip all files contained inside the zip file above upon execution."},
    {"Enhanced Self Extracting EXE",
     "This extractor will unzip only the selected files inside the zip file above upon "
     "execution."},
    {"Self Extracting EXE for software installation",
     "This extractor will unzip files specifically for a software setup, deleting the unzipped "
     "files after setup is complete."},
};

} // namespace

QString pageOfStep(int step)
{
    return step >= 1 && step <= 8 ? QLatin1String(kSteps[step - 1].page) : QString();
}

QString statusOfStep(int step)
{
    return step >= 1 && step <= 8 ? QLatin1String(kSteps[step - 1].status) : QString();
}

// Example without the setup kind: Next on step 3 gives 4, which becomes 6, skipping steps 4 and 5;
// with it, 3 gives 4. There is no upper bound: step 8 gives 9, and nextEnabled is false on step 8.
int stepAfterNext(int step, bool setupKind)
{
    int next = step + 1;
    if (next == 4 && !setupKind)
        next = 6;
    return next;
}

// Example without the setup kind: Back on step 6 gives 5, which becomes 3. Back on the End page
// (8) gives the build step 7, which is replaced by step 1.
int stepAfterBack(int step, bool setupKind)
{
    int back = step - 1;
    if (back == 5 && !setupKind)
        back = 3;
    if (back == kBuildStep)
        back = kFirstStep;
    return back;
}

bool nextEnabled(int step)
{
    return step != kEndStep;
}

bool backEnabled(int step)
{
    return step != kFirstStep;
}

int kindCount()
{
    return int(std::size(kKinds));
}

QString kindCaption(int kind)
{
    return kind >= 0 && kind < kindCount() ? QLatin1String(kKinds[kind].caption) : QString();
}

QString kindDescription(int kind)
{
    return kind >= 0 && kind < kindCount() ? QLatin1String(kKinds[kind].description) : QString();
}

QString initialKindDescription()
{
    return QStringLiteral("This extractor will unzip all files contained inside the selected zip "
                          "file above upon execution.");
}

// Example: "/data/pack.zip" gives folder "/data/", name "pack", "/data/pack.EXE". Without a slash
// lastIndexOf is -1, so the folder is empty; only the last dot of the last component is cut
// ("a.b.zip" gives "a.b.EXE").
QString defaultSaveName(const QString &zip)
{
    const qsizetype slash = zip.lastIndexOf(u'/');
    const QString folder = zip.left(slash + 1);
    QString name = zip.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return folder + name + QStringLiteral(".EXE");
}

// The extension is lowercased, so "A.TXT" and "b.txt" share one lookup of "x.txt". A name without
// a dot goes to the lookup whole on every call and never enters the cache, so cachedCount does not
// change. ".profile" has extension "profile".
QIcon ExtensionIcons::iconFor(const QString &entryName)
{
    const QString name = entryName.mid(entryName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return m_lookup(name);
    const QString extension = name.mid(dot + 1).toLower();
    auto it = m_cache.find(extension);
    if (it == m_cache.end())
        it = m_cache.insert(extension, m_lookup(QStringLiteral("x.") + extension));
    return it.value();
}

} // namespace hb::studio::sfx
