// SPDX-License-Identifier: MIT
// Stand-ins for the services of the Help menu and the About dialog, recording
// what they are asked.
#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/filetest.h"
#include "platform/helpviewer.h"
#include "platform/processlauncher.h"
#include "platform/registry.h"
#include "tests/support/recordingmessagebox.h"
#include "ui/messagebox.h"

namespace tavren::test {

// A registry held in memory: key path below HKEY_LOCAL_MACHINE -> value name
// -> type and bytes. Keys and values match exactly.
class FakeRegistry final : public IRegistry {
  public:
    struct Value {
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    };

    // Creates the key if it is new and replaces a value already stored under the same name.
    void Set(const std::string& key, const std::string& name, Value value) {
        keys_[key][name] = std::move(value);
    }
    // The subscript alone inserts a key without values, so opening it succeeds while a query for a
    // value gives ERROR_FILE_NOT_FOUND. A key that exists keeps its values.
    void AddKey(const std::string& key) { keys_[key]; }

    // The request is recorded before it is checked, so failed opens show up in `opened` too. On
    // failure `result` is left untouched.
    long RegOpenKeyEx(HKEY root, const std::string& subKey, std::uint32_t options,
                      std::uint32_t samDesired, HKEY* result) override {
        opened.push_back(subKey);
        lastOptions = options;
        lastAccess = samDesired;
        if (root != HKEY_LOCAL_MACHINE || !keys_.contains(subKey)) return ERROR_FILE_NOT_FOUND;
        // Handles count up from 1 and are not reused, so a closed handle stays invalid even after
        // later opens.
        const HKEY handle = next_++;
        open_[handle] = subKey;
        *result = handle;
        return ERROR_SUCCESS;
    }

    // Checks the handle first, then `reserved`, then the value name, and last the buffer size.
    long RegQueryValueEx(HKEY key, const std::string& valueName, std::uint32_t* reserved,
                         std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLen) override {
        queried.push_back(valueName);
        // Taken here because `*dataLen` is overwritten below with the value's real size.
        lastBufferSize = dataLen != nullptr ? *dataLen : 0;
        const auto it = open_.find(key);
        if (it == open_.end()) return ERROR_INVALID_HANDLE;
        if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
        const auto& values = keys_[it->second];
        const auto value = values.find(valueName);
        if (value == values.end()) return ERROR_FILE_NOT_FOUND;
        const auto size = static_cast<std::uint32_t>(value->second.data.size());
        *type = value->second.type;
        // A short buffer gets the type and the needed size but no bytes: for the 4 bytes of
        // Text("abc") and a `*dataLen` of 3, `*dataLen` becomes 4 and `data` stays as it was.
        if (size > *dataLen) {
            *dataLen = size;
            return ERROR_MORE_DATA;
        }
        std::copy(value->second.data.begin(), value->second.data.end(), data);
        *dataLen = size;
        return ERROR_SUCCESS;
    }

    // Failed closes count in `closeCalls` as well; closing a handle twice gives
    // ERROR_INVALID_HANDLE the second time.
    long RegCloseKey(HKEY key) override {
        ++closeCalls;
        return open_.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    }

    // Handles opened and not yet closed; 0 means that each successful open was matched by a close.
    std::size_t OpenCount() const { return open_.size(); }

    std::vector<std::string> opened;
    std::vector<std::string> queried;
    // Starts as a nonzero value, so that a 0 here shows an open that passed 0.
    std::uint32_t lastOptions = 0xFFFFFFFF;
    std::uint32_t lastAccess = 0;
    std::uint32_t lastBufferSize = 0;
    int closeCalls = 0;

  private:
    std::map<std::string, std::map<std::string, Value>> keys_;
    std::map<HKEY, std::string> open_;
    HKEY next_ = 1;
};

// The terminating zero counts in the size, so an empty text is one byte long.
inline FakeRegistry::Value Text(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return {REG_SZ, bytes};
}

class FakeFileTest final : public IFileTest {
  public:
    bool IsVisibleFile(const QString& path) override {
        asked << path;
        return visible.contains(path);
    }
    QStringList visible;
    QStringList asked;
};

class RecordingLauncher final : public IProcessLauncher {
  public:
    // Records the program even when it is listed in `failing`; an empty result means success,
    // otherwise it holds the error text.
    std::optional<QString> Launch(const QString& program) override {
        launched << program;
        if (failing.contains(program)) return QStringLiteral("cannot start %1").arg(program);
        return std::nullopt;
    }
    QStringList failing;
    QStringList launched;
};

class RecordingHelpViewer final : public IHelpViewer {
  public:
    struct Request {
        std::uintptr_t owner;
        QString helpFile;
        std::uint32_t command;
        QString data;
        ViewerGaveUp gaveUp;  // what the viewer calls if it gives up later
    };
    // Only stores `gaveUp`; a test can call it later through `requests` to play a viewer that
    // fails after starting.
    std::optional<QString> WinHelp(std::uintptr_t owner, const QString& helpFile,
                                   std::uint32_t command, const QString& data,
                                   const ViewerGaveUp& gaveUp) override {
        requests.push_back({owner, helpFile, command, data, gaveUp});
        return failure;
    }
    // Returned by each WinHelp call until changed; empty means success.
    std::optional<QString> failure;
    std::vector<Request> requests;
};

}  // namespace tavren::test
