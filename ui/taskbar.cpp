// SPDX-License-Identifier: MIT
#include "ui/taskbar.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tavren {
namespace {

// The atoms of `names`, asked for together and so in one round trip to the
// server; XCB_ATOM_NONE for any the server does not give.
template <std::size_t N>
std::array<xcb_atom_t, N> InternAll(xcb_connection_t* connection,
                                    const std::array<const char*, N>& names) {
    std::array<xcb_intern_atom_cookie_t, N> cookies{};
    for (std::size_t i = 0; i < N; ++i) {
        cookies[i] = xcb_intern_atom(connection, 0,
                                     static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    }
    std::array<xcb_atom_t, N> atoms{};
    for (std::size_t i = 0; i < N; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        atoms[i] = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
    }
    return atoms;
}

// The root window of the screen that holds the window asked about by `tree`,
// or none.
xcb_window_t RootOf(xcb_connection_t* connection, xcb_query_tree_cookie_t tree) {
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection, tree, nullptr);
    if (reply == nullptr) {
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t root = reply->root;
    std::free(reply);
    return root;
}

// Asks for a window's property of the given type; PropertyBytes() takes the
// answer.
xcb_get_property_cookie_t AskProperty(xcb_connection_t* connection, xcb_window_t id,
                                      xcb_atom_t property, xcb_atom_t type) {
    return xcb_get_property(connection, 0, id, property, type, 0, 1024);
}

// The bytes of the property asked for (empty when unset).
std::vector<std::uint8_t> PropertyBytes(xcb_connection_t* connection,
                                        xcb_get_property_cookie_t cookie) {
    std::vector<std::uint8_t> bytes;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (reply != nullptr) {
        const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        bytes.assign(value, value + xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return bytes;
}

// The name the running window manager gives itself on the window it announces
// on the root window (_NET_SUPPORTING_WM_CHECK); empty when none does.
std::string WindowManagerName(xcb_connection_t* connection, xcb_window_t root,
                              xcb_atom_t supportingCheck, xcb_atom_t wmName,
                              xcb_atom_t utf8String) {
    const std::vector<std::uint8_t> check =
        PropertyBytes(connection, AskProperty(connection, root, supportingCheck, XCB_ATOM_WINDOW));
    if (check.size() < sizeof(xcb_window_t)) {
        return {};
    }
    xcb_window_t manager = XCB_WINDOW_NONE;
    std::memcpy(&manager, check.data(), sizeof manager);
    const std::vector<std::uint8_t> name =
        PropertyBytes(connection, AskProperty(connection, manager, wmName, utf8String));
    return {name.begin(), name.end()};
}

// The client message by which an application changes the state of a mapped
// window: sent to the root window, where the window manager listens.
void RequestSkipTaskbar(QWindow* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    // This runs as the window is first exposed, before it is drawn: the
    // questions whose answers do not wait on each other are asked together,
    // three round trips to the server in all.
    const xcb_query_tree_cookie_t tree = xcb_query_tree(connection, id);
    const auto [state, skipTaskbar, supportingCheck, wmName, utf8String] = InternAll(
        connection, std::array{"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                               "_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "UTF8_STRING"});
    const xcb_window_t root = RootOf(connection, tree);
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) {
        return;
    }
    // Mutter's window switcher lists exactly the windows with a task-bar
    // entry: there a window that skips the task bar is out of Alt+Tab's reach,
    // so it keeps its entry (a GNOME desktop shows no task bar of its own).
    const std::string manager =
        WindowManagerName(connection, root, supportingCheck, wmName, utf8String);
    if (manager == "Mutter" || manager == "GNOME Shell") {
        return;
    }

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = state;
    message.data.data32[0] = 1;  // _NET_WM_STATE_ADD
    message.data.data32[1] = skipTaskbar;
    message.data.data32[2] = 0;
    message.data.data32[3] = 1;  // sent by a normal application
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// Watches the window's exposure: each time it turns from unmapped to mapped,
// the window manager has taken the window and given it the focus by its rule
// for new windows, so the state can be asked for now.
class SkipTaskbarOnMap final : public QObject {
  public:
    explicit SkipTaskbarOnMap(QWindow* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Expose) {
            const bool exposed = window_->isExposed();
            if (exposed && !exposed_) {
                RequestSkipTaskbar(window_);
            }
            exposed_ = exposed;
        }
        return false;
    }

  private:
    QWindow* window_;
    bool exposed_ = false;
};

}  // namespace

void KeepOffTaskbar(QWidget* window) {
    window->winId();  // the platform window, for its exposure events
    if (QWindow* handle = window->windowHandle()) {
        new SkipTaskbarOnMap(handle);
    }
}

namespace {

// Under openbox alone, writes the window kind `kindName` ahead of the kinds Qt
// wrote for the window, before the window is first mapped, when openbox reads
// the kind.
void PutKindFirstUnderOpenbox(QWidget* window, const char* kindName) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    // The questions whose answers do not wait on each other are asked
    // together, three round trips to the server in all, as this runs before
    // the window is first shown.
    const xcb_query_tree_cookie_t tree = xcb_query_tree(connection, id);
    const auto [supportingCheck, wmName, utf8String, type, kind] =
        InternAll(connection, std::array{"_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "UTF8_STRING",
                                         "_NET_WM_WINDOW_TYPE", kindName});
    const xcb_window_t root = RootOf(connection, tree);
    if (root == XCB_WINDOW_NONE || type == XCB_ATOM_NONE || kind == XCB_ATOM_NONE) {
        return;
    }
    const xcb_get_property_cookie_t writtenCookie =
        AskProperty(connection, id, type, XCB_ATOM_ATOM);
    const bool openbox =
        WindowManagerName(connection, root, supportingCheck, wmName, utf8String) == "Openbox";
    const std::vector<std::uint8_t> written = PropertyBytes(connection, writtenCookie);
    if (!openbox) {
        return;
    }
    // The kind asked for first; the kinds Qt wrote for the window stay behind it.
    std::vector<xcb_atom_t> types{kind};
    for (std::size_t at = 0; at + sizeof(xcb_atom_t) <= written.size(); at += sizeof(xcb_atom_t)) {
        xcb_atom_t written_kind = XCB_ATOM_NONE;
        std::memcpy(&written_kind, written.data() + at, sizeof written_kind);
        if (written_kind != kind) {
            types.push_back(written_kind);
        }
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(types.size()), types.data());
    xcb_flush(connection);
}

}  // namespace

void KeepMinimizeBoxOff(QWidget* window) {
    PutKindFirstUnderOpenbox(window, "_NET_WM_WINDOW_TYPE_TOOLBAR");
}

void KeepInWindowSwitcher(QWidget* window) {
    PutKindFirstUnderOpenbox(window, "_NET_WM_WINDOW_TYPE_DIALOG");
}

void ActivateAfterModal(QWidget* owner) {
    if (owner == nullptr) {
        return;
    }
    QWidget* window = owner->window();
    if (!window->isVisible() || window->isMinimized()) {
        return;
    }
    window->activateWindow();
}

}  // namespace tavren
