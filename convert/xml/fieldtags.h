// SPDX-License-Identifier: MIT
// The tags of the document's field lines: each column's tag name (line 0's
// escaped name, or td<k>), made once for the document, and the opening and
// closing tags written around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/xml/documentwriter.h"

namespace tavren::detail {

// Tags of up to this many bytes are copied with one fixed-size move, which
// reads and writes up to this far past them.
inline constexpr std::size_t kTagPadding = 16;

// Copies a tag into the buffer (which has the room); the source must be
// readable kTagPadding bytes from its start.
inline void CopyTag(char* o, std::string_view tag) {
    if (tag.size() <= kTagPadding) {
        std::memcpy(o, tag.data(), kTagPadding);
    } else {
        std::memcpy(o, tag.data(), tag.size());
    }
}

// The opening and the closing tag of a field line around its tag name.
inline constexpr std::string_view kOpenBefore = "     <";
inline constexpr std::string_view kOpenAfter = ">";
inline constexpr std::string_view kCloseBefore = "</";
inline constexpr std::string_view kCloseAfter = ">\r\n";

// The tag name of one field line, written into its opening and its closing
// tag: a short one straight into the buffer, a long name through the checked
// writes, escaped on the way when line 0's names were not kept.
struct FieldTag {
    bool direct;
    std::string_view tag;        // the escaped name or td<k>
    std::string_view unescaped;  // the name as it stands, when `tag` is not kept

    bool Write(DocumentWriter& w, std::string_view before, std::string_view after) const {
        if (direct) {
            char* o = w.Reserve(tag.size() + 16);
            if (o == nullptr) return false;
            std::memcpy(o, before.data(), before.size());
            o += before.size();
            CopyTag(o, tag);
            o += tag.size();
            std::memcpy(o, after.data(), after.size());
            w.Commit(o + after.size());
            return true;
        }
        return w.Raw(before) && (unescaped.empty() ? w.Raw(tag) : w.Escaped(unescaped)) &&
               w.Raw(after);
    }
};

// The columns of line 0: how many there are, and the tag name of each (its
// escaped name in the named form, td<k> in the numbered one), made once for the
// whole document unless line 0 is very long (then each row makes its numbers
// again, or walks line 0 alongside its own fields for the names).
class ColumnTags {
  public:
    ColumnTags(std::string_view line0, bool named);
    std::size_t count() const { return count_; }
    bool named() const { return named_; }
    bool kept() const { return kept_; }
    std::string_view line0() const { return line0_; }
    std::string_view Tag(std::size_t k) const {
        const std::size_t begin = k == 0 ? 0 : ends_[k - 1];
        return std::string_view(tags_).substr(begin, ends_[k] - begin);
    }

    // The number tag of column k, td<k + 1>, written into `out` (which stays
    // readable kTagPadding bytes from its start).
    static constexpr std::size_t kNumberSize = 2 + 24 + kTagPadding;
    static std::string_view Number(std::size_t k, char (&out)[kNumberSize]);

  private:
    static constexpr std::size_t kKeepLimit = 1 << 20;
    std::string_view line0_;
    bool named_;
    std::size_t count_ = 0;
    bool kept_ = false;
    std::string tags_;
    std::vector<std::uint32_t> ends_;
};

}  // namespace tavren::detail
