// SPDX-License-Identifier: GPL-3.0-or-later
// Activating a row of the contents list (double click, or a single click in web style). The row
// names its node or entry by identity; a row whose node has gone does nothing.
//  - on the desktop root or the favourites root: the row's node is selected and expanded;
//  - a link row: the zip file is opened through that very link;
//  - an entry row inside an open zip file: "Accessing file ..." and the view request;
//  - any other row: nothing.
#pragma once

#include "studio/core/contentslist.h"
#include "studio/operations/operation.h"

namespace hb::studio {

struct Activation
{
    quint64 shownNode = 0; // the tree node the rows were filled for
    ContentsRow row;       // the first selected row
};

class Activating
{
public:
    void activate(const Activation &activation, StudioContext &context);
};

} // namespace hb::studio
