// SPDX-License-Identifier: MIT
#include "ui/taskbar.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tavren {
namespace {

xcb_atom_t Intern(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The client message by which an application changes the state of a mapped
// window: sent to the root window, where the window manager listens.
void RequestSkipTaskbar(QWindow* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t state = Intern(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = Intern(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr);
    if (tree == nullptr) {
        return;
    }
    const xcb_window_t root = tree->root;
    std::free(tree);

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
