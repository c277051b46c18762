// SPDX-License-Identifier: GPL-3.0-or-later
// A test helper that plays a setup program's window for the stub runner tests:
//   hbtest_xwindow CLASS LOG MODE
// opens a window whose WM_CLASS is "hbtest" / CLASS, keeps it for three seconds, closes it, and
// then waits (at most 30 seconds) until LOG holds a line "group2" before it ends. It appends
// "open", "closed" and "exit" to LOG. MODE says where the window is:
//   plain    a child of the root
//   frame    inside a frame window, as a window manager reparents it (one level below the root's
//            children)
//   netlist  two levels below a frame, found only through the root's _NET_CLIENT_LIST, which the
//            helper sets as a window manager would
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <xcb/xcb.h>

namespace {

void logLine(const std::string &log, const char *text)
{
    std::FILE *f = std::fopen(log.c_str(), "a");
    if (f) {
        std::fprintf(f, "%s\n", text);
        std::fclose(f);
    }
}

bool logHas(const std::string &log, const std::string &line)
{
    std::ifstream in(log);
    std::string l;
    while (std::getline(in, l)) {
        if (l == line)
            return true;
    }
    return false;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

xcb_window_t window(xcb_connection_t *c, xcb_screen_t *screen, xcb_window_t parent)
{
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, w);
    return w;
}

void sync(xcb_connection_t *c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const std::string windowClass = argv[1], log = argv[2], mode = argv[3];
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 3;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;

    xcb_window_t top = window(c, screen, root);
    xcb_window_t client = top;
    if (mode == "frame") {
        client = window(c, screen, top);
    } else if (mode == "netlist") {
        const xcb_window_t inner = window(c, screen, top);
        client = window(c, screen, inner);
    }
    std::string wmClass = "hbtest";
    wmClass.push_back('\0');
    wmClass += windowClass;
    wmClass.push_back('\0');
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(wmClass.size()), wmClass.data());
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    if (mode == "netlist")
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, clientList, XCB_ATOM_WINDOW, 32, 1,
                            &client);
    sync(c);
    logLine(log, "open");

    std::this_thread::sleep_for(std::chrono::seconds(3));
    xcb_destroy_window(c, top);
    if (mode == "netlist")
        xcb_delete_property(c, root, clientList);
    sync(c);
    logLine(log, "closed");

    for (int i = 0; i < 300 && !logHas(log, "group2"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    logLine(log, "exit");
    xcb_disconnect(c);
    return 0;
}
