// SPDX-License-Identifier: MIT
// GoogleTest as the test framework of a program on the shared main().
#include <gtest/gtest.h>

#include "tests/support/testmain.h"

int tavren::test::RunTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
