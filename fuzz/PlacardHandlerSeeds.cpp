// Writes the seeds of PlacardHandlerFuzz with the protocol client's request
// builders: index and content requests in every format, on methods 5 and 6,
// from both sessions; JSON and substitution-list requests also on the school
// with changes not published and absences marked not public. SeedWriters
// runs it as PlacardHandlerSeeds <folder>.
#include "fuzz/RemoteMessageSeeds.h"
#include "fuzz/RemoteServiceFuzzSupport.h"
#include "server/TesselRemoteClient.h"
#include "server/VELRemotePlacard.h"

// Builds the requests in memory and writes them to the folder as seed files, 41 for each of the
// two methods and 82 in all. Two tables drive the plain content requests; the special content
// requests and the index requests are spelled out after them, and they share one base period. The
// folder is the one argument: with any other count the program ends with 2 before it registers or
// writes anything.
int PlacardHandlerSeedsMain(int argc, char** argv) {
  using namespace velora;
  using namespace velora::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  RegisterServiceFuzzClasses();
  const std::string Folder = argv[1];

  TVELPlacardPeriodParams Period;
  Period.StartDate = 45320; // 2024-01-29
  Period.EndDate = 45324;

  struct TContentSeed {
    const char* Name;
    std::uint8_t Format;
    std::uint8_t IndexType;
    std::uint8_t DetailType;
    const char16_t* Key;
    const char16_t* User;
    const char16_t* Password;
  };
  // The last two rows are about percent escapes in keys and user names. %31 is the code of 1 and
  // %65 that of e, so R%31 and ch%65f stand for R1 and chef, while a % without digits is an
  // incomplete escape.
  const TContentSeed Contents[] = {
      {"json-teacher", 3, 5, 0, u"MUE", u"anna", u"geheim"},
      {"json-own", 3, 10, 17, u"", u"anna", u"geheim"},
      {"json-admin", 3, 4, 21, u"5a", u"chef", u""},
      {"xml-class", 2, 4, 0, u"5a", u"chef", u""},
      {"xml-daily", 2, 10, 11, u"", u"chef", u""},
      {"xml-calendar", 2, 18, 18, u"Ferien", u"anna", u"geheim"},
      {"html-teacher", 1, 5, 0, u"MUE", u"anna", u"geheim"},
      {"html-list", 1, 13, 0, u"5a", u"chef", u""},
      {"native", 0, 1, 0, u"", u"chef", u""},
      {"escaped", 1, 7, 0, u"R%31", u"ch%65f", u""},
      {"broken-escape", 3, 8, 0, u"%", u"anna%", u"geheim"},
  };
  // Option bit 1: on the school with what the public may not see (its week
  // of 29 January 2024).
  const TContentSeed Unpublished[] = {
      {"json-teacher", 3, 5, 0, u"MUE", u"anna", u"geheim"},
      {"json-own-lessons", 3, 10, 17, u"", u"anna", u"geheim"},
      {"json-absences", 3, 10, 19, u"", u"chef", u""},
      {"json-class-changes", 3, 4, 21, u"5a", u"chef", u""},
      {"json-all", 3, 0, 0, u"", u"chef", u""},
      {"xml-daily", 2, 10, 11, u"", u"chef", u""},
  };
  for (const std::uint16_t Method : {5, 6}) {
    // The suffix keeps the two passes apart: without it the seeds of method 6 would take the names
    // of those of method 5.
    const std::string M = "-m" + std::to_string(Method);
    // Both tables have a row json-teacher, so the prefix is what tells content-json-teacher-m5
    // from unpublished-json-teacher-m5.
    const auto WriteContent = [&](const std::string& APrefix, std::uint8_t AOptions,
                                  const TContentSeed& Seed) {
      TVELPlacardContentRequest Request;
      Request.Format = Seed.Format;
      Request.IndexType = Seed.IndexType;
      Request.DetailType = Seed.DetailType;
      Request.ObjectKey = Seed.Key;
      Request.Period = Period;
      Request.Credentials.User1 = Seed.User;
      Request.Credentials.Password1 = Seed.Password;
      WriteSeed(Folder, APrefix + Seed.Name + M, AOptions,
                *PlacardContentRequest(Method, FuzzDocumentID, Request));
    };
    for (const TContentSeed& Seed : Contents) {
      WriteContent("content-", 0, Seed);
    }
    for (const TContentSeed& Seed : Unpublished) {
      WriteContent("unpublished-", 2, Seed);
    }
    TVELPlacardContentRequest Two;
    Two.Format = 3;
    Two.IndexType = 8;
    Two.Period = Period;
    // The six values go by position, so a change to the order of the credential fields would
    // silently move chef to another one.
    Two.Credentials = {u"anna", u"geheim", u"", u"chef", u"", u""};
    Two.KnownVersion = u"1";
    WriteSeed(Folder, "content-two-accounts" + M, 1,
              *PlacardContentRequest(Method, FuzzDocumentID, Two));
    // Sets no credentials, unlike the requests from the tables. The start day and day count go
    // into this request's own period, so the index requests below still start from the plain one.
    TVELPlacardContentRequest Session;
    Session.Format = 2;
    Session.IndexType = 4;
    Session.ObjectKey = u"5a";
    Session.Period = Period;
    Session.Period.StartDay = 2;
    Session.Period.DayCount = 3;
    WriteSeed(Folder, "content-session" + M, 1,
              *PlacardContentRequest(Method, FuzzDocumentID, Session));

    // Seven kinds in three formats give 21 seeds per method. The empty kind leaves nothing between
    // its hyphens, as in index-1--m5, so its names stay distinct too.
    for (const char16_t* Kind : {u"", u"1", u"2", u"3", u"4", u"hfm", u"hfmloaded"}) {
      for (const std::uint8_t Format : {1, 2, 3}) {
        TVELPlacardIndexRequest Request;
        Request.Format = Format;
        Request.IndexType = 4;
        Request.Period = Period;
        Request.Credentials.User1 = u"chef";
        Request.AnswerKind = Kind;
        Request.Team = u"T1";
        WriteSeed(Folder,
                  "index-" + std::to_string(Format) + "-" + ToUtf8(Kind) + M, 1,
                  *PlacardIndexRequest(Method, FuzzDocumentID, Request));
      }
    }
    // Gives the user with a key in place of a password and leaves the answer kind at its default.
    TVELPlacardIndexRequest Teacher;
    Teacher.Format = 1;
    Teacher.IndexType = 5;
    Teacher.Period = Period;
    Teacher.Credentials.User1 = u"anna";
    Teacher.Credentials.Key1 = u"0fc6cc92c485fb4fc33d06f7d90232e9";
    WriteSeed(Folder, "index-teachers-key" + M, 0,
              *PlacardIndexRequest(Method, FuzzDocumentID, Teacher));
  }
  return 0;
}
