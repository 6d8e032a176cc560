// SPDX-License-Identifier: MIT
// The list of loaded windows, in the order in which they were loaded. The main
// window is loaded first; a dialog adds itself when it is created and removes
// itself when it is destroyed. The main window's teardown unloads the others,
// newest first.
#pragma once

#include <QWidget>
#include <vector>

namespace tavren::Forms {

void Add(QWidget* form);
void Remove(QWidget* form);
std::vector<QWidget*> Loaded();

}  // namespace tavren::Forms
