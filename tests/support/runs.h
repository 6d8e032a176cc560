// SPDX-License-Identifier: MIT
// Whole conversion runs for tests: what a run shows, and a job on the files
// in.csv and out.xml of a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convertzuxml.h"
#include "tests/support/files.h"

namespace tavren::test {

struct Shown {
    std::string text;
    Outcome outcome;
};

// Runs the job and collects every message it shows.
inline std::vector<Shown> RunJob(const ConvertJob& job) {
    std::vector<Shown> shown;
    ConvertZuXML(job, [&shown](const std::string& text, Outcome outcome) {
        shown.push_back({text, outcome});
    });
    return shown;
}

inline std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

inline std::string LastLine(const std::string& text) {
    return text.substr(text.rfind('\n') + 1);
}

class ConvertRun : public testing::Test {
  protected:
    ConvertJob Job() const {
        ConvertJob job;
        job.csvpass = (dir_ / "in.csv").string();
        job.xmlpass = (dir_ / "out.xml").string();
        return job;
    }
    TempDir dir_;
};

}  // namespace tavren::test
