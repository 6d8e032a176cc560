// SPDX-License-Identifier: MIT
#include "convert/runreport.h"

namespace tavren {

// Line breaks go only before each warning, so without warnings the result equals message.
std::string RunReport::Text() const {
    std::string text = message;
    for (const std::string& warning : warnings) text.append("\n").append(warning);
    return text;
}

}  // namespace tavren
