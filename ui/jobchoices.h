// SPDX-License-Identifier: MIT
// The choices of the 設定(&O) menu: how the document is written and how the
// input is read, beyond what the window's fields give. One table per kind of
// item; the menu is built from them in their order, so another choice is one
// more row. Nothing is remembered: each start gives the defaults, which write
// the document the window has always written.
#pragma once

#include <array>

#include "convert/convertjob.h"

namespace tavren {

inline constexpr const char* kChoicesMenuName = "mnuOptions";
inline constexpr const char* kChoicesMenuTitle = "設定(&O)";

// The document's encoding: one of these, as radio items; the first is the
// default.
struct EncodingChoice {
    const char* name;  // object name of the menu item
    const char* text;
    DocumentEncoding encoding;
};
inline constexpr std::array<EncodingChoice, 3> kEncodingChoices{{
    {"mnuOptionsShiftJis", "文書を shift-jis で書く(&S)", DocumentEncoding::ShiftJis},
    {"mnuOptionsWindows31j", "文書を windows-31j で書く(&W)", DocumentEncoding::Windows31j},
    {"mnuOptionsUtf8", "文書を UTF-8 で書く(&U)", DocumentEncoding::Utf8},
}};

// A choice that is on or off, as a check item after the encodings: the field
// of the job it sets. Off by default.
struct SwitchChoice {
    const char* name;
    const char* text;
    bool ConvertJob::*field;
};
inline constexpr std::array<SwitchChoice, 2> kSwitchChoices{{
    {"mnuOptionsQuotes", "引用符で囲んだ値を読む(&Q)", &ConvertJob::quotes},
    {"mnuOptionsXmlNames", "1行目の名前をXMLの名前にする(&N)", &ConvertJob::xml_names},
}};

// The state of the menu's items.
struct JobChoices {
    DocumentEncoding encoding = kEncodingChoices.front().encoding;
    std::array<bool, kSwitchChoices.size()> switches{};  // by row of kSwitchChoices
};

// Writes the choices into the job.
inline void ApplyChoices(const JobChoices& choices, ConvertJob& job) {
    job.encoding = choices.encoding;
    for (std::size_t i = 0; i < kSwitchChoices.size(); ++i) {
        job.*kSwitchChoices[i].field = choices.switches[i];
    }
}

}  // namespace tavren
