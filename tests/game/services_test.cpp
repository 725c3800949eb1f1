// The platform services seam: the instance is never null, and setting null puts back the base class,
// which does nothing, so a screen that calls a service before (or after) the program installs its own
// reaches no stale object.
#include "game/SystemUtils.h"
#include "tests/support/game/RecordingSystemUtils.h"

#include <gtest/gtest.h>

namespace {

using game::test::RecordingSystemUtils;

TEST(SystemUtilsSeam, NullPutsTheDoNothingServicesBack)
{
    SystemUtils* standIn = SystemUtils::getInstance();
    ASSERT_NE(standIn, nullptr);

    RecordingSystemUtils services;
    SystemUtils::setInstance(&services);
    EXPECT_EQ(SystemUtils::getInstance(), &services);
    SystemUtils::getInstance()->logEvent("installed");

    SystemUtils::setInstance(nullptr);
    ASSERT_EQ(SystemUtils::getInstance(), standIn);
    SystemUtils::getInstance()->displayAd("Gorbel Inter");
    SystemUtils::getInstance()->logEventWithParameter("gameover", "next", "3");
    // Only the call made while the recording services were installed reached them.
    EXPECT_EQ(services.calls, std::vector<std::string>{"logEvent installed"});
}

} // namespace
