// SPDX-License-Identifier: MIT
// The input's encoding and line ends, read from the input itself, and the
// reading of UTF-8 input into the line store.
//
// The store holds code page 932 text whatever the input's encoding. A UTF-8
// input is turned into it on the way in: each character that the code page
// holds (and gives back as the same character) goes in its canonical code; any
// other character (ü, 𠮷, emoji, hangul, and the private-use characters
// U+E000 to U+E757 themselves) goes in as two codes of the user-defined area
// (U+E000 + cp / 1880, U+E000 + cp % 1880), which a UTF-8 input can give in no
// other way. The way out turns such a pair back into the character, or, in a
// document whose encoding cannot hold it, into a numeric character reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/bytestreams.h"
#include "convert/convertjob.h"
#include "convert/csv/csvlines.h"
#include "convert/findings/findings.h"
#include "convert/utf8.h"

namespace tavren {

// What the input's bytes show of its encoding and its line ends, fed piece by
// piece.
class InputFacts {
  public:
    enum class Mark { None, Utf8, Utf16 };

    void Feed(const char* data, std::size_t size);
    // No more bytes come.
    void End();
    // Whether more bytes could still change how `choice` reads the input.
    bool Settled(InputEncoding choice) const;
    // Whether the input reads as UTF-8 under `choice` (with Settled or after End).
    bool ReadsAsUtf8(InputEncoding choice) const;

    Mark mark() const { return mark_; }
    bool cr() const { return cr_; }
    bool lf() const { return lf_; }
    bool valid_utf8() const { return valid_; }
    bool beyond_ascii() const { return beyond_ascii_; }

  private:
    void FeedUtf8(const unsigned char* p, const unsigned char* end);

    unsigned char head_[3] = {};
    std::size_t head_size_ = 0;
    bool head_done_ = false;
    Mark mark_ = Mark::None;
    bool cr_ = false;
    bool lf_ = false;
    bool valid_ = true;
    bool beyond_ascii_ = false;
    Utf8Pieces pieces_;  // an unfinished UTF-8 character
};

// Reads the input of the open descriptor `fd` into the store as `choice`
// tells, with the line ends that the input shows, and sets store.reading.
// A regular file is looked over first (as far as needed to settle the
// reading); any other input is read as code page 932 and read again from a
// copy when it proves to be otherwise. A UTF-8 input is noted at most as
// Noting::Values (the characters of strict readers are looked for on the
// written bytes).
ReadResult ReadInput(int fd, InputEncoding choice, LineStore& store, Noting noting);

// The same for bytes in memory (for tests and the fuzzer).
ReadResult ReadInputBytes(std::string_view bytes, InputEncoding choice, LineStore& store,
                          Noting noting = Noting::None);

// Whether a regular file's reading is plain code page 932 with CR line ends
// (as a run that reads it on a thread of its own needs): looks over the file
// from its current offset as far as needed.
bool ReadsAsCodePage932WithCr(int fd, InputEncoding choice);

// Stored text (see above) as UTF-8; `utf8_input` when the store was read from
// UTF-8 (only then does a pair of user-defined codes stand for a character).
// False when the bytes are not code page 932.
bool DecodeStored(std::string_view stored, bool utf8_input, std::string& out);

// UTF-8 text as a UTF-8 input's store holds it (see above); bytes that are
// not UTF-8 become 0xFF.
std::string StoredFromUtf8(std::string_view utf8);

// Whether stored text is an XML name (see IsXmlName).
bool IsXmlNameStored(std::string_view stored, bool utf8_input);

// Whether stored text holds a character that code page 932 cannot hold (one
// that came in as a pair); the first such code point in `cp`.
bool HoldsForeign(std::string_view stored, std::uint32_t& cp);

// Sinks for the way out of a document made from a UTF-8 input's store.
//
// Into UTF-8: every pair back into its character.
class StoredUtf8Sink final : public ByteSink {
  public:
    explicit StoredUtf8Sink(ByteSink& next) : next_(next) {}
    bool Write(const char* data, std::size_t size) override;

  private:
    void Emit(std::uint32_t cp);
    ByteSink& next_;
    std::string out_;
    int lead_ = -1;           // a lead byte waiting for its trail
    std::int32_t high_ = -1;  // the first code of a pair, waiting for the second
};

// Into code page 932: every pair into a numeric character reference
// ("&#xFC;"), each character noted in `findings`; everything else as it stands.
class ReferenceSink final : public ByteSink {
  public:
    ReferenceSink(ByteSink& next, Findings& findings) : next_(next), findings_(findings) {}
    bool Write(const char* data, std::size_t size) override;

  private:
    ByteSink& next_;
    Findings& findings_;
    std::string out_;
    int lead_ = -1;
    std::int32_t high_ = -1;
    char high_bytes_[2] = {};
};

// The first name of line 0 that holds a character that code page 932 cannot
// hold: its column (from 0), the name and the character (UTF-8). False when
// there is none. `quotes` splits line 0 as a spreadsheet writes it.
struct ForeignName {
    std::size_t column = 0;
    std::string name;
    std::string character;
};
bool FindForeignName(std::string_view line0, bool quotes, ForeignName& found);

// Notes in `findings` how the input was read (store.reading), for the warnings.
void NoteReading(const LineStore& store, Findings& findings);

// When line 0 gives the names of a document whose encoding is code page 932
// and a name holds a character that it cannot hold: the lines that follow the
// failure's first line (the name, its column and the character; with the
// command line, the option that helps).
bool ForeignNameText(const ConvertJob& job, const LineStore& store, std::string& text);

}  // namespace tavren
