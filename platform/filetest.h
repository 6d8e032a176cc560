// SPDX-License-Identifier: MIT
// The file test of the system information launcher: whether a path names an
// ordinary file that exists and is not hidden. On this platform a file is
// hidden when its name starts with "."; folders, devices, pipes and sockets do
// not count. A symbolic link counts as what it points to.
#pragma once

#include <QString>

namespace tavren {

class IFileTest {
  public:
    virtual ~IFileTest() = default;
    virtual bool IsVisibleFile(const QString& path) = 0;
};

class StatFileTest final : public IFileTest {
  public:
    bool IsVisibleFile(const QString& path) override;
};

}  // namespace tavren
