// camsim's faults: a fault on one URI comes before one on every URI ("*"),
// each counts down its own calls, and clearing "*" leaves the others.
#include "sim/camsim_faults.h"

#include <gtest/gtest.h>

namespace {

TEST(CamsimFaults, OneUriBeforeEveryUri) {
    CamsimFaults faults;
    faults.Set({"*", CAMSIM_FAULT_DELAY, 500, -1});
    faults.Set({"/Core/Version", CAMSIM_FAULT_CODE, -8, 1});
    CamsimFault f;
    ASSERT_TRUE(faults.Take("/core/version?x=1", &f));
    EXPECT_EQ(f.kind, CAMSIM_FAULT_CODE) << "the URI's own fault first";
    ASSERT_TRUE(faults.Take("/Core/Version", &f));
    EXPECT_EQ(f.kind, CAMSIM_FAULT_DELAY) << "its count is used up: every URI's fault";
    ASSERT_TRUE(faults.Take("/Network/Anything", &f));
    EXPECT_EQ(f.value, 500);
    faults.Clear("*");
    EXPECT_FALSE(faults.Take("/Network/Anything", &f));
}

}  // namespace
