// SPDX-License-Identifier: MIT
// The partner path: the output path made from an input path, and back.
#pragma once

#include <string>
#include <string_view>

namespace tavren {

// The partner-path rule: every occurrence of `from` in `path`, exact case, left
// to right, without overlaps, replaced by `to` (".csv" -> ".xml" and back).
std::string DerivePartnerPath(std::string_view path, std::string_view from, std::string_view to);

// The same, refusing a result equal to `path` (no `from` in it) as empty, so
// that a derived output never names its own input.
std::string DistinctPartnerPath(std::string_view path, std::string_view from, std::string_view to);

}  // namespace tavren
