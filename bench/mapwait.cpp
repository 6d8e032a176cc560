// SPDX-License-Identifier: MIT
// Starts a program and reports how long it took, from just before the process
// was started to the moment one of its windows became viewable on the X server
// (mapped, and under a window manager its frame mapped too), and to the moment
// the program first drew into that window once viewable, then ends it.
//
//   tavren_bench_mapwait PROGRAM [ARGUMENTS...]
//
// Prints both times in milliseconds on one line of standard output, mapped
// then drawn. The wait takes the X server's events as they come (no polling):
// every window created on the root after the start is watched, and at each map
// the windows whose _NET_WM_PID is the started process are asked for their map
// state. Each created window also gets a damage object of the DAMAGE
// extension, which reports the first drawing into it; a Qt window draws
// itself whole at its first exposure, so that report marks the first complete
// picture. The clock is CLOCK_MONOTONIC, read when the event that completes
// the mapping or reports the drawing arrives; a round trip to the server adds
// some tens of microseconds.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

extern char** environ;

namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> Own(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    auto reply = Own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<pid_t> WindowPid(xcb_connection_t* connection, xcb_window_t window,
                               xcb_atom_t pidAtom) {
    auto reply = Own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) {
        return std::nullopt;
    }
    uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return static_cast<pid_t>(value);
}

bool Viewable(xcb_connection_t* connection, xcb_window_t window) {
    auto reply = Own(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

void Watch(xcb_connection_t* connection, xcb_window_t window, uint32_t mask) {
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "mapwait: cannot connect to the X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
    if (damage == nullptr || damage->present == 0) {
        std::fprintf(stderr, "mapwait: the X server has no DAMAGE extension\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(
        connection,
        xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    const uint8_t damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
    const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
    Watch(connection, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    // A round trip, so that the watch on the root holds before the program starts.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::fprintf(stderr, "mapwait: cannot start %s\n", argv[1]);
        return 1;
    }

    std::vector<xcb_window_t> created;  // every window made on the root since the start
    std::map<xcb_window_t, std::chrono::steady_clock::time_point> firstDrawn;
    std::vector<xcb_window_t> owned;  // those of them that carry the child's pid
    auto anyOwnedViewable = [&] {
        for (xcb_window_t window : created) {
            bool known = false;
            for (xcb_window_t o : owned) {
                known = known || o == window;
            }
            if (!known && WindowPid(connection, window, pidAtom) == child) {
                owned.push_back(window);
            }
        }
        for (xcb_window_t window : owned) {
            if (Viewable(connection, window)) {
                return true;
            }
        }
        return false;
    };

    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> mapped;
    std::optional<Clock::time_point> drawn;
    // Drawn once a window of the child is viewable and has been drawn into;
    // drawing before it was viewable (none is seen from Qt) counts from then.
    auto checkDrawn = [&] {
        for (xcb_window_t window : owned) {
            const auto first = firstDrawn.find(window);
            if (mapped && first != firstDrawn.end()) {
                drawn = std::max(*mapped, first->second);
            }
        }
    };
    while (!drawn) {
        xcb_generic_event_t* event = xcb_wait_for_event(connection);
        if (event == nullptr) {
            std::fprintf(stderr, "mapwait: lost the X server\n");
            kill(child, SIGKILL);
            return 1;
        }
        const auto now = Clock::now();
        const uint8_t type = event->response_type & 0x7F;
        bool maybeShown = false;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(event);
            created.push_back(create->window);
            Watch(connection, create->window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            xcb_damage_create(connection, xcb_generate_id(connection), create->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            // It may have been mapped before the watch took hold.
            maybeShown = true;
        } else if (type == XCB_MAP_NOTIFY || type == XCB_REPARENT_NOTIFY) {
            maybeShown = true;
        } else if (type == damageNotify) {
            const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            firstDrawn.emplace(notify->drawable, now);
        }
        std::free(event);
        if (maybeShown && !mapped && anyOwnedViewable()) {
            mapped = Clock::now();
        }
        checkDrawn();
        int status = 0;
        if (!drawn && waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "mapwait: %s ended before showing a window\n", argv[1]);
            return 1;
        }
    }
    std::printf("%.3f %.3f\n", std::chrono::duration<double, std::milli>(*mapped - start).count(),
                std::chrono::duration<double, std::milli>(*drawn - start).count());
    std::fflush(stdout);

    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    xcb_disconnect(connection);
    return 0;
}
