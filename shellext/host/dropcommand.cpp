// SPDX-License-Identifier: GPL-3.0-or-later
// drop: the zip's drop handler as the shell calls it when files are dropped onto the zip.
#include "shellext/host/commands.h"

#include "shellext/frame/droplist.h"
#include "shellext/frame/guidtext.h"
#include "shellext/host/hostsupport.h"
#include "shellext/host/shellstore.h"
#include "platform/filenames.h"

namespace hb::shellext::host {

// Returns 2 when no zip is named. Any failure shows a box and returns 1. It returns 0 once the
// handler has accepted the drop or declined it.
int dropCommand(const QList<QByteArray> &rest, const QString &folder)
{
    if (rest.isEmpty())
        return 2;
    // The first argument is always the zip, so a "--" may only follow it; the sources are the
    // arguments after it.
    const QByteArray zip = absolutePaths({rest.first()}).first();
    const QList<QByteArray> sources = absolutePaths(pathArguments(rest.mid(1)));
    // The handler comes from the zip's own type before the catch-all type, in the order
    // dropHandlerOf searches.
    const QString clsidText = dropHandlerOf(zip);
    const std::optional<Guid> clsid = parseGuid(clsidText);
    if (!clsid)
        return fail(QStringLiteral("\"") + platform::fileNameFromBytes(zip) +
                    QStringLiteral("\" takes no drops: its type has no drop handler."));
    Instance instance = makeInstance(folder, clsidText, *clsid);
    if (!instance.problem.isEmpty())
        return fail(instance.problem);
    Ref<IPersistFile> persist;
    Ref<IDropTarget> target;
    // Both interfaces are required: the zip is handed over through one and the dropped files
    // through the other.
    if (!succeeded(instance.object->QueryInterface(IID_IPersistFile, persist.out())) ||
        !succeeded(instance.object->QueryInterface(IID_IDropTarget, target.out())))
        return fail(QStringLiteral("The extension ") + clsidText +
                    QStringLiteral(" is not a drop handler."));
    HResult r = persist->Load(zip.constData(), 0);
    if (!succeeded(r))
        return fail(QStringLiteral("The drop handler ") + clsidText +
                    QStringLiteral(" refused the zip file (error ") + hresultText(r) +
                    QStringLiteral(")."));
    auto *data = new FileListDataObject(sources);
    // All three effects are offered. DragEnter may narrow them, and when it leaves none Drop is
    // skipped, which still ends in exit code 0.
    std::uint32_t effect = DropEffect_Copy | DropEffect_Move | DropEffect_Link;
    r = target->DragEnter(data, 0, Point{0, 0}, &effect);
    if (succeeded(r) && effect != DropEffect_None)
        r = target->Drop(data, 0, Point{0, 0}, &effect);
    // The host's reference to the file list is dropped whether or not Drop ran.
    data->Release();
    if (!succeeded(r))
        return fail(QStringLiteral("The drop handler ") + clsidText +
                    QStringLiteral(" refused the drop (error ") + hresultText(r) +
                    QStringLiteral(")."));
    // The host never moves or deletes what was dropped, whatever effect the handler asked for.
    return 0;
}

} // namespace hb::shellext::host
