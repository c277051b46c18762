// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/common/setupsearch.h"

#include "studio/search/favessearch/tffavessearch.h"

namespace hb::setup {

SetupSearch::SetupSearch() = default;
SetupSearch::~SetupSearch() = default;

QStringList SetupSearch::run(QWidget *parent)
{
    // The window is built on the first run only; later runs reuse it with its intro text already
    // set.
    if (!window) {
        window = std::make_unique<studio::TfFavesSearch>(parent);
        window->setIntroText(QStringLiteral(
            "Locating folders containing zip files: This may take a few minutes..."));
    }
    // An empty roots keeps the window's current roots, while the folder hook is always copied.
    if (roots)
        window->roots = roots;
    window->onEnterFolder = onEnterFolder;
    window->exec();
    return window->found();
}

} // namespace hb::setup
