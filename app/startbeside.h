// SPDX-License-Identifier: MIT
// Work of the start that runs on threads of its own, beside the toolkit's own
// start and the making of the window, where the window would otherwise wait
// for it in turn:
// - fontconfig's configuration and the caches of the installed fonts, several
//   milliseconds at every start, which the window needs before anything else
//   it shows (its Japanese face is looked up among the installed fonts);
// - the libraries of the toolkit's image format and icon engine plugins,
//   which its style loads for the icons of the first menu bar (the svg and
//   jpeg ones bring libraries of their own), a millisecond or two;
// - the connection to the session bus, which the first menu bar asks whether
//   the desktop shows menus in a bar of its own.
// The first two begin first thing in main(), while the toolkit loads its
// platform plugin and connects to the display; the connection, once the
// application exists. fontconfig may be started from any thread, a library
// may be loaded from any thread, and a bus connection may be opened from any
// thread; the toolkit's font database and plugin loader, which run in the
// main thread only, then find that work done.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace tavren {

// One piece of work on a thread of its own.
class BesideStart {
  public:
    explicit BesideStart(std::function<void()> work);
    // Waits for the work, if Wait() has not.
    ~BesideStart();
    BesideStart(const BesideStart&) = delete;
    BesideStart& operator=(const BesideStart&) = delete;

    // Returns once the work is done.
    void Wait();

  private:
    std::thread thread_;
};

// Starts fontconfig, then loads the libraries of the image format and icon
// engine plugins below pluginFolder (the toolkit's plugin folder), as the
// toolkit later loads them; a failure is left for the toolkit to meet as it
// would without this.
void StartFontsAndImagePlugins(const std::string& pluginFolder);

// Opens the application's connection to the session bus (the one the
// toolkit shares), or fails as the toolkit then would.
void OpenSessionBus();

}  // namespace tavren
