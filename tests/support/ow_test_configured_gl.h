// A test with a small GL context of its own and the GL configuration read
// afresh: overrides a case sets are cleared before and after it.
#pragma once

#include <gtest/gtest.h>

#include "OWConfiguration.h"
#include "ow_test_gl.h"

namespace owtest {

struct ConfiguredGLTest : ::testing::Test {
    OWTestGLContext gl{32, 32};
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        OWConfiguration::clearOverrides();
        OWConfiguration::purgeSharedConfiguration();
    }
    void TearDown() override {
        OWConfiguration::clearOverrides();
        OWConfiguration::purgeSharedConfiguration();
    }
};

}  // namespace owtest
