// SPDX-License-Identifier: MIT
#include "convert/partnerpath.h"

namespace tavren {

// Copies `path` piece by piece into a new string: the text before each match, then `to`, then the
// unmatched tail.
std::string DerivePartnerPath(std::string_view path, std::string_view from, std::string_view to) {
    // An empty `from` matches at `pos` without moving it on, so the loop would never end.
    if (from.empty()) {
        return std::string(path);
    }
    std::string out;
    out.reserve(path.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = path.find(from, pos);
        if (hit == std::string_view::npos) {
            out.append(path.substr(pos));
            return out;
        }
        out.append(path.substr(pos, hit - pos));
        out.append(to);
        // Resuming past the match keeps inserted text from being searched.
        pos = hit + from.size();
    }
}

std::string DistinctPartnerPath(std::string_view path, std::string_view from, std::string_view to) {
    std::string partner = DerivePartnerPath(path, from, to);
    if (partner == path) {
        partner.clear();
    }
    return partner;
}

}  // namespace tavren
