// SPDX-License-Identifier: MIT
// A file dialog for the window tests that answers in advance and records what
// the choosers asked of it, and the panel flag as a number.
#pragma once

#include <QStringList>
#include <deque>
#include <vector>

#include "ui/commondialog.h"
#include "ui/mainlogic.h"

namespace tavren::test {

// The panel flag as a number, -1 while it holds no value.
inline int FlagValue(const ExtFlag& flag) {
    return flag.has_value() ? int{*flag} : -1;
}

class FakeDialog final : public ICommonDialog {
  public:
    struct Answer {
        DialogResult result;  // Confirmed or Cancelled: what the user did
        QString path;         // the confirmed path
    };

    void Confirm(const QString& path) { answers.push_back({DialogResult::Confirmed, path}); }
    void Cancel() { answers.push_back({DialogResult::Cancelled, {}}); }

    void SetDialogTitle(const QString& title) override {
        calls << QStringLiteral("title ") + title;
    }
    void SetCancelError(bool on) override {
        cancelError = on;
        calls << QStringLiteral("cancelError %1").arg(on ? 1 : 0);
    }
    void SetFilter(const QString& filter) override { calls << QStringLiteral("filter ") + filter; }
    DialogResult Show(DialogVariant variant) override {
        calls << (variant == DialogVariant::Open ? QStringLiteral("show open")
                                                 : QStringLiteral("show save"));
        if (answers.empty()) {
            return DialogResult::Failed;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        if (answer.result == DialogResult::Confirmed) {
            fileName = answer.path;
            return DialogResult::Confirmed;
        }
        return cancelError ? DialogResult::Failed : answer.result;
    }
    QString FileName() const override {
        calls << QStringLiteral("fileName");
        return fileName;
    }

    std::deque<Answer> answers;
    mutable QStringList calls;
    QString fileName;
    bool cancelError = false;
};

}  // namespace tavren::test
