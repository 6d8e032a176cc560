// SPDX-License-Identifier: MIT
// What a message says about an exception that ended a stage of the run.
#include "convert/systemreason.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace tavren {
namespace {

// Checks the text ExceptionReason gives for a stored exception: the memory message for bad_alloc
// and what derives from it, otherwise a general message, followed by what() where there is one.
struct ExceptionCase {
    const char* what;
    // An exception_ptr can hold a value of any type, so a row can carry the int 42 too.
    std::exception_ptr error;
    std::string reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const ExceptionCase& c, std::ostream* os) {
    *os << c.what;
}

class ExceptionReasonOf : public testing::TestWithParam<ExceptionCase> {};

TEST_P(ExceptionReasonOf, NamesMemoryOnlyForBadAlloc) {
    EXPECT_EQ(ExceptionReason(GetParam().error), GetParam().reason);
}

// bad_array_new_length derives from bad_alloc and shares its text; 42 has no what(), so no colon
// follows.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, ExceptionReasonOf,
    testing::Values(
        ExceptionCase{"bad_alloc", std::make_exception_ptr(std::bad_alloc()),
                      "メモリが足りません。"},
        ExceptionCase{"bad_array_new_length", std::make_exception_ptr(std::bad_array_new_length()),
                      "メモリが足りません。"},
        ExceptionCase{"length_error", std::make_exception_ptr(std::length_error("vector too long")),
                      "予期しない例外: vector too long"},
        ExceptionCase{"runtime_error", std::make_exception_ptr(std::runtime_error("broken")),
                      "予期しない例外: broken"},
        ExceptionCase{"not_an_exception_class", std::make_exception_ptr(42), "予期しない例外"}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace tavren
