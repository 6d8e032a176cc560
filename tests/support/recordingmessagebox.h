// SPDX-License-Identifier: MIT
// A message box for tests: records every request and gives a set answer.
#pragma once

#include <vector>

#include "ui/messagebox.h"

namespace tavren::test {

class RecordingMessageBox final : public IMessageBox {
  public:
    MsgAnswer Show(const MsgRequest& request) override {
        requests.push_back(request);
        return answer;
    }
    std::vector<MsgRequest> requests;
    MsgAnswer answer = MsgAnswer::Ok;
};

}  // namespace tavren::test
