// The main of every test program: GoogleTest, plus the child role of support/child.hpp.
#include <cstdio>

#include <gtest/gtest.h>

#include "support/child.hpp"

int main(int argc, char** argv) {
  if (!keldranor::test_support::take_child_arguments(argc, argv)) {
    std::fprintf(stderr, "malformed --keldranor-child argument\n");
    return 2;
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  // A child ends inside its test; getting here means it never reached its work.
  return keldranor::test_support::is_child_process() ? keldranor::test_support::CHILD_NOT_REACHED
                                                     : status;
}
