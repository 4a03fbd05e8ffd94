// Every test starts with no tracked blocks: a test that fails and leaves
// blocks behind then fails alone, not every test after it.
#include <gtest/gtest.h>

#include "counting_allocator.h"

namespace {

class ForgetBlocks : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { counting_allocator::forgetLiveBlocks(); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetBlocks);
    return true;
}();

}  // namespace
