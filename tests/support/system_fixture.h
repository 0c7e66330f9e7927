// Test fixtures that start each scenario test from a fresh machine and program.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/fresh_system.h"

class GravlinTest : public ::testing::Test {
protected:
    void SetUp() override { startSystem(gravlinIdentity); }
};

class MolvekTest : public ::testing::Test {
protected:
    void SetUp() override { startSystem(molvekIdentity); }
};
