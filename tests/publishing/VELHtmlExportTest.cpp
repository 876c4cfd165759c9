// The base of the HTML page generators: templates, placeholders, message,
// content and index pages, the body's boxes and footer row, links, file-mode
// names and the overall page. Every page a case builds is also kept under
// the build folder (VELORA_TEST_PAGES/html-base) to be opened in a browser.
#include "HtmlFormateTestSupport.h"
#include "PagePlaceholders.h"
#include "TestClock.h"
#include "VELJSONTestSupport.h"
#include "support/ScopedEnvironment.h"

#include "foundation/TesselFileSystem.h"
#include "foundation/TesselJSON.h"
#include "foundation/TesselStringList.h"
#include "model/VELBesitzer.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchueler.h"
#include "publishing/VELHtmlExport.h"
#include "publishing/VELHtmlListenformate.h"
#include "publishing/VELHtmlStundenplanformate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace velora {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::string_literals;

// Page texts are UTF-16; the cases compare them as UTF-8, which is why expected umlauts are
// spelled as byte escapes such as \xC3\xBC.
std::string U8(UStringView AText) {
  return ToUtf8(AText);
}

// The templates of these cases.
const std::string TemplateRoot = std::string(VELORA_TEST_DATA) + "/html/base";
// The context is given the root, and the generator looks in the HTML folder below it; paths in the
// not-found line therefore start with this folder.
const std::string TemplateFolder = TemplateRoot + "/HTML";

// Keeps a page under the build folder; no page holds a placeholder.
void KeepPage(const std::string& AName, UStringView AText) {
  // The check runs first but does not stop the case, so a page with a leftover placeholder is
  // still written and can be looked at.
  pagetest::ExpectNoPlaceholders(AText);
  const std::filesystem::path Folder = std::filesystem::path(VELORA_TEST_PAGES) / "html-base";
  std::filesystem::create_directories(Folder);
  std::ofstream(Folder / AName, std::ios::binary) << ToUtf8(AText);
}

std::string ReadBytes(const std::string& APath) {
  // Binary mode keeps the byte-order mark and CR LF as saved. A file that cannot be opened gives
  // an empty string rather than an error.
  std::ifstream In(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// A generator whose building blocks the cases call; its pages are those of
// the selection's objects, by the base's file names and a plain class link.
class TTestExport : public THtmlExport {
public:
  using THtmlExport::THtmlExport;
  using THtmlExport::AddFooter;
  using THtmlExport::AddInfoBox;
  using THtmlExport::AddNoChangesInfo;
  using THtmlExport::AddNoEntriesInfo;
  using THtmlExport::AddPageError;
  using THtmlExport::BuildContentPage;
  using THtmlExport::BuildIndexPage;
  using THtmlExport::GetContentTypeLink;
  using THtmlExport::GetDailyListFileName;
  using THtmlExport::GetObjectListFileName;
  using THtmlExport::GetObjectPageFileName;
  using THtmlExport::GetOwnTypeLink;
  using THtmlExport::GetPageReference;
  using THtmlExport::GetPlacardLink;
  using THtmlExport::GetTypeLink;
  using THtmlExport::LoadTemplate;
  using THtmlExport::ReplaceFontPlaceholders;
  using THtmlExport::ReplacePagePlaceholders;
  using THtmlExport::ShowMessagePage;

  UString GetPageFileName(std::int32_t Index, std::uint8_t Week, TVELDate ADate) override {
    // GetItem is dereferenced without a check, so the index must lie within the selection;
    // GetPageReference rejects others before it gets here, as PageReferencesByMode shows.
    return GetObjectPageFileName(*Auswahl().GetItem(Index), Week, ADate);
  }
  UString GetPageLink(std::int32_t Index, std::uint8_t /*Week*/) override {
    // The week is left out of the link, so in information-server mode all weeks of an object share
    // one address.
    return GetTypeLink(u"class") + u"&id=" + ObjectIDText(*Auswahl().GetItem(Index));
  }
};

// Formats made in memory, handed out as the snapshot a request holds.
class TFormats {
public:
  TFormats() : FStorage(TVELHtmlExportformate::Create(UString())) {}

  template <class T> T& Add(UStringView AKey = {}) {
    // A format gets a fresh ID and is created through its data class. release() lets go of it, and
    // from Formate().Add on the storage's list holds it. The reference returned stays usable after
    // Snapshot, because the formats themselves do not move.
    TGUID ID;
    NewGuid(ID);
    auto* const Format =
        static_cast<T*>(T::StaticDataClass().Create(FStorage.get(), ID).release());
    FStorage->Formate().Add(Format);
    Format->SetKey(UString(AKey));
    return *Format;
  }
  TVELHtmlExportformateSnapshot Snapshot() {
    // The first call moves the storage into the snapshot, and later calls hand out the same one.
    // FStorage is spent from then on, so all calls of Add must come before the first Snapshot, and
    // thus before the first Export of a case.
    if (FSnapshot == nullptr) {
      FSnapshot = TVELHtmlExportformateSnapshot(std::move(FStorage));
    }
    return FSnapshot;
  }

private:
  TTesselDataPtr<TVELHtmlExportformate> FStorage;
  TVELHtmlExportformateSnapshot FSnapshot;
};

class VELHtmlExportTest : public ::testing::Test {
protected:
  VELHtmlExportTest() { formattables::RegisterFormatClasses(); }

  // The site owner, the templates of these cases and a clock at Wednesday
  // 3 February 2027, 10:15 in Berlin.
  TVELExportContext MakeContext(const std::string& AHTMLFolder = TemplateRoot) {
    // The site information is built from the plan's owner at this moment. A case that changes the
    // owner has to make its context again afterwards.
    return TVELExportContext(TVELColors(), TVELSiteInfo(School.Plan().Besitzer()), Clock,
                             {u"Version 6.0.173.1", u"6.0.173", u"DE", u"6.0.173", u"DE"},
                             {FromUtf8(AHTMLFolder)});
  }
  // A generator in information-server mode with a content format.
  TTestExport& Export(UStringView AppName = u"PL") {
    // Each call replaces the generator, so a reference from an earlier call is dangling
    // afterwards, and Page and TearDown look at the latest one only.
    Gen = std::make_unique<TTestExport>(School.Plan(), Context);
    Gen->SetAppName(UString(AppName));
    Gen->SetHttpLinks(true);
    Gen->SetHTMLFormat(Formats.Snapshot(), Content);
    return *Gen;
  }
  std::string Page() const { return U8(Gen->HtmlPage().Text()); }
  // No page a case leaves holds a placeholder.
  void TearDown() override {
    // Cases that build their own generators leave Gen null and are not checked here.
    if (Gen != nullptr) {
      pagetest::ExpectNoPlaceholders(Gen->HtmlPage().Text());
    }
  }

  // The order of these members matters: the initializer of Context reads School and Clock, and
  // that of Content adds to Formats. Gen comes last so that it is destroyed before the plan, the
  // context and the formats it was built with.
  jsontest::TSchool School;
  TTestClock Clock{TestMorningUtc};
  TVELExportContext Context = MakeContext();
  TFormats Formats;
  TVELHtmlKlassenEinzelplanExportformat* Content =
      &Formats.Add<TVELHtmlKlassenEinzelplanExportformat>();
  std::unique_ptr<TTestExport> Gen;
};

// --- Templates ---------------------------------------------------------------------------------

TEST_F(VELHtmlExportTest, AMissingTemplateIsTheNotFoundLine) {
  struct TCase {
    const char* Name;
    std::string Shown; // the path the line names
  };
  const std::string Folder = TemplateFolder;
  // The second row resolves to a template that does exist, so the refusal must come from the name
  // and not from a look at the disk. An empty name shows the folder without a trailing slash.
  const TCase Cases[] = {
      {"missing.html", Folder + "/missing.html"},
      // Names that would leave the template folder count as missing.
      {"../HTML/velora.content.main.html", Folder + "/../HTML/velora.content.main.html"},
      {"..", Folder + "/.."},
      {"x..html", Folder + "/x..html"},
      {"sub/velora.content.main.html", Folder + "/sub/velora.content.main.html"},
      {"HTML\\velora.content.main.html", Folder + "/HTML\\velora.content.main.html"},
      {"", Folder},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestExport& E = Export();
    // The earlier line must survive: LoadTemplate appends its message to the page instead of
    // starting a new one, and leaves the template empty.
    E.HtmlPage().Add(u"before");
    EXPECT_FALSE(E.LoadTemplate(FromUtf8(C.Name)));
    EXPECT_EQ(Page(), "before\r\nVelora 6 Server: Datei \"" + C.Shown + "\" nicht gefunden.\r\n");
    EXPECT_EQ(E.HtmlTemplate().Count(), 0);
    EXPECT_FALSE(E.LoadIndexPage(FromUtf8(C.Name)));
  }
  // A rooted name, even of a template that is there.
  TTestExport& E = Export();
  // The same file is refused by its full path and accepted by its plain name, which shows that the
  // path is the reason.
  EXPECT_FALSE(E.LoadTemplate(FromUtf8(Folder + "/velora.content.main.html")));
  EXPECT_TRUE(E.LoadIndexPage(u"velora.content.main.html"));
}

TEST_F(VELHtmlExportTest, TheNotFoundLineEscapesThePath) {
  TTestExport& E = Export();
  // The name ends up in the markup of the page, so its angle brackets have to become &lt; and
  // &gt;.
  EXPECT_FALSE(E.LoadTemplate(u"<img src=x onerror=alert(1)>"));
  EXPECT_THAT(Page(), HasSubstr("&lt;img src=x onerror=alert(1)&gt;\" nicht gefunden."));
}

TEST_F(VELHtmlExportTest, AFolderIsNoTemplate) {
  TTempFolder Root;
  // The name exists on disk, but as a directory; a mere test for existence would let it through.
  std::filesystem::create_directories(Root.Path() + "/HTML/folder.html");
  const TVELExportContext Other = MakeContext(Root.Path());
  TTestExport E(School.Plan(), Other);
  EXPECT_FALSE(E.LoadTemplate(u"folder.html"));
  EXPECT_THAT(U8(E.HtmlPage().Text()), StartsWith("Velora 6 Server: "));
}

// A byte-order mark decides; without one valid UTF-8 is UTF-8 and anything
// else Windows-1252. Every line break becomes CR LF, the last line's too.
TEST_F(VELHtmlExportTest, TemplatesAreReadInTheirEncoding) {
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  // All rows must decode to the same two lines. The UTF-16 rows need the s suffix because their
  // bytes contain zeros, at which a plain literal would be cut off. In the ansi row the bytes FC
  // and DF do not form valid UTF-8, which leads to Windows-1252.
  const TCase Cases[] = {
      {"utf8-mark", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F\r\nZeile"},
      {"utf8", "Gr\xC3\xBC\xC3\x9F\nZeile\n"},
      {"ansi", "Gr\xFC\xDF\rZeile"},
      {"utf16le", "\xFF\xFEG\0r\0\xFC\0\xDF\0\n\0Z\0e\0i\0l\0e\0"s},
      {"utf16be", "\xFE\xFF\0G\0r\0\xFC\0\xDF\0\n\0Z\0e\0i\0l\0e"s},
      // A last byte without its partner is dropped.
      {"utf16odd", "\xFF\xFEG\0r\0\xFC\0\xDF\0\n\0Z\0e\0i\0l\0e\0!"s},
  };
  TTempFolder Root;
  std::filesystem::create_directories(Root.Path() + "/HTML");
  const TVELExportContext Other = MakeContext(Root.Path());
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::ofstream(Root.Path() + "/HTML/" + C.Name, std::ios::binary) << C.Bytes;
    TTestExport E(School.Plan(), Other);
    ASSERT_TRUE(E.LoadTemplate(FromUtf8(C.Name)));
    // A last line without a break gains one, while the row that already ends in a line feed does
    // not get a second.
    EXPECT_EQ(U8(E.HtmlTemplate().Text()), "Gr\xC3\xBC\xC3\x9F\r\nZeile\r\n");
  }
}

// Templates are kept between pages: an edited one is read again, however
// short the edit, and a removed one is missing.
TEST_F(VELHtmlExportTest, AnEditedOrRemovedTemplateShowsOnTheNextLoad) {
  TTempFolder Root;
  std::filesystem::create_directories(Root.Path() + "/HTML");
  const std::string Path = Root.Path() + "/HTML/kept.html";
  const TVELExportContext Other = MakeContext(Root.Path());
  // A new generator is made for each load, so whatever is kept between loads lives outside the
  // generator. The result is the template's text or, when loading fails, the not-found line of the
  // page.
  const auto Load = [&] {
    TTestExport E(School.Plan(), Other);
    return E.LoadTemplate(u"kept.html") ? U8(E.HtmlTemplate().Text()) : U8(E.HtmlPage().Text());
  };
  std::ofstream(Path, std::ios::binary) << "eins";
  // Old enough to be kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // This load reads a file more than a second old and so fills the store that the following edits
  // must get past. All the texts have four bytes, so the size alone cannot reveal an edit.
  ASSERT_EQ(Load(), "eins\r\n");
  // The same size, at once after the read.
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << "zwei";
  EXPECT_EQ(Load(), "zwei\r\n");
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << "drei";
  EXPECT_EQ(Load(), "drei\r\n");
  // A kept text must not outlive its file, and a template recorded as missing must be found again
  // once it is written anew.
  std::filesystem::remove(Path);
  EXPECT_THAT(Load(), AllOf(StartsWith("Velora 6 Server: "), HasSubstr("kept.html")));
  std::ofstream(Path, std::ios::binary) << "vier";
  EXPECT_EQ(Load(), "vier\r\n");
}

// What a page notes of its templates, so that a kept page can tell whether
// it still stands: each file as it was read (a missing one as missing), and
// whether its templates allow it to be used again at all.
TEST_F(VELHtmlExportTest, ThePageNotesItsTemplates) {
  TTempFolder Root;
  const std::string Folder = Root.Path() + "/HTML";
  std::filesystem::create_directories(Folder);
  const TVELExportContext Other = MakeContext(Root.Path());
  const auto Write = [&](const std::string& AName, const std::string& AText) {
    std::ofstream(Folder + "/" + AName, std::ios::binary | std::ios::trunc) << AText;
  };
  // Placeholder names count in any case. A format behind NOW decides about reuse: minutes are
  // allowed, seconds are not, whether spelled ss or hidden in tt. In after.html two placeholders
  // stand side by side before the one with seconds, so the scan has to go on past them.
  Write("minute.html", "%NOWdd.mm.yyyy hh:mm% %TIME% %Now%");
  Write("seconds.html", "Stand %nowhh:nn:ss%");
  Write("longtime.html", "Stand %NOWtt%");
  Write("after.html", "%TIME%%NOW%|%NOWss%");
  Write("edit.html", "eins");
  Write("removed.html", "eins");
  // Old enough to be kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // Written after the pause, so it is less than a second old when the first table reads it; the
  // cases before it must not take long.
  Write("fresh.html", "eben geschrieben");
  // What is loaded while Scope lives is noted in Use. Each name gets its own generator, so the
  // notes of one page can span several of them, and the result of LoadTemplate is ignored because
  // a missing file is noted too.
  const auto Noted = [&](std::initializer_list<const char16_t*> ANames) {
    TVELTemplateUse Use;
    const TVELTemplateUseScope Scope(Use);
    for (const char16_t* Name : ANames) {
      TTestExport E(School.Plan(), Other);
      E.LoadTemplate(Name);
    }
    return Use;
  };

  struct TCase {
    const char* Name;
    std::initializer_list<const char16_t*> Templates;
    bool Reusable;
  };
  // One template with seconds is enough to bar the whole page from reuse, even next to one that
  // allows it. A missing template does not bar it.
  const TCase Cases[] = {
      {"the time to the minute", {u"minute.html"}, true},
      {"a missing template", {u"gone.html", u"minute.html"}, true},
      {"seconds", {u"minute.html", u"seconds.html"}, false},
      {"a time format with seconds", {u"longtime.html"}, false},
      {"seconds after other placeholders", {u"after.html"}, false},
      {"a template written within the second", {u"fresh.html"}, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TVELTemplateUse Use = Noted(C.Templates);
    // The two answers are independent: a page that may not be used again can still have unchanged
    // templates.
    EXPECT_EQ(Use.Reusable(), C.Reusable);
    EXPECT_TRUE(Use.Unchanged());
  }

  struct TChange {
    const char* Name;
    const char16_t* Template;
    std::function<void()> Do;
    bool Changed;
  };
  const TChange Changes[] = {
      {"an edit of the same size", u"edit.html", [&] { Write("edit.html", "zwei"); }, true},
      {"a removal", u"removed.html", [&] { std::filesystem::remove(Folder + "/removed.html"); },
       true},
      {"a missing one made", u"made.html", [&] { Write("made.html", "da"); }, true},
      // A folder is no template: still missing.
      {"a folder in place of a missing one", u"folder.html",
       [&] { std::filesystem::create_directory(Folder + "/folder.html"); }, false},
  };
  for (const TChange& C : Changes) {
    SCOPED_TRACE(C.Name);
    // The templates are noted first and changed afterwards. Unchanged looks at the disk again on
    // each call, so the same Use answers differently before and after the change.
    const TVELTemplateUse Use = Noted({C.Template});
    ASSERT_TRUE(Use.Unchanged());
    C.Do();
    EXPECT_EQ(Use.Unchanged(), !C.Changed);
  }
}

// --- Placeholders ------------------------------------------------------------------------------

// One line with every placeholder but the navigation, for a site owner whose
// texts need escaping, by app name and format.
TEST_F(VELHtmlExportTest, ThePlaceholderLine) {
  // Angle brackets, an ampersand and quotes test the escaping. The third name holds a placeholder
  // of its own: its percent signs become &#37;, so the text is shown as written and no time is put
  // in.
  TVELBesitzer& Owner = School.Plan().Besitzer();
  Owner.SetName1(u"Schule <A&B>");
  Owner.SetName2(u"\"Zwei\"");
  Owner.SetName3(u"Drei %TIME%");
  Owner.SetStrasse(u"Seeweg 1");
  Owner.SetPLZ(u"12345");
  Owner.SetStadt(u"Seedorf");
  // The context built with the fixture still has the owner's old texts.
  Context = MakeContext();
  // Added before the first Export below, since that call takes the snapshot. The delay of 8 comes
  // out as 8000 on the page, that is, seconds turned into milliseconds.
  auto& List = Formats.Add<TVELHtmlTagesvertretungslisteNachKlassenExportformat>();
  List.Tabelle().SetMaxRowsPerPage(25);
  List.Tabelle().SetNextPageDelay(8);
  List.SetCustomButtonTarget(u"https://schule.example/?a=1&b=2");
  Content->SetCustomButtonTarget(u"start.html");

  const std::string Head = "2027-02-03|03.02.2027 10:15|10:15|Schule &lt;A&amp;B&gt;, Seedorf|"
                           "Velora 6|https://www.haldensystems.example/|Schule &lt;A&amp;B&gt;|"
                           "&quot;Zwei&quot;|Drei &#37;TIME&#37;|Seeweg 1|12345|Seedorf|";
  struct TCase {
    const char16_t* AppName;
    bool ListFormat;
    std::string Tail;
  };
  // The three last fields are styles or empty. The app name VE, in any case, hides the first of
  // them, an empty app name hides the last, and PL hides none. The button target is escaped, so
  // its & becomes &amp;.
  const TCase Cases[] = {
      // Rows per page and page time belong to list formats: empty elsewhere.
      {u"VE", false, "start.html|||visibility:hidden||\r\n"},
      {u"ve", true, "https://schule.example/?a=1&amp;b=2|25|8000|visibility:hidden||\r\n"},
      {u"PL", false, "start.html|||||\r\n"},
      {u"", false, "start.html|||||visibility:hidden\r\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.AppName));
    TTestExport& E = Export(C.AppName);
    if (C.ListFormat) {
      // Replaces the content format that Export has set, so that the rows per page and the page
      // time have a source.
      E.SetHTMLFormat(Formats.Snapshot(), &List);
    }
    ASSERT_TRUE(E.LoadTemplate(u"placeholders.html"));
    E.ReplacePagePlaceholders(u"", u"", u"", false);
    EXPECT_EQ(Page(), Head + C.Tail);
  }
  KeepPage("placeholders.html", Gen->HtmlPage().Text());
}

TEST_F(VELHtmlExportTest, TheOwnersGapsTakeTheMakersTexts) {
  TTestExport& E = Export();
  ASSERT_TRUE(E.LoadTemplate(u"placeholders.html"));
  E.ReplacePagePlaceholders(u"", u"", u"", false);
  // The school's owner has no texts here. The joined name and city stay empty, while the separate
  // name is filled with the maker's.
  EXPECT_THAT(Page(), HasSubstr("|10:15||Velora 6|https://www.haldensystems.example/|"
                                "HALDEN SYSTEMS||||||"));
}

TEST_F(VELHtmlExportTest, TheOwnerOfPlaceholders) {
  struct TCase {
    const char16_t* Name1;
    const char16_t* City;
    const char16_t* Expected;
  };
  // The comma appears only between two filled parts, so neither a leading nor a trailing one may
  // show.
  const TCase Cases[] = {
      {u"Schule", u"Seedorf", u"Schule, Seedorf"},
      {u"Schule", u"", u"Schule"},
      {u"", u"Seedorf", u"Seedorf"},
      {u"", u"", u""},
  };
  for (const TCase& C : Cases) {
    School.Plan().Besitzer().SetName1(C.Name1);
    School.Plan().Besitzer().SetStadt(C.City);
    const TVELExportContext Own = MakeContext();
    EXPECT_EQ(TTestExport(School.Plan(), Own).GetBesitzer(), C.Expected);
  }
}

TEST_F(VELHtmlExportTest, NavigationShowsNeighboursOrHidesItsButtons) {
  struct TCase {
    const char* Label;
    const char16_t* Index;
    const char16_t* Prev;
    const char16_t* Next;
    const char16_t* Current;
    bool Hide;
    const char* Expected;
  };
  const TCase Cases[] = {
      // A shown button's style is empty, a hidden button's target too.
      {"all given", u"i", u"p", u"n", u"c", false, "[i||p||n|]"},
      {"current stands in", u"", u"", u"", u"c", false, "[|visibility:hidden|c||c|]"},
      {"nothing", u"", u"", u"", u"", false,
       "[|visibility:hidden||visibility:hidden||visibility:hidden]"},
      {"hidden", u"i", u"p", u"n", u"c", true,
       "[|visibility:hidden||visibility:hidden||visibility:hidden]"},
      {"links", u"veloraPL.dll?type=class", u"a&id=1", u"", u"", false,
       "[veloraPL.dll?type=class||a&id=1|||visibility:hidden]"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    TTestExport& E = Export();
    // The index target comes from this field, the neighbours from the arguments of the call.
    E.SetHtmlIndexDatei(C.Index);
    ASSERT_TRUE(E.LoadTemplate(u"navigation.html"));
    E.ReplacePagePlaceholders(C.Prev, C.Next, C.Current, C.Hide);
    EXPECT_EQ(Page(), std::string(C.Expected) + "\r\n");
  }
  // File names carry the format's prefix, a text from outside.
  TTestExport& E = Export();
  // In information-server mode the link a&id=1 above is put in as it is; here the targets are file
  // names and get escaped, so the quote cannot end the attribute and the percent sign cannot pass
  // for a placeholder.
  E.SetHttpLinks(false);
  ASSERT_TRUE(E.LoadTemplate(u"navigation.html"));
  E.ReplacePagePlaceholders(u"a\"b%c.html", u"", u"", false);
  EXPECT_THAT(Page(), HasSubstr("|a&quot;b&#37;c.html|"));
}

// --- Pages -------------------------------------------------------------------------------------

// The template of these cases with the placeholders of the request filled.
std::string ContentPage(const std::string& ANavigation, const std::string& AMasthead,
                        const std::string& AFoot, const std::string& ABody) {
  // The body text ends with its own line break and the marker's line adds another, which explains
  // the CR LF placed after the body. The masthead and foot arguments are style values, empty for a
  // visible element.
  return "<!DOCTYPE html>\r\n"
         "<html>\r\n"
         "<head><meta charset=\"utf-8\"><title>HALDEN SYSTEMS</title></head>\r\n"
         "<body>\r\n"
         "<div class=\"masthead\" style=\"" +
         AMasthead + "\">HALDEN SYSTEMS</div>\r\n" + ANavigation +
         "<div class=\"container\">\r\n" + ABody +
         "\r\n"
         "</div>\r\n"
         "<div class=\"foot\" style=\"" +
         AFoot + "\"> 03.02.2027 10:15</div>\r\n</body>\r\n</html>\r\n";
}

TEST_F(VELHtmlExportTest, AContentPageWithOneInfoBox) {
  TTestExport& E = Export(u"VE");
  ASSERT_TRUE(E.LoadTemplate(u"velora.content.main.html"));
  // The box takes its text as finished markup, so the bold tags stay; AddPageError, by contrast,
  // escapes its text.
  E.AddInfoBox(u"<b>Heute</b> kein Unterricht");
  // Only the current page is given, so it serves as target for both neighbours, while the index
  // has none and is hidden.
  E.BuildContentPage(u"", u"", u"", u"veloraPL.dll?app=VE&type=class", false);
  const std::string Navigation =
      "<a href=\"\" style=\"visibility:hidden\">Index</a> "
      "<a href=\"veloraPL.dll?app=VE&type=class\" style=\"\">Vorheriger</a> "
      "<a href=\"veloraPL.dll?app=VE&type=class\" style=\"\">N\xC3\xA4"
      "chster</a>\r\n";
  EXPECT_EQ(Page(), ContentPage(Navigation, "", "visibility:hidden",
                                "<div class=\"row\">\r\n"
                                "<div class=\"col-xs-12 col-sm-12 col-lg-12\">\r\n"
                                "<div class=\"callout callout-info\">\r\n"
                                "<b>Heute</b> kein Unterricht\r\n"
                                "</div>\r\n</div>\r\n</div>\r\n"));
  KeepPage("info-box.html", E.HtmlPage().Text());
}

TEST_F(VELHtmlExportTest, ATemplateWithoutContentMarkerHasNoBody) {
  TTempFolder Root;
  std::filesystem::create_directories(Root.Path() + "/HTML");
  std::ofstream(Root.Path() + "/HTML/plain.html", std::ios::binary) << "<p>Nur Text</p>";
  const TVELExportContext Other = MakeContext(Root.Path());
  TTestExport E(School.Plan(), Other);
  ASSERT_TRUE(E.LoadTemplate(u"plain.html"));
  // Puts something in the body that must not turn up: without a marker the template alone makes
  // the page.
  E.AddNoEntriesInfo();
  E.BuildContentPage(u"", u"", u"", u"", false);
  EXPECT_EQ(U8(E.HtmlPage().Text()), "<p>Nur Text</p>\r\n");
}

// A page kept as its text is the page its lines make, whatever the line
// breaks of the body and the template, and its lines are those of the
// page as lines; a page built after it starts afresh.
TEST_F(VELHtmlExportTest, APageKeptAsTextIsThePageOfItsLines) {
  // The template has its marker once inside a line and once alone, and mixes the three kinds of
  // line break; the body adds items with breaks inside, an empty item and one that ends in a bare
  // CR. Joining texts and joining lines would easily differ at these places.
  TTempFolder Root;
  std::filesystem::create_directories(Root.Path() + "/HTML");
  std::ofstream(Root.Path() + "/HTML/mixed.html", std::ios::binary)
      << "<p>vor %VeloraCONTENT% nach</p>\n\r\n%VeloraCONTENT%\rEnde";
  const TVELExportContext Other = MakeContext(Root.Path());
  const auto Build = [&](TTestExport& E) {
    // A failed assertion leaves only this lambda; the case itself goes on.
    ASSERT_TRUE(E.LoadTemplate(u"mixed.html"));
    E.HtmlText().Add(u"eins\nzwei\rdrei\r\n");
    E.HtmlText().Add(u"");
    E.HtmlText().Add(u"vier\r");
    E.BuildContentPage(u"", u"", u"", u"", false);
  };
  TTestExport Lines(School.Plan(), Other);
  Build(Lines);
  TTestExport Kept(School.Plan(), Other);
  Kept.SetPageAsText(true);
  Build(Kept);
  const std::string Expected = U8(Lines.HtmlPage().Text());
  // Makes sure that the comparison has substance: the text before the marker is joined to the
  // first body line, and the bare line feed has become CR LF.
  ASSERT_THAT(Expected, HasSubstr("vor eins\r\nzwei"));
  EXPECT_EQ(U8(Kept.PageText()), Expected);
  // Asking for the lines of a page kept as text makes them from that text. The text is compared
  // again below, because this access must not alter it.
  ASSERT_EQ(Kept.HtmlPage().Count(), Lines.HtmlPage().Count());
  EXPECT_EQ(U8(Kept.PageText()), Expected);
  // A second page on the same generators: nothing of the first may remain in either form.
  Kept.ShowMessagePage(u"Meldung");
  Lines.ShowMessagePage(u"Meldung");
  EXPECT_EQ(U8(Kept.PageText()), U8(Lines.PageText()));
  // A missing template's line goes below the page kept as text.
  Build(Kept);
  // Both are built anew so that the not-found line has a page to go below.
  Build(Lines);
  EXPECT_FALSE(Kept.LoadTemplate(u"fehlt.html"));
  EXPECT_FALSE(Lines.LoadTemplate(u"fehlt.html"));
  EXPECT_EQ(U8(Kept.PageText()), U8(Lines.PageText()));
}

// The message page: the body line and the footer row; the template's
// placeholders filled, its buttons hidden; the footer row by app name.
TEST_F(VELHtmlExportTest, MessagePagesAndBothFooters) {
  struct TCase {
    const char16_t* AppName;
    std::string Footer;
    std::string Foot;
  };
  // VE gets the plain credit line and a hidden foot, PL a linked credit line and a visible foot.
  // The date in this row is written with hyphens, unlike the one in the template.
  const TCase Cases[] = {
      {u"VE", "03-02-2027 10:15 | CREATED BY Velora", "visibility:hidden"},
      {u"PL",
       "03-02-2027 10:15 | <a href=\"https://www.haldensystems.example/\"  "
       "target=_blank>CREATED BY Velora</a>",
       ""},
  };
  const std::string Navigation = "<a href=\"\" style=\"visibility:hidden\">Index</a> "
                                 "<a href=\"\" style=\"visibility:hidden\">Vorheriger</a> "
                                 "<a href=\"\" style=\"visibility:hidden\">N\xC3\xA4"
                                 "chster</a>\r\n";
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.AppName));
    TTestExport& E = Export(C.AppName);
    ASSERT_TRUE(E.LoadTemplate(u"velora.content.main.html"));
    // An old body that the message has to replace, and an index target that must not show because
    // a message page hides its buttons.
    E.HtmlText().Add(u"ein alter Inhalt");
    E.SetHtmlIndexDatei(u"veloraPL.dll?type=class");
    E.ShowMessagePage(u"Die Woche <12> liegt au\u00DFerhalb.");
    const std::string Body = "Velora: Die Woche &lt;12&gt; liegt au\xC3\x9F" "erhalb.\r\n"
                             "<div class=\"row copyright\">\r\n"
                             "<div class=\"col-xs-12 col-sm-12 col-lg-12\">" +
                             C.Footer +
                             "</div>\r\n"
                             "</div>\r\n";
    EXPECT_EQ(Page(), ContentPage(Navigation, "", C.Foot, Body));
    KeepPage("message-" + U8(C.AppName) + ".html", E.HtmlPage().Text());
  }
}

TEST_F(VELHtmlExportTest, TheIndexPageHidesTheNavigation) {
  TTestExport& E = Export();
  // BuildIndexPage loads the template itself, by this name from the format; no LoadTemplate comes
  // before it.
  Content->SetIndexHTMLFileName(u"velora.index.main.html");
  E.SetHtmlIndexDatei(u"veloraPL.dll?type=class");
  E.HtmlText().Add(u"<ul class=\"index\"></ul>");
  E.BuildIndexPage(u"");
  EXPECT_EQ(Page(), "<html><body>\r\n"
                    "<a href=\"\" style=\"visibility:hidden\">Index</a> "
                    "<a href=\"\" style=\"visibility:hidden\">&lt;</a> "
                    "<a href=\"\" style=\"visibility:hidden\">&gt;</a>\r\n"
                    "<ul class=\"index\"></ul>\r\n\r\n"
                    "</body></html>\r\n");
  // Without an index template the page is the not-found line.
  Content->SetIndexHTMLFileName(u"gone.html");
  // The not-found line is appended to what is there, so the page is emptied first for the check of
  // its beginning.
  E.HtmlPage().Clear();
  E.BuildIndexPage(u"");
  EXPECT_THAT(Page(), StartsWith("Velora 6 Server: Datei \""));
}

TEST_F(VELHtmlExportTest, TheBoxesOfTheBody) {
  // Declared outside the table because SetBemerkung takes a pointer: the list has to live as long
  // as the generator may read it.
  TStringList Notes;
  struct TCase {
    const char* Label;
    std::function<void(TTestExport&)> Add;
    std::vector<std::string> Inner;
  };
  // The notes are escaped one by one with a <br> between them, none before the first or after the
  // last. The empty note keeps its place as an empty line between two breaks.
  const TCase Cases[] = {
      {"no entries", [](TTestExport& E) { E.AddNoEntriesInfo(); },
       {"Es liegen keine Eintr\xC3\xA4ge vor."}},
      {"no changes", [](TTestExport& E) { E.AddNoChangesInfo(); },
       {"Es liegen keine \xC3\x84nderungen vor."}},
      {"page error", [](TTestExport& E) { E.AddPageError(u"a<b"); }, {"a&lt;b"}},
      {"notes",
       [&Notes](TTestExport& E) {
         Notes.Add(u"Aufsicht & Pause");
         Notes.Add(u"");
         Notes.Add(u"Ende");
         E.SetBemerkung(&Notes);
         E.AddBemerkung();
       },
       {"Aufsicht &amp; Pause", "<br>", "", "<br>", "Ende"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    TTestExport& E = Export();
    C.Add(E);
    std::string Expected = "<div class=\"row\">\r\n<div class=\"col-xs-12 col-sm-12 col-lg-12\">\r\n"
                           "<div class=\"callout callout-info\">\r\n";
    for (const std::string& Line : C.Inner) {
      Expected += Line + "\r\n";
    }
    Expected += "</div>\r\n</div>\r\n</div>\r\n";
    EXPECT_EQ(U8(E.HtmlText().Text()), Expected);
  }
  // No notes, or an empty list of them: no box.
  TTestExport& E = Export();
  // Here no list has been set at all, the second call has one without lines; both must leave the
  // body untouched.
  E.AddBemerkung();
  TStringList Empty;
  E.SetBemerkung(&Empty);
  E.AddBemerkung();
  EXPECT_EQ(E.HtmlText().Count(), 0);
}

// File mode saves a page, in UTF-8, only directly into the export folder.
TEST_F(VELHtmlExportTest, FileModeSavesPagesIntoTheExportFolderOnly) {
  TTempFolder Out;
  TTestExport& E = Export();
  // Export turns links on, so file mode has to be chosen before building.
  E.SetHttpLinks(false);
  E.SetHTMLExportFolder(FromUtf8(Out.Path()));
  ASSERT_TRUE(E.LoadTemplate(u"navigation.html"));
  E.HtmlText().Add(u"Gr\u00FC\u00DFe");
  E.BuildContentPage(FromUtf8(Out.Path() + "/page.html"), u"", u"", u"", true);
  // The saved file is the page with a UTF-8 byte-order mark in front, and nothing else differs.
  EXPECT_EQ(ReadBytes(Out.Path() + "/page.html"), "\xEF\xBB\xBF" + Page());
  // The subfolder exists, so a missing x.html below shows a refusal and not just a failed write.
  std::filesystem::create_directories(Out.Path() + "/sub");
  for (const std::string& Name : {Out.Path() + "/sub/x.html", Out.Path() + "/../x.html"}) {
    E.BuildContentPage(FromUtf8(Name), u"", u"", u"", true);
    EXPECT_FALSE(std::filesystem::exists(Name)) << Name;
  }
  // Information-server mode saves nothing.
  E.SetHttpLinks(true);
  // The folder is still set and the name lies directly in it; the mode alone prevents the saving.
  E.BuildContentPage(FromUtf8(Out.Path() + "/link.html"), u"", u"", u"", true);
  EXPECT_FALSE(std::filesystem::exists(Out.Path() + "/link.html"));
}

// --- Links -------------------------------------------------------------------------------------

TEST_F(VELHtmlExportTest, LinksCarryTheAccountsKeysNeverAPassword) {
  struct TCase {
    const char* Label;
    const char16_t* User;
    const char16_t* Password;
    const char16_t* Key;
    const char16_t* AppName;
    const char* Expected;
  };
  // A key is made from the password unless one is given, and a given key is passed on as it
  // stands. Without a user both are dropped. Lists are split at commas and matched by position:
  // with users Anna, Ben, Cem, password pa and key ",kb" the first key comes from the password,
  // the second is kb and the third stays empty. The app name appears only for VE, spelled as
  // given.
  const TCase Cases[] = {
      {"user and password", u"J\u00F6rg", u"geheim", u"", u"PL",
       "veloraPL.dll?username=J%C3%B6rg&key=e8636ea013e682faf61f56ce1cb1ab5c&type=class"},
      {"the key given", u"J\u00F6rg", u"geheim", u"k%C3%A9y", u"PL",
       "veloraPL.dll?username=J%C3%B6rg&key=k%C3%A9y&type=class"},
      {"app VE", u"J\u00F6rg", u"", u"", u"VE", "veloraPL.dll?username=J%C3%B6rg&app=VE&type=class"},
      {"app ve", u"", u"", u"", u"ve", "veloraPL.dll?app=ve&type=class"},
      {"no user", u"", u"geheim", u"abc", u"PL", "veloraPL.dll?type=class"},
      {"user alone", u"anna", u"", u"", u"", "veloraPL.dll?username=anna&type=class"},
      {"special characters", u"a&b'c d", u"", u"", u"PL",
       "veloraPL.dll?username=a%26b%27c%20d&type=class"},
      {"percent-encoded password", u"eva", u"gr%C3%BCn", u"", u"PL",
       "veloraPL.dll?username=eva&key=7b934a60ddc07b8f5b1134c03430bba6&type=class"},
      {"two accounts", u"Anna, Ben", u"pa,pb", u"", u"PL",
       "veloraPL.dll?username=Anna%2C%20Ben&key=e529a9cea4a728eb9c5828b13b22844c,"
       "f09883b57b33d3d33c39bbc8dd3b2be2&type=class"},
      {"a key for the second account only", u"Anna,Ben,Cem", u"pa", u",kb", u"PL",
       "veloraPL.dll?username=Anna%2CBen%2CCem&key=e529a9cea4a728eb9c5828b13b22844c,kb,"
       "&type=class"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    TTestExport& E = Export(C.AppName);
    E.SetUsername(C.User);
    E.SetPassword(C.Password);
    E.SetKey(C.Key);
    const std::string Link = U8(E.GetTypeLink(u"class"));
    EXPECT_EQ(Link, C.Expected);
    // Holds for all rows, so a password may not slip into a link under another name either.
    EXPECT_THAT(Link, Not(HasSubstr("password")));
    EXPECT_THAT(Link, Not(HasSubstr("geheim")));
  }
  // One export whose fields change between its links links as a new one.
  TTestExport& Same = Export();
  // Runs the rows in sequence on one object, so a link remembered from the previous row would
  // show. Asking twice checks that a repeated request gives the same link.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    Same.SetAppName(C.AppName);
    Same.SetUsername(C.User);
    Same.SetPassword(C.Password);
    Same.SetKey(C.Key);
    EXPECT_EQ(U8(Same.GetTypeLink(u"class")), C.Expected);
    EXPECT_EQ(U8(Same.GetTypeLink(u"class")), C.Expected);
  }
}

TEST_F(VELHtmlExportTest, TheTypeWordsOfContentTypes) {
  using enum TVELRemotePlacardContentType;
  const std::pair<TVELRemotePlacardContentType, const char*> Words[] = {
      {ctDefault, ""},
      {ctNativeContent, ""},
      {ctLogin, ""},
      {ctIndex, ""},
      {ctClass, "class"},
      {ctTeacher, "teacher"},
      {ctSubject, "subject"},
      {ctRoom, "room"},
      {ctStudent, "student"},
      {ctSupervisions, "supervisions"},
      {ctTagesvertretungenNachStunden, "daysubsthour"},
      {ctTagesvertretungenNachKlassen, "daysubstclass"},
      {ctTagesvertretungenNachLehrern, "daysubstteacher"},
      {ctKlassenvertretungen, "classsubst"},
      {ctLehrervertretungen, "teachersubst"},
      {ctVertretungslehrer, "substteacher"},
      {ctKalender, "calendar"},
      {cxmlLessons, ""},
      {cxmlCalEvents, ""},
      {cxmlAbsences, ""},
      {cxmlModified, ""},
      {cxmlChanges, ""},
  };
  // Ties the table to the number of content types, so a new type fails here until it gets a row.
  ASSERT_EQ(std::size(Words), static_cast<std::size_t>(VELRemotePlacardContentTypeCount));
  TTestExport& E = Export(u"VE");
  for (const auto& [Type, Word] : Words) {
    SCOPED_TRACE(U8(RemotePlacardContentTypeName(Type)));
    EXPECT_EQ(U8(ContentTypeWord(Type)), Word);
    // A type without a word has no page to link to, and the link is empty rather than one with an
    // empty type.
    const std::string Link = *Word == 0 ? "" : std::string("veloraPL.dll?app=VE&type=") + Word;
    EXPECT_EQ(U8(E.GetContentTypeLink(Type)), Link);
    // GetOwnTypeLink takes the type from the generator's own field and must agree with the link
    // for the explicit type.
    E.SetContentType(Type);
    EXPECT_EQ(U8(E.GetOwnTypeLink()), Link);
  }
}

TEST_F(VELHtmlExportTest, PageReferencesByMode) {
  TTestExport& E = Export();
  TVELKlasse* const Class = School.B.Class(u"5a");
  // The ID is given in capitals and appears in lower case without braces in both links and file
  // names.
  Class->SetID(StringToGUID(u"{0A1B2C3D-0000-0000-0000-0000000000AB}"));
  E.Auswahl().Add(Class);
  Content->SetFilePrefix(u"P_");
  EXPECT_EQ(U8(E.GetPageReference(0, 3, 0)),
            "veloraPL.dll?type=class&id=0a1b2c3d-0000-0000-0000-0000000000ab");
  // The same call now yields a file name: prefix, kind, ID and the week padded to two digits, 3
  // becoming 03.
  E.SetHttpLinks(false);
  EXPECT_EQ(U8(E.GetPageReference(0, 3, 0)), "P_C_0a1b2c3d-0000-0000-0000-0000000000ab_03.html");
  // The selection has one object, so 0 is the only valid index; others give an empty reference
  // instead of an access past the end.
  for (const std::int32_t Index : {-1, 1, 7}) {
    EXPECT_EQ(E.GetPageReference(Index, 3, 0), u"") << Index;
  }
}

TEST_F(VELHtmlExportTest, FileModeNames) {
  TTestExport& E = Export();
  Content->SetFilePrefix(u"P_");
  // Counts up per object, so the calls below give the IDs ending in 01 to 06 in the order in which
  // they stand.
  int N = 0;
  const auto Numbered = [&N](TVELStammobjekt* AnObject) {
    AnObject->SetID(StringToGUID(Format(u"{00000000-0000-0000-0000-0000000000%.2d}", {++N})));
    return AnObject;
  };
  TVELStammobjekt* const Class = Numbered(School.B.Class(u"5a"));
  TVELStammobjekt* const Teacher = Numbered(School.B.Teacher(u"MUE"));
  TVELStammobjekt* const Room = Numbered(School.B.Room(u"R1"));
  TVELStammobjekt* const Subject = Numbered(School.B.Subject(u"M"));
  TVELStammobjekt* const Student = Numbered(School.Student(u"S1", u"5a"));
  TVELStammobjekt* const Team = Numbered(School.B.Team(u"T1"));
  const std::string G = "00000000-0000-0000-0000-0000000000";
  struct TCase {
    TVELStammobjekt* Object;
    std::uint8_t Week;
    TVELDate Date;
    std::string Expected;
  };
  // A date takes the place of the week: the room has week 7 and a date, and only 20270201 appears.
  // Week 0 without a date adds nothing. Subjects and teams share the letter F and are told apart
  // by their ID alone.
  const TCase Cases[] = {
      {Class, 0, 0, "P_C_" + G + "01.html"},
      {Teacher, 7, 0, "P_T_" + G + "02_07.html"},
      {Room, 7, jsontest::Feb1, "P_R_" + G + "03_20270201.html"},
      {Subject, 12, 0, "P_F_" + G + "04_12.html"},
      {Student, 0, jsontest::Feb1, "P_S_" + G + "05_20270201.html"},
      {Team, 0, 0, "P_F_" + G + "06.html"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(U8(E.GetObjectPageFileName(*C.Object, C.Week, C.Date)), C.Expected);
  }
  // The page number is padded to three digits: 1 becomes 001 and 12 becomes 012.
  EXPECT_EQ(U8(E.GetDailyListFileName(THtmlDailyListKind::dlByClasses, 1)), "P_V_DC_001.html");
  EXPECT_EQ(U8(E.GetDailyListFileName(THtmlDailyListKind::dlByTeachers, 12)), "P_V_DT_012.html");
  EXPECT_EQ(U8(E.GetDailyListFileName(THtmlDailyListKind::dlByPeriods, 345)), "P_V_DH_345.html");
  // Lists for one object are named by kind and ID, without week or date, so a later export of the
  // same list has the same name.
  EXPECT_EQ(U8(E.GetObjectListFileName(THtmlObjectListKind::olClass, *Class)),
            "P_V_CL_" + G + "01.html");
  EXPECT_EQ(U8(E.GetObjectListFileName(THtmlObjectListKind::olSubstituteTeacher, *Teacher)),
            "P_V_ST_" + G + "02.html");
  EXPECT_EQ(U8(E.GetObjectListFileName(THtmlObjectListKind::olTeacher, *Teacher)),
            "P_V_TE_" + G + "02.html");
}

// --- Font placeholders -------------------------------------------------------------------------

TEST_F(VELHtmlExportTest, TheTwentyFontPlaceholders) {
  TTestExport& E = Export();
  std::vector<std::string> Lines;
  for (const char* Prefix : {"HEADERFONT", "DETAILSFONT", "DEFAULTFONT", "REMARKFONT"}) {
    std::string Line;
    // The empty suffix gives the font name. HEADERFONT is also the beginning of the other four
    // names, so only the closing percent sign tells them apart.
    for (const char* Suffix : {"", "SIZE", "COLOR", "STYLE", "WEIGHT"}) {
      Line += std::string("%") + Prefix + Suffix + "%;";
    }
    E.CSSText().Add(FromUtf8(Line));
  }
  // Checks that the names are matched without regard to case.
  E.CSSText().Add(u"%headerfontsize%");
  const auto Font = [](UStringView AName, std::int32_t ASize, TColor AColor,
                       std::initializer_list<TFontStyle> AStyles) {
    TFont F;
    F.Name = UString(AName);
    F.Size = ASize;
    F.Color = AColor;
    for (const TFontStyle S : AStyles) {
      F.Style.Include(S);
    }
    return F;
  };
  E.ReplaceFontPlaceholders(Font(u"Segoe UI", 28, 0x0000FF, {TFontStyle::fsBold}),
                            Font(u"A&B", 14, VELDefaultColor, {TFontStyle::fsItalic}),
                            Font(u"Arial", 10, clWindowText, {}),
                            Font(u"Mono", 9, 0x102030, {TFontStyle::fsBold, TFontStyle::fsItalic}));
  // Style and weight bring their own semicolon, hence the doubled ones next to the template's.
  // Colours change their byte order: 0x102030 has blue first and becomes #302010. Italic affects
  // the style only and bold the weight only, as the four combinations show.
  EXPECT_EQ(U8(E.CSSText().Text()),
            "Segoe UI;28;#FF0000;normal;;bold;;\r\n"
            "A&amp;B;14;inherited;italic;;normal;;\r\n"
            "Arial;10;#000000;normal;;normal;;\r\n"
            "Mono;9;#302010;italic;;bold;;\r\n"
            "28\r\n");
}

// --- Fields ------------------------------------------------------------------------------------

TEST_F(VELHtmlExportTest, ClearKeepsPeriodCredentialsAndFormat) {
  TTestExport& E = Export(u"VE");
  TStringList Notes;
  // These values differ from the defaults of a new generator where it matters, so that keeping and
  // resetting can be told apart below.
  E.SetStart(46000);
  E.SetFinish(46006);
  E.SetUsername(u"anna");
  E.SetPassword(u"pa");
  E.SetKey(u"k");
  E.SetContentType(TVELRemotePlacardContentType::ctRoom);
  E.SetBemerkung(&Notes);
  E.SetHttpPath(u"/x");
  E.SetHTMLContent(u"c");
  E.Auswahl().Add(School.B.Class(u"5a"));
  // The five text lists are filled so that emptying each of them can be seen.
  for (TStringList* List : {&E.HtmlTemplate(), &E.HtmlText(), &E.HtmlPage(), &E.CSSText(),
                            &E.JSText()}) {
    List->Add(u"line");
  }
  E.Clear();
  EXPECT_TRUE(E.Auswahl().IsEmpty());
  for (TStringList* List : {&E.HtmlTemplate(), &E.HtmlText(), &E.HtmlPage(), &E.CSSText(),
                            &E.JSText()}) {
    EXPECT_EQ(List->Count(), 0);
  }
  // Export had switched links on, so after Clear a generator is in file mode until it is told
  // otherwise.
  EXPECT_FALSE(E.HttpLinks());
  EXPECT_EQ(E.ContentType(), TVELRemotePlacardContentType::ctDefault);
  EXPECT_EQ(E.Bemerkung(), nullptr);
  EXPECT_EQ(E.AppName(), u"");
  EXPECT_EQ(E.HttpPath(), u"");
  EXPECT_EQ(E.HTMLContent(), u"");
  // From here on the values have to survive, so a caller can clear between pages without setting
  // the period, the account and the format again.
  EXPECT_EQ(E.Start(), 46000);
  EXPECT_EQ(E.Finish(), 46006);
  EXPECT_EQ(E.Username(), u"anna");
  EXPECT_EQ(E.Password(), u"pa");
  EXPECT_EQ(E.Key(), u"k");
  EXPECT_EQ(E.HTMLFormat(), Content);
  EXPECT_EQ(E.Visible(), VELAllIndices);
  // The selection refers to plan objects without owning them.
  EXPECT_FALSE(E.Auswahl().ItemOwner());
}

TEST_F(VELHtmlExportTest, TheFormatOfARequestKeepsItsSnapshot) {
  TTestExport E(School.Plan(), Context);
  {
    // Owner of the formats and the local snapshot end with this block, which leaves the generator
    // as the last holder.
    TFormats Own;
    auto& A = Own.Add<TVELHtmlGesamtExportformat>(u"A");
    auto& B = Own.Add<TVELHtmlGesamtExportformat>(u"B");
    const TVELHtmlExportformateSnapshot Snapshot = Own.Snapshot();
    const TTesselDataClass& Gesamt = TVELHtmlGesamtExportformat::StaticDataClass();
    // The format is chosen by class and then by key against the app name, without regard to case:
    // b finds B.
    E.SetAppName(u"b");
    EXPECT_TRUE(E.SelectHTMLFormat(Snapshot, Gesamt));
    EXPECT_EQ(E.HTMLFormat(), &B);
    // No format has the key C, yet the call succeeds and yields B; a missing key alone is no
    // failure.
    E.SetAppName(u"C");
    EXPECT_TRUE(E.SelectHTMLFormat(Snapshot, Gesamt));
    EXPECT_EQ(E.HTMLFormat(), &B);
    // No format of this class exists. The call fails and also drops the format held before, so the
    // old one cannot be used by mistake.
    EXPECT_FALSE(E.SelectHTMLFormat(Snapshot, TVELHtmlKalenderExportformat::StaticDataClass()));
    EXPECT_EQ(E.HTMLFormat(), nullptr);
    EXPECT_EQ(E.Formate(), nullptr);
    E.SetAppName(u"a");
    ASSERT_TRUE(E.SelectHTMLFormat(Snapshot, Gesamt));
    EXPECT_EQ(E.HTMLFormat(), &A);
  }
  // The generator keeps the snapshot of its format alive.
  EXPECT_EQ(E.HTMLFormat()->Key(), u"A");
}

// --- The overall page --------------------------------------------------------------------------

class VELHtmlOverallPageTest : public VELHtmlExportTest {
protected:
  VELHtmlOverallPageTest() {
    Overall.SetHTMLFileName(u"velora.plan.main.html");
    Overall.SetLehrerplaene(true);
    Overall.SetSchuelerplaene(false);
    Overall.SetAenderungen(true);
    // Contains what could end a script element or break a script line: a closing tag, an ampersand
    // and the separators U+2028 and U+2029.
    School.Math->SetInfo(u"</script><b>\u2028\u2029&");
    jsontest::NumberObjects(School.Plan());
  }
  // The generator of the overall page, as the handler sets it up.
  THtmlExport& Native() {
    Base = std::make_unique<THtmlExport>(School.Plan(), Context);
    // Clear has to come first, as it resets the content type and the app name set next. The app
    // name must be in place before the format is selected, because the selection compares it with
    // the formats' keys.
    Base->Clear();
    Base->SetContentType(TVELRemotePlacardContentType::ctNativeContent);
    Base->SetAppName(u"VE");
    Base->SelectHTMLFormat(Formats.Snapshot(), TVELHtmlGesamtExportformat::StaticDataClass());
    return *Base;
  }

  // The embedded data, parsed.
  static std::unique_ptr<TTesselJSONObject> Parsed(const std::string& AData) {
    // The surrounding braces belong to the page's script and are cut off with it, so they are put
    // back before parsing.
    return jsontest::Parsed(u"{" + FromUtf8(AData) + u"}");
  }
  // The JSON export's own document for lessons, calendar entries, absences,
  // classes, rooms and subjects, and what the format adds.
  std::string Expected(TVELPlanobjekt* AnObject, const TVELHtmlGesamtExportformat& AFormat,
                       const std::vector<TTesselDataObject*>& ASelection) {
    // Builds the comparison text through the JSON export directly, without the page. The period is
    // fixed at five days from Feb1, so it fits only pages made for the same days.
    TVELJSONExport JSON(School.Plan(), Context);
    JSON.Planobjekt = AnObject;
    for (TTesselDataObject* const Item : ASelection) {
      JSON.Auswahl().Add(Item);
    }
    JSON.XMLTypes = {TVELXMLType::xmlLessons, TVELXMLType::xmlCalEvents,
                     TVELXMLType::xmlAbsences};
    // The three options of the overall format map to the changes, the teachers and the students;
    // the other parts are always included.
    if (AFormat.Aenderungen()) {
      JSON.XMLTypes.Include(TVELXMLType::xmlChanges);
    }
    JSON.DataTypes = {TVELDataType::dtKlassen, TVELDataType::dtRaeume, TVELDataType::dtFaecher};
    if (AFormat.Lehrerplaene()) {
      JSON.DataTypes.Include(TVELDataType::dtLehrer);
    }
    if (AFormat.Schuelerplaene()) {
      JSON.DataTypes.Include(TVELDataType::dtSchueler);
    }
    const UString Text = JSON.CreateJSONText(jsontest::Feb1, jsontest::Feb1 + 4);
    return U8(jsontest::Parsed(u"{" + Text + u"}")->ToString());
  }

  const std::string Open = "<script>var velora = {";
  const std::string Close = "};</script>\r\n";
  void TearDown() override {
    // Base is a separate generator that the inherited check does not know, so it is checked in
    // addition.
    VELHtmlExportTest::TearDown();
    if (Base != nullptr) {
      pagetest::ExpectNoPlaceholders(Base->HtmlPage().Text());
    }
  }

  TVELHtmlGesamtExportformat& Overall = Formats.Add<TVELHtmlGesamtExportformat>(u"VE");
  std::unique_ptr<THtmlExport> Base;
};

TEST_F(VELHtmlOverallPageTest, TheJSONIsEmbeddedEscapedForTheScript) {
  THtmlExport& E = Native();
  ASSERT_TRUE(E.CreateNativeHTML(nullptr, jsontest::Feb1, jsontest::Feb1 + 4));
  EXPECT_TRUE(E.HttpLinks());
  const std::string Text = U8(E.HtmlPage().Text());
  KeepPage("overall.html", E.HtmlPage().Text());

  ASSERT_THAT(Text,
              StartsWith("<!DOCTYPE html>\r\n<html>\r\n"
                         "<head><meta charset=\"utf-8\"><title>HALDEN SYSTEMS</title></head>\r\n"
                         "<body>\r\n<div id=\"plan\"></div>\r\n" +
                         Open));
  ASSERT_THAT(Text, ::testing::EndsWith(Close + "</body>\r\n</html>\r\n"));
  // The data lies between the end of the opening text and the last closing text of the page; the
  // search from the back keeps an equal sequence inside the data from cutting it short.
  const std::size_t Begin = Text.find(Open) + Open.size();
  const std::string Data = Text.substr(Begin, Text.rfind(Close) - Begin);
  // Nothing of the data can end the script or start markup.
  for (const char* Raw : {"<", ">", "&", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    EXPECT_EQ(Data.find(Raw), std::string::npos) << Raw;
  }
  EXPECT_THAT(Data, HasSubstr("\\u003C/script\\u003E\\u003Cb\\u003E\\u2028\\u2029\\u0026"));

  // The escapes are part of the JSON notation, so the parsed document still has the original
  // characters and equals the plain export.
  EXPECT_EQ(U8(Parsed(Data)->ToString()), Expected(nullptr, Overall, {}));
}

// The document is the JSON export's for the requested object and the
// selection, with the parts and master data the overall format asks for.
TEST_F(VELHtmlOverallPageTest, TheDocumentFollowsTheOverallFormat) {
  struct TCase {
    const char* Label;
    bool Changes, Teachers, Students, WithObject;
  };
  const TCase Cases[] = {
      {"everything", true, true, true, false},
      {"no changes, no teachers", false, false, true, false},
      {"the object of the request", true, false, false, true},
  };
  // Collects the documents to prove that the options have an effect; two equal ones would mean
  // that a setting is ignored.
  std::set<std::string> Documents;
  // Without a student the option for students might make no difference. The new objects have no
  // numbers yet, so the numbering runs again.
  School.Student(u"S1", u"5a");
  jsontest::NumberObjects(School.Plan());
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    Overall.SetAenderungen(C.Changes);
    Overall.SetLehrerplaene(C.Teachers);
    Overall.SetSchuelerplaene(C.Students);
    THtmlExport& E = Native();
    // Class 5b is the object while 5a is in the selection, so the two cannot be confused.
    TVELPlanobjekt* const Object = C.WithObject ? School.B.Class(u"5b") : nullptr;
    // The selection goes along (the export reads only a team filter from
    // it, which a selection of plan objects never is).
    E.Auswahl().Add(School.B.Class(u"5a"));
    const std::vector<TTesselDataObject*> Selection{School.B.Class(u"5a")};
    ASSERT_TRUE(E.CreateNativeHTML(Object, jsontest::Feb1, jsontest::Feb1 + 4));
    const std::string Text = U8(E.HtmlPage().Text());
    const std::size_t Begin = Text.find(Open) + Open.size();
    const std::string Document = Expected(Object, Overall, Selection);
    EXPECT_EQ(U8(Parsed(Text.substr(Begin, Text.rfind(Close) - Begin))->ToString()), Document);
    // Each case asks for a document of its own.
    EXPECT_TRUE(Documents.insert(Document).second);
  }
}

TEST_F(VELHtmlOverallPageTest, WithoutFormatOrTemplate) {
  // No overall format for the request: nothing is built.
  THtmlExport Without(School.Plan(), Context);
  // A missing format is a failure and leaves the page empty, whereas a missing template further
  // down still counts as success, with the not-found line as the page.
  EXPECT_FALSE(Without.CreateNativeHTML(nullptr, jsontest::Feb1, jsontest::Feb1));
  EXPECT_EQ(Without.HtmlPage().Count(), 0);

  // A missing template: the not-found line, and no file anywhere.
  TTempFolder Out;
  // The name leaves the template folder and is therefore treated as missing; the line shows the
  // path as it was put together, with the dots in it.
  Overall.SetHTMLFileName(u"../velora.plan.main.html");
  THtmlExport& E = Native();
  E.SetHTMLExportFolder(FromUtf8(Out.Path()));
  EXPECT_TRUE(E.CreateNativeHTML(nullptr, jsontest::Feb1, jsontest::Feb1));
  EXPECT_EQ(U8(E.HtmlPage().Text()), "Velora 6 Server: Datei \"" + TemplateFolder +
                                         "/../velora.plan.main.html\" nicht gefunden.\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(Out.Path()));
}

TEST_F(VELHtmlOverallPageTest, FileModeSavesTheOverallPage) {
  TTempFolder Out;
  Overall.SetFilePrefix(u"gesamt_");
  // Native has called Clear, so links are off and ExportToHTML saves instead of only building.
  THtmlExport& E = Native();
  E.SetHTMLExportFolder(FromUtf8(Out.Path()));
  ASSERT_TRUE(E.ExportToHTML(u"velora.plan.main.html", nullptr, jsontest::Feb1, jsontest::Feb1));
  // The file name is the format's prefix followed by the template's name, and the content is the
  // page behind a byte-order mark.
  EXPECT_EQ(ReadBytes(Out.Path() + "/gesamt_velora.plan.main.html"),
            "\xEF\xBB\xBF" + U8(E.HtmlPage().Text()));
}

} // namespace
} // namespace velora
