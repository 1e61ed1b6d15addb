// The PRO button's link: the built-in page goes to the launcher, and tests
// start no browser.
#include "editor/FullEditionLink.h"

#include <gtest/gtest.h>

namespace fe = quoril::fulledition;

namespace
{
TEST (FullEditionLink, HandsTheBuiltInPageToTheLauncherOnce)
{
    std::vector<juce::String> opened;
    bool launcherResult = true;
    fe::setBrowserLauncherForTesting ([&] (const juce::URL& page)
                                      {
                                          opened.push_back (page.toString (true));
                                          return launcherResult;
                                      });

    EXPECT_TRUE (fe::openPage());
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_TRUE (opened[0].startsWith ("https://")) << opened[0];
    EXPECT_TRUE (opened[0].endsWith ("/quoril-pro")) << opened[0];
    EXPECT_EQ (opened[0], fe::address().toString (true));

    // A browser that cannot start is passed on as false; nothing else happens.
    launcherResult = false;
    EXPECT_FALSE (fe::openPage());
    EXPECT_EQ (opened.size(), 2u);

    fe::setBrowserLauncherForTesting ({});
}
} // namespace
