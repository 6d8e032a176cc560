// SPDX-License-Identifier: MIT
#include "app/fin.h"

#include <cstdio>
#include <cstdlib>

namespace tavren {

// Asks through `box`; any answer but Yes simply returns to the caller.
void Fin(IMessageBox& box, QWidget* owner, const std::function<void()>& endProcess) {
    MsgRequest request;
    request.owner = owner;
    request.text = kFinText;
    request.title = kFinTitle;
    request.buttons = MsgButtons::YesNo;
    request.icon = MsgIcon::None;
    if (box.Show(request) == MsgAnswer::Yes) {
        endProcess();
    }
}

void EndProcessNow() {
    // _Exit flushes no stdio buffers, so pending output is written out here first.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

}  // namespace tavren
