// SPDX-License-Identifier: MIT
// The font system's own start, run beside the toolkit's. Reading the
// fontconfig configuration and its caches takes several milliseconds at every
// start, and the window needs it before anything else it shows: its Japanese
// face is looked up among the installed fonts. Begun first thing in main(), it
// runs on a thread of its own while the toolkit loads its platform plugin and
// connects to the display; fontconfig is safe to start from any thread, and
// the toolkit's font database, which is not, is only touched afterwards.
#pragma once

#include <thread>

namespace tavren {

class FontSystemStart {
  public:
    // Starts fontconfig on a thread of its own.
    FontSystemStart();
    // Waits for it, if Wait() has not.
    ~FontSystemStart();
    FontSystemStart(const FontSystemStart&) = delete;
    FontSystemStart& operator=(const FontSystemStart&) = delete;

    // Returns once fontconfig is started. Call it before the first use of a
    // font.
    void Wait();

  private:
    std::thread thread_;
};

}  // namespace tavren
