// SPDX-License-Identifier: GPL-3.0-or-later
// "Is there a top-level window of class C?" for the setup stub runner: a managed X11 window whose
// WM_CLASS instance or class equals C, found through the root's _NET_CLIENT_LIST, or, without a
// window manager that keeps one, among the root's children and one level below them. libxcb is
// linked in statically; without an X display no such window exists.
#pragma once

#include <memory>
#include <string>

namespace hb::stubrun {

class WindowFinder
{
public:
    WindowFinder();
    ~WindowFinder();
    WindowFinder(const WindowFinder &) = delete;
    WindowFinder &operator=(const WindowFinder &) = delete;

    bool windowOfClassExists(const std::string &windowClass);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace hb::stubrun
