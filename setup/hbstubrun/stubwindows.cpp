// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/hbstubrun/stubwindows.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <dlfcn.h>
// Types and constants only: every function is taken from the library loaded at run time.
#include <xcb/xcb.h>

namespace hb::stubrun {

struct WindowFinder::Data
{
    void *library = nullptr;
    bool loadFailed = false;
    xcb_connection_t *connection = nullptr;
    xcb_atom_t clientList = XCB_ATOM_NONE;

    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_connection_has_error) hasError = nullptr;
    decltype(&xcb_get_setup) getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) rootsIterator = nullptr;
    decltype(&xcb_screen_next) screenNext = nullptr;
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_get_property) getProperty = nullptr;
    decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
    decltype(&xcb_get_property_value) propertyValue = nullptr;
    decltype(&xcb_get_property_value_length) propertyValueLength = nullptr;
    decltype(&xcb_query_tree) queryTree = nullptr;
    decltype(&xcb_query_tree_reply) queryTreeReply = nullptr;
    decltype(&xcb_query_tree_children) treeChildren = nullptr;
    decltype(&xcb_query_tree_children_length) treeChildrenLength = nullptr;

    ~Data()
    {
        if (connection)
            disconnect(connection);
        if (library)
            ::dlclose(library);
    }

    template <typename F> bool bind(F &function, const char *name)
    {
        function = reinterpret_cast<F>(::dlsym(library, name));
        return function != nullptr;
    }

    bool load()
    {
        if (library)
            return true;
        if (loadFailed)
            return false;
        library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        const bool ok =
            library && bind(connect, "xcb_connect") && bind(disconnect, "xcb_disconnect") &&
            bind(hasError, "xcb_connection_has_error") && bind(getSetup, "xcb_get_setup") &&
            bind(rootsIterator, "xcb_setup_roots_iterator") &&
            bind(screenNext, "xcb_screen_next") && bind(internAtom, "xcb_intern_atom") &&
            bind(internAtomReply, "xcb_intern_atom_reply") &&
            bind(getProperty, "xcb_get_property") &&
            bind(getPropertyReply, "xcb_get_property_reply") &&
            bind(propertyValue, "xcb_get_property_value") &&
            bind(propertyValueLength, "xcb_get_property_value_length") &&
            bind(queryTree, "xcb_query_tree") && bind(queryTreeReply, "xcb_query_tree_reply") &&
            bind(treeChildren, "xcb_query_tree_children") &&
            bind(treeChildrenLength, "xcb_query_tree_children_length");
        if (!ok) {
            if (library)
                ::dlclose(library);
            library = nullptr;
            loadFailed = true;
        }
        return ok;
    }

    // A connection to $DISPLAY, made again after it broke.
    bool ensureConnection()
    {
        if (connection && !hasError(connection))
            return true;
        if (connection)
            disconnect(connection);
        connection = nullptr;
        const char *display = std::getenv("DISPLAY");
        if (!display || !*display)
            return false;
        connection = connect(nullptr, nullptr);
        if (hasError(connection)) {
            disconnect(connection);
            connection = nullptr;
            return false;
        }
        static const char name[] = "_NET_CLIENT_LIST";
        xcb_intern_atom_reply_t *reply =
            internAtomReply(connection, internAtom(connection, 1, sizeof name - 1, name), nullptr);
        clientList = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return true;
    }

    // WM_CLASS holds the instance and the class, each ending with a NUL.
    bool hasClass(xcb_window_t window, const std::string &windowClass)
    {
        xcb_get_property_reply_t *reply = getPropertyReply(
            connection,
            getProperty(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024),
            nullptr);
        if (!reply)
            return false;
        bool found = false;
        if (reply->format == 8) {
            const std::string_view all(static_cast<const char *>(propertyValue(reply)),
                                       std::size_t(propertyValueLength(reply)));
            std::size_t pos = 0;
            for (int piece = 0; piece < 2 && !found; ++piece) {
                const std::size_t nul = all.find('\0', pos);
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
            queryTreeReply(connection, queryTree(connection, window), nullptr);
        if (!reply)
            return result;
        const xcb_window_t *list = treeChildren(reply);
        result.assign(list, list + treeChildrenLength(reply));
        std::free(reply);
        return result;
    }

    // The windows the window manager lists; false when the root has no such list.
    bool managedWindows(xcb_window_t root, std::vector<xcb_window_t> *windows)
    {
        if (clientList == XCB_ATOM_NONE)
            return false;
        xcb_get_property_reply_t *reply = getPropertyReply(
            connection, getProperty(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1u << 20),
            nullptr);
        if (!reply)
            return false;
        const bool listed = reply->type == XCB_ATOM_WINDOW && reply->format == 32;
        if (listed) {
            const auto *list = static_cast<const xcb_window_t *>(propertyValue(reply));
            const int count = propertyValueLength(reply) / int(sizeof(xcb_window_t));
            windows->assign(list, list + count);
        }
        std::free(reply);
        return listed;
    }

    bool find(const std::string &windowClass)
    {
        if (!load() || !ensureConnection())
            return false;
        xcb_screen_iterator_t screens = rootsIterator(getSetup(connection));
        for (; screens.rem > 0; screenNext(&screens)) {
            const xcb_window_t root = screens.data->root;
            std::vector<xcb_window_t> windows;
            if (managedWindows(root, &windows)) {
                for (xcb_window_t w : windows) {
                    if (hasClass(w, windowClass))
                        return true;
                }
                continue;
            }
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
