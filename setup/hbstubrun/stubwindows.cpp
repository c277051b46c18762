// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/hbstubrun/stubwindows.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

namespace hb::stubrun {

// Private state of a WindowFinder: the X connection, kept open between calls and made again only
// after it breaks, and the _NET_CLIENT_LIST atom interned on that connection.
struct WindowFinder::Data
{
    xcb_connection_t *connection = nullptr;
    xcb_atom_t clientList = XCB_ATOM_NONE;

    ~Data()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    // A connection to $DISPLAY, made again after it broke.
    bool ensureConnection()
    {
        // A live connection is reused as it is, so repeated calls do not reconnect or intern the
        // atom again.
        if (connection && !xcb_connection_has_error(connection))
            return true;
        if (connection)
            xcb_disconnect(connection);
        connection = nullptr;
        const char *display = std::getenv("DISPLAY");
        // With DISPLAY unset or empty no connection is tried, and find() then reports that no
        // window exists.
        if (!display || !*display)
            return false;
        connection = xcb_connect(nullptr, nullptr);
        // xcb_connect returns a connection object even on failure, so the error is checked on it
        // and the object freed.
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return false;
        }
        // only_if_exists is 1, so when no client has created the atom the reply holds
        // XCB_ATOM_NONE. A missing reply gives NONE too, and managedWindows() then always falls
        // back to the tree walk.
        static const char name[] = "_NET_CLIENT_LIST";
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
        clientList = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return true;
    }

    // WM_CLASS holds the instance and the class, each ending with a NUL.
    bool hasClass(xcb_window_t window, const std::string &windowClass)
    {
        // Reads at most 1024 32-bit units (4096 bytes) of WM_CLASS, typed STRING, without deleting
        // the property.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024),
            nullptr);
        if (!reply)
            return false;
        bool found = false;
        if (reply->format == 8) {
            const std::string_view all(static_cast<const char *>(xcb_get_property_value(reply)),
                                       std::size_t(xcb_get_property_value_length(reply)));
            std::size_t pos = 0;
            // Only the first two pieces are compared: for "xterm\0XTerm\0", the class "XTerm"
            // matches on the second piece and "xterm" on the first.
            for (int piece = 0; piece < 2 && !found; ++piece) {
                const std::size_t nul = all.find('\0', pos);
                // A last piece without a closing NUL is compared up to the end of the value.
                found = all.substr(pos, nul == std::string_view::npos ? std::string_view::npos
                                                                      : nul - pos) == windowClass;
                if (nul == std::string_view::npos)
                    break;
                pos = nul + 1;
            }
        }
        std::free(reply);
        return found;
    }

    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        std::vector<xcb_window_t> result;
        xcb_query_tree_reply_t *reply =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!reply)
            return result;
        const xcb_window_t *list = xcb_query_tree_children(reply);
        result.assign(list, list + xcb_query_tree_children_length(reply));
        std::free(reply);
        return result;
    }

    // The windows the window manager lists; false when the root has no such list.
    bool managedWindows(xcb_window_t root, std::vector<xcb_window_t> *windows)
    {
        // Without the atom the root cannot hold a client list.
        if (clientList == XCB_ATOM_NONE)
            return false;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1u << 20),
            nullptr);
        if (!reply)
            return false;
        // A property of another type or format counts as no list, leaving *windows untouched.
        const bool listed = reply->type == XCB_ATOM_WINDOW && reply->format == 32;
        if (listed) {
            const auto *list = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
            // The value length is in bytes, so it is divided by the 4-byte window ID: 40 bytes
            // give 10 windows.
            const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t));
            windows->assign(list, list + count);
        }
        std::free(reply);
        return listed;
    }

    bool find(const std::string &windowClass)
    {
        if (!ensureConnection())
            return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (; screens.rem > 0; xcb_screen_next(&screens)) {
            const xcb_window_t root = screens.data->root;
            std::vector<xcb_window_t> windows;
            // A screen whose window manager keeps a client list is searched only through that
            // list, and the tree walk is skipped.
            if (managedWindows(root, &windows)) {
                for (xcb_window_t w : windows) {
                    if (hasClass(w, windowClass))
                        return true;
                }
                continue;
            }
            // Without a list, the root's children and their children are checked, which also
            // reaches client windows placed inside a frame window.
            for (xcb_window_t top : children(root)) {
                if (hasClass(top, windowClass))
                    return true;
                for (xcb_window_t inner : children(top)) {
                    if (hasClass(inner, windowClass))
                        return true;
                }
            }
        }
        return false;
    }
};

WindowFinder::WindowFinder() : d(std::make_unique<Data>()) {}

WindowFinder::~WindowFinder() = default;

bool WindowFinder::windowOfClassExists(const std::string &windowClass)
{
    return d->find(windowClass);
}

} // namespace hb::stubrun
