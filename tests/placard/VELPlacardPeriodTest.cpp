// The period of a request from its start, end, start day, day count and week
// on the school's plan (timetable period 7 September 2026 to 30 July 2027,
// valid from 1 September 2026 to 31 July 2027, Monday to Friday).
#include "placard/PlacardTestSupport.h"

#include "placard/VELPlacardPeriod.h"

namespace velora::placardtest {
namespace {

// Formats down to the minute, so a bound that comes back with a time of day fails against a wanted
// date at midnight, and a failure prints dates instead of day numbers.
std::string Text(TDateTime AValue) {
  return ToUtf8(FormatDateTime(u"yyyy-mm-dd hh:nn", AValue));
}

// Start to Today go in, the three Want dates must come out. StartDay is -999 in the rows that are
// not about a start day. A DayCount wins over End: 1 to 5 February with a count of 1 ends on 1
// February.
struct TPeriodCase {
  const char* Name;
  std::int32_t IndexType;
  TVELDate Start;
  TVELDate End;
  std::int32_t StartDay;
  std::uint16_t DayCount;
  TVELDate Today;
  TVELDate WantStart;
  TVELDate WantFinish;
  TVELDate WantListFinish;
};

TEST(PlacardPeriod, ComputedFromTheRequestAndThePlan) {
  RegisterPlacardTestClasses();
  jsontest::TSchool School;
  const TVELDate Feb3 = Ymd(2027, 2, 3);
  const TVELDate Aug10 = Ymd(2027, 8, 10);
  // Some rows worked out: 4 February 2027 is a Thursday, so three school days are Thursday, Friday
  // and Monday the 8th. Start day 1 takes Friday the 5th to the Monday after it, the 8th. From the
  // first to the last day of the validity it is 333 days, so the last row ends 333 days after 4
  // January, on 3 December 2027, and not on 31 July.
  const TPeriodCase Cases[] = {
      {"the period as asked", 10, Ymd(2027, 2, 1), Ymd(2027, 2, 5), -999, 0, Feb3, Ymd(2027, 2, 1),
       Ymd(2027, 2, 5), Ymd(2027, 2, 5)},
      {"an end before the start: the validity's end", 4, Ymd(2027, 2, 1), Ymd(2027, 1, 1), -999, 0,
       Feb3, Ymd(2027, 2, 1), Ymd(2027, 7, 31), Ymd(2027, 7, 31)},
      {"one day", 10, Ymd(2027, 2, 1), Ymd(2027, 2, 5), -999, 1, Feb3, Ymd(2027, 2, 1),
       Ymd(2027, 2, 1), Ymd(2027, 2, 1)},
      {"three school days over a weekend", 10, Ymd(2027, 2, 4), 0, -999, 3, Feb3, Ymd(2027, 2, 4),
       Ymd(2027, 2, 8), Ymd(2027, 2, 8)},
      {"a start day moves the start, a timetable ends that day", 4, Ymd(2027, 2, 5),
       Ymd(2027, 2, 26), 1, 0, Feb3, Ymd(2027, 2, 8), Ymd(2027, 2, 8), Ymd(2027, 2, 8)},
      {"a start day that cannot move keeps the start", 4, Ymd(2027, 7, 30), Ymd(2027, 7, 30), 5,
       0, Feb3, Ymd(2027, 7, 30), Ymd(2027, 7, 30), Ymd(2027, 7, 30)},
      {"a start before the validity", 10, Ymd(2026, 8, 1), Ymd(2026, 9, 4), -999, 0, Feb3,
       Ymd(2026, 9, 1), Ymd(2026, 9, 4), Ymd(2026, 9, 4)},
      {"no end that can move: the validity's end, the lists the start", 10, Ymd(2027, 7, 30), 0,
       -999, 5, Feb3, Ymd(2027, 7, 30), Ymd(2027, 7, 31), Ymd(2027, 7, 30)},
      {"today in no plan week: the asked week of the plan", 10, Aug10, Aug10, -999, 0, Aug10,
       Ymd(2026, 9, 14), Ymd(2027, 7, 31), Ymd(2027, 7, 31)},
      {"a period longer than the validity is cut", 10, Ymd(2027, 1, 4), Ymd(2099, 1, 1), -999, 0,
       Feb3, Ymd(2027, 1, 4), Ymd(2027, 1, 4) + 333, Ymd(2027, 1, 4) + 333},
  };
  for (const TPeriodCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TVELPlacardPeriodParams Params;
    Params.StartDate = Case.Start;
    Params.EndDate = Case.End;
    Params.StartDay = Case.StartDay;
    Params.DayCount = Case.DayCount;
    // Every row asks for week 2, but only the row with today on 10 August, after the timetable
    // period, takes its start from it: 7 September 2026 plus one week is 14 September. In the
    // other rows the week must not move the start.
    Params.Week = 2;
    const TVELPlacardPeriod Period =
        ComputeRequestPeriod(School.Plan(), Case.IndexType, Params, Case.Today);
    EXPECT_EQ(Text(Period.Start), Text(Case.WantStart));
    EXPECT_EQ(Text(Period.Finish), Text(Case.WantFinish));
    // Differs from Finish in one row only: five days from Friday 30 July reach no end within the
    // plan, so Finish falls back to 31 July while the lists stop at the start.
    EXPECT_EQ(Text(Period.ListFinish), Text(Case.WantListFinish));
  }
}

TEST(PlacardPeriod, OnlyDatesTheDateRoutinesTake) {
  EXPECT_TRUE(IsPlacardDate(Ymd(2027, 2, 1)));
  EXPECT_TRUE(IsPlacardDate(0));
  // NaN compares false with everything, so a check that only looks for values too small or too
  // large would let it pass.
  for (const double Bad : {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -1e9, 3e6}) {
    EXPECT_FALSE(IsPlacardDate(Bad)) << Bad;
  }
}

// The queue has no names, only an order, so what one side pushes the other must pop in the same
// sequence. An empty queue at the end shows that both agree on the number of parameters.
TEST(PlacardRequest, TheClientsParametersReadBackAsTheyWereBuilt) {
  // The variable hides the helper function of the same name already in its own initializer, hence
  // the qualified call.
  TVELPlacardContentRequest Content = placardtest::Content(3, 14, u"anna", u"pw", u"SCH", 21);
  Content.Kind = u"GetContent";
  Content.MaxItemCount = 77;
  Content.Period.StartDay = 3;
  Content.Period.DayCount = 2;
  Content.Period.Week = 12;
  Content.FileName = u"f";
  Content.Unused = u"u";
  Content.AppName = u"app";
  Content.KnownVersion = u"5";
  Content.Credentials = {u"u1", u"p1", u"k1", u"u2", u"p2", u"k2"};
  Content.Team = u"T";
  Content.AnswerKind = u"x";
  const auto Request = PlacardContentRequest(5, PlanId(9), Content);
  TTesselRemoteParamsQueue& Q = Request->ParamsQueue();
  EXPECT_EQ(Request->ID(), 5);
  EXPECT_EQ(Q.PopGuid(), PlanId(9));
  TVELPlacardContentRequest Read;
  Read.Kind = Q.PopString();
  Read.Format = Q.PopByte();
  Read.IndexType = Q.PopByte();
  // Takes over after the plan's id, the kind, the format and the type, which have to be popped
  // first.
  PopPlacardContentParams(Q, Read);
  EXPECT_EQ(Q.Size(), 0);
  EXPECT_EQ(ToUtf8(Read.Kind), "GetContent");
  EXPECT_EQ(Read.DetailType, 21);
  EXPECT_EQ(Read.MaxItemCount, 77);
  EXPECT_EQ(ToUtf8(Read.ObjectKey), "SCH");
  EXPECT_EQ(Read.Period.StartDate, Content.Period.StartDate);
  EXPECT_EQ(Read.Period.Week, 12);
  EXPECT_EQ(ToUtf8(Read.Credentials.Key2), "k2");
  EXPECT_EQ(ToUtf8(Read.AnswerKind), "x");

  TVELPlacardIndexRequest Index = placardtest::Index(2, 5, u"u", u"p", u"hfm");
  Index.Team = u"T";
  const auto IndexRequest = PlacardIndexRequest(6, PlanId(9), Index);
  TTesselRemoteParamsQueue& IQ = IndexRequest->ParamsQueue();
  EXPECT_EQ(IQ.PopGuid(), PlanId(9));
  EXPECT_EQ(ToUtf8(IQ.PopString()), "GetIndexPage");
  EXPECT_EQ(IQ.PopByte(), 2);
  EXPECT_EQ(IQ.PopByte(), 5);
  TVELPlacardIndexRequest IndexRead;
  PopPlacardIndexParams(IQ, IndexRead);
  EXPECT_EQ(IQ.Size(), 0);
  EXPECT_EQ(ToUtf8(IndexRead.Team), "T");
  EXPECT_EQ(ToUtf8(IndexRead.AnswerKind), "hfm");
  EXPECT_EQ(ToUtf8(IndexRead.Credentials.User1), "u");
}

} // namespace
} // namespace velora::placardtest
