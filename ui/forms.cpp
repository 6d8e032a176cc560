// SPDX-License-Identifier: MIT
#include "ui/forms.h"

#include <algorithm>

namespace tavren::Forms {
namespace {
// Keeps loaded windows in one function-local list that Add extends without duplicates, Remove
// shrinks and Loaded copies out.
std::vector<QWidget*>& List() {
    static std::vector<QWidget*> forms;
    return forms;
}
}  // namespace

void Add(QWidget* form) {
    if (std::find(List().begin(), List().end(), form) == List().end()) {
        List().push_back(form);
    }
}

void Remove(QWidget* form) {
    List().erase(std::remove(List().begin(), List().end(), form), List().end());
}

// Returned by value, so windows may remove themselves while the caller iterates.
std::vector<QWidget*> Loaded() {
    return List();
}

}  // namespace tavren::Forms
