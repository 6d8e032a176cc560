// SPDX-License-Identifier: MIT
#include "convert/xml/xmlnames.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "convert/cp932/cp932.h"
#include "convert/csv/inputencoding.h"
#include "convert/findings/findings.h"
#include "convert/utf8.h"

namespace tavren {

std::string MakeXmlName(std::string_view utf8, std::size_t column) {
    if (utf8.empty()) return "td" + std::to_string(column + 1);
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + utf8.size();
    bool first = true;
    while (p < end) {
        std::uint32_t cp = 0;
        std::size_t n = ReadUtf8(p, end, cp);
        if (n == 0) {
            n = 1;
            cp = 0xFFFD;  // not a character: no name character either
        }
        if (first && !IsXmlNameStartChar(cp)) out.push_back('_');
        if (IsXmlNameChar(cp)) {
            out.append(reinterpret_cast<const char*>(p), n);
        } else {
            out.push_back('_');
        }
        first = false;
        p += n;
    }
    // A character that can begin a name is a name character too, so "_" in
    // front of a first character that cannot is all that it needs.
    return out;
}

void MakeXmlNames(const ConvertJob& job, LineStore& store) {
    store.made_names.clear();
    if (!job.xml_names || !job.header || store.linecount < 2) return;
    const bool utf8_input = store.reading.utf8;
    std::vector<std::string> fields;
    if (job.quotes) {
        SplitQuoted(store.csvline[0], fields);
    } else {
        fields = SplitFields(store.csvline[0]);
    }
    std::vector<std::string> names(fields.size());
    std::vector<bool> changed(fields.size(), false);
    std::set<std::string> taken;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        DecodeStored(fields[k], utf8_input, names[k]);
        // A quoted name that holds a comma or a quote cannot be written back
        // into line 0 as it stands; it is changed as any other name would be.
        const bool as_is = IsXmlName(names[k]);
        if (!as_is) {
            changed[k] = true;
        } else {
            taken.insert(names[k]);
        }
    }
    if (std::find(changed.begin(), changed.end(), true) == changed.end()) return;
    std::string line0;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k != 0) line0.push_back(',');
        if (!changed[k]) {
            // XML names hold neither commas nor quotes: the field as it came.
            line0 += fields[k];
            continue;
        }
        const std::string made = MakeXmlName(names[k], k);
        std::string unique = made;
        for (int n = 2; taken.count(unique) != 0; ++n) unique = made + "_" + std::to_string(n);
        taken.insert(unique);
        store.made_names.emplace_back(names[k], unique);
        if (utf8_input) {
            line0 += StoredFromUtf8(unique);
        } else {
            std::string bytes;
            cp932::Encode(unique, bytes);  // its characters came from code page 932
            line0 += bytes;
        }
    }
    store.made_line0 = std::move(line0);
    store.csvline[0] = store.made_line0;
}

}  // namespace tavren
