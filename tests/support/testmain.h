// SPDX-License-Identifier: MIT
// The shared main() of the test programs (tests/support/main.cpp) makes the
// application object and hands over to RunTests, which the program's test
// framework supplies: GoogleTest's through tests/support/gtestrunner.cpp, a Qt
// Test class's through TAVREN_QTEST_MAIN (tests/support/qtestmain.h).
#pragma once

namespace tavren::test {

// Runs the program's tests with the arguments left once the application object
// has taken its own; the program's exit status.
int RunTests(int argc, char** argv);

}  // namespace tavren::test
