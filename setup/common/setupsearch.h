// SPDX-License-Identifier: GPL-3.0-or-later
// The hard-disk search as the setup programs show it: the search window with its extra line at
// the top, shown modally; made on first use and kept for the next.
#pragma once

#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace hb::studio {
class TfFavesSearch;
}

namespace hb::setup {

struct SetupSearch
{
    // Where the walk starts (the fixed drives when empty) and its folder hook (tests).
    std::function<std::vector<std::string>()> roots;
    std::function<void(const std::string &)> onEnterFolder;
    std::unique_ptr<studio::TfFavesSearch> window;

    SetupSearch();
    ~SetupSearch();
    // Shows the window modally over parent; returns the folders found.
    QStringList run(QWidget *parent);
};

} // namespace hb::setup
