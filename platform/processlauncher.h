// SPDX-License-Identifier: MIT
// Starts a program as a process of its own and does not wait for it: the path
// is the program, with no arguments and no shell in between, so blanks and
// quotes in it are part of the name. The process lives on after this one.
#pragma once

#include <QString>
#include <optional>

namespace tavren {

class IProcessLauncher {
  public:
    virtual ~IProcessLauncher() = default;
    // Nothing when the process was started, else why it could not be.
    virtual std::optional<QString> Launch(const QString& program) = 0;
};

class DetachedProcessLauncher final : public IProcessLauncher {
  public:
    std::optional<QString> Launch(const QString& program) override;
};

}  // namespace tavren
