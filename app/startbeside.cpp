// SPDX-License-Identifier: MIT
#include "app/startbeside.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <QDBusConnection>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tavren {

BesideStart::BesideStart(std::function<void()> work) : thread_(std::move(work)) {}

BesideStart::~BesideStart() {
    Wait();
}

void BesideStart::Wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void StartFontsAndImagePlugins(const std::string& pluginFolder) {
    FcInit();
    // Loaded as the toolkit loads a plugin, and kept: the toolkit's own
    // loading of the same file then finds it in the process.
    for (const char* kind : {"imageformats", "iconengines"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path(pluginFolder) / kind, error)) {
            if (entry.path().extension() == ".so") {
                dlopen(entry.path().c_str(), RTLD_LAZY | RTLD_LOCAL);
            }
        }
    }
}

void OpenSessionBus() {
    QDBusConnection::sessionBus();
}

}  // namespace tavren
