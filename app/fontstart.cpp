// SPDX-License-Identifier: MIT
#include "app/fontstart.h"

#include <fontconfig/fontconfig.h>

namespace tavren {

FontSystemStart::FontSystemStart()
    : thread_([] {
          // The configuration and the caches of the installed fonts, which
          // the toolkit's font database then finds ready. A failure is left
          // for the toolkit to meet as it would without this.
          FcInit();
      }) {}

FontSystemStart::~FontSystemStart() {
    Wait();
}

void FontSystemStart::Wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace tavren
