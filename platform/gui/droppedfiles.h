// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped from a file manager: a text/uri-list of local files, taken in order; the drop
// action is always copy.
#pragma once

#include <QStringList>

class QDropEvent;

namespace hb::platform {

// For drag-enter and drag-move events: accepts a drag that carries URLs as a copy. Returns true
// when it accepted.
bool acceptFileDrag(QDropEvent *event);

// For the drop event: accepts it as a copy and returns the local files, in order.
QStringList takeDroppedFiles(QDropEvent *event);

} // namespace hb::platform
