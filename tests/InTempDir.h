// A test that runs inside its own fresh temporary directory.
#pragma once
#include "Headless.h"
#include "storage/IoStatus.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

class InTempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // getcwd allocates the buffer itself here, hence the free.
        char* here = getcwd(nullptr, 0);
        Previous = here;
        free(here);
        ASSERT_EQ(chdir(Dir.Path().c_str()), 0);
        IoStatus();
    }
    void TearDown() override {
        IoStatus();
        EXPECT_EQ(chdir(Previous.c_str()), 0);
    }

    // Its destructor removes the directory only after TearDown has gone back to Previous, so the
    // process does not stay in a deleted one.
    TempDir Dir;
    std::string Previous;
};
