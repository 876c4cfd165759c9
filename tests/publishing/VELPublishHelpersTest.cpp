#include "publishing/VELPublishHelpers.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

TEST(VELPublishHelpersTest, MakeLink) {
  struct Case {
    UStringView Address, Caption;
    bool NewWindow;
    UStringView Expected;
  };
  const Case Cases[] = {
      {u"", u"Plan", true, u"Plan"},
      {u"a.html", u"Plan", false, u"<a href=\"a.html\">Plan</a>"},
      {u"a.html", u"Plan", true, u"<a href=\"a.html\"  target=_blank>Plan</a>"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(MakeLink(C.Address, C.Caption, C.NewWindow), C.Expected);
  }
}

} // namespace
} // namespace velora
