#include <gtest/gtest.h>

#include "tests/process.hpp"

int main(int argc, char** argv) {
  prepare_test_runner();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
