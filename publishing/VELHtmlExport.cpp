#include "publishing/VELHtmlExport.h"

#include "foundation/TesselExceptions.h"
#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileStream.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselTextIO.h"
#include "model/VELBesitzer.h"
#include "model/VELDatenfunktionen.h"
#include "model/VELDatumstexte.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchueler.h"
#include "publishing/VELHtmlListenformate.h"
#include "publishing/VELJSONExport.h"
#include "publishing/VELPublishHelpers.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace velora {

namespace {

constexpr UStringView Hidden = u"visibility:hidden";

constexpr UStringView BoxOpening[] = {
    u"<div class=\"row\">",
    u"<div class=\"col-xs-12 col-sm-12 col-lg-12\">",
    u"<div class=\"callout callout-info\">",
};
constexpr UStringView BoxClosing = u"</div>";

// A text from outside (site owner, formats file) for a placeholder: escaped,
// and its "%" as a character reference, so that no placeholder replaced
// later can match inside it.
UString OutsideText(UStringView AText) {
  return ReplaceAll(HTMLEscape(AText), u"%", u"&#37;");
}

void Replace(TStrings& ALines, UStringView APlaceholder, UStringView AValue) {
  ReplacePlaceholderInLines(ALines, APlaceholder, AValue, UStringView());
}

// The text of a template file: a byte-order mark decides; without one the
// bytes are UTF-8 when they are valid UTF-8, else Windows-1252.
UString DecodeTemplate(std::string_view ABytes) {
  constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
  constexpr std::string_view Utf16LEMark = "\xFF\xFE";
  constexpr std::string_view Utf16BEMark = "\xFE\xFF";
  if (ABytes.starts_with(Utf8Mark)) {
    return FromUtf8(ABytes.substr(Utf8Mark.size()));
  }
  const auto TwoByte = [ABytes](const TEncoding& AnEncoding) {
    std::string_view Units = ABytes.substr(2);
    // A last byte without its partner is no character.
    Units = Units.substr(0, Units.size() - Units.size() % 2);
    return AnEncoding.GetString(Units);
  };
  if (ABytes.starts_with(Utf16LEMark)) {
    return TwoByte(TEncoding::Unicode());
  }
  if (ABytes.starts_with(Utf16BEMark)) {
    return TwoByte(TEncoding::BigEndianUnicode());
  }
  return IsValidUtf8(ABytes) ? FromUtf8(ABytes) : AnsiToUnicode(ABytes);
}

std::string ReadFileBytes(UStringView APath) {
  TTesselFileStream Stream(APath, TTesselFileOpenMode::fomOpenRead,
                           TTesselFileAccessMode::famShareDenyWrite);
  const std::int64_t Size = Stream.Size();
  std::string Bytes(static_cast<std::size_t>(Size), '\0');
  if (Size > 0) {
    Stream.ReadBuffer(Bytes.data(), Size);
  }
  return Bytes;
}

// The template use the generators of this thread note in, if any.
thread_local TVELTemplateUse* CurrentTemplateUse = nullptr;

std::int64_t Nanoseconds(const timespec& ATime) {
  return static_cast<std::int64_t>(ATime.tv_sec) * 1'000'000'000 + ATime.tv_nsec;
}

TVELTemplateFileStamp StampOf(const struct stat& AnInfo) {
  TVELTemplateFileStamp Stamp;
  Stamp.Device = static_cast<std::uint64_t>(AnInfo.st_dev);
  Stamp.Inode = static_cast<std::uint64_t>(AnInfo.st_ino);
  Stamp.Size = static_cast<std::int64_t>(AnInfo.st_size);
  Stamp.Modified = Nanoseconds(AnInfo.st_mtim);
  Stamp.Changed = Nanoseconds(AnInfo.st_ctim);
  return Stamp;
}

// The stamp of a file there is, none for anything else (a folder too).
std::optional<TVELTemplateFileStamp> FileStamp(const UString& APath) {
  struct stat Info {};
  if (::stat(ToUtf8(APath).c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) {
    return std::nullopt;
  }
  return StampOf(Info);
}

// The file system stamps times in coarse ticks: a file changed in the last
// second may be written again without its stamp changing.
bool Settled(const TVELTemplateFileStamp& AStamp) {
  constexpr std::int64_t SettledNanoseconds = 1'000'000'000;
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  return Nanoseconds(Now) - std::max(AStamp.Modified, AStamp.Changed) > SettledNanoseconds;
}

// Notes a template file in the thread's template use, if any, with the
// stamp it was found with (none: it could not be looked at).
void NoteTemplateFile(const UString& APath, const std::optional<TVELTemplateFileStamp>& AStamp) {
  TVELTemplateUse* const Use = CurrentTemplateUse;
  if (Use == nullptr) {
    return;
  }
  if (!AStamp) {
    Use->NoteNotReusable();
    return;
  }
  Use->NoteFile(APath, *AStamp);
  if (!Settled(*AStamp)) {
    Use->NoteNotReusable();
  }
}

// Whether a %NOW...% placeholder of the template shows seconds or less, or
// a time format that may (the letters s, z, t and c of FormatDateTime):
// the time to the minute is the finest a kept page may show.
bool ShowsTimeFinerThanMinutes(UStringView ATemplate) {
  constexpr UStringView Key = u"%NOW";
  for (std::size_t At = 0; At + Key.size() <= ATemplate.size(); ++At) {
    if (ATemplate[At] != u'%' || !SameText(ATemplate.substr(At, Key.size()), Key)) {
      continue;
    }
    const std::size_t Begin = At + Key.size();
    const std::size_t End = ATemplate.find(u'%', Begin);
    const UStringView Format =
        ATemplate.substr(Begin, End == UStringView::npos ? UStringView::npos : End - Begin);
    for (const char16_t C : Format) {
      switch (C) {
      case u's':
      case u'S':
      case u'z':
      case u'Z':
      case u't':
      case u'T':
      case u'c':
      case u'C':
        return true;
      default:
        break;
      }
    }
    if (End == UStringView::npos) {
      break;
    }
    At = End - 1; // the closing "%" may open the next key
  }
  return false;
}

// The decoded texts of the templates read so far, by path. A school edits
// its templates while the server runs: an entry holds while the file keeps
// its size, modification and change times and its inode (a file replaced
// by a rename has another); its stamp is taken before the read, so a write
// during the read shows on the next ask. A file changed in the last second
// is not kept (Settled).
class TTemplateCache {
public:
  std::shared_ptr<const UString> Text(const UString& APath) {
    const std::optional<TVELTemplateFileStamp> Stamp = FileStamp(APath);
    NoteTemplateFile(APath, Stamp);
    if (!Stamp) {
      return std::make_shared<const UString>(DecodeTemplate(ReadFileBytes(APath)));
    }
    std::shared_ptr<const UString> Text;
    bool FineTime = false;
    {
      const std::lock_guard Lock(FMutex);
      const auto Found = FEntries.find(APath);
      if (Found != FEntries.end() && Found->second.Stamp == *Stamp) {
        Text = Found->second.Text;
        FineTime = Found->second.FineTime;
      }
    }
    const bool Fresh = Text == nullptr;
    if (Fresh) {
      Text = std::make_shared<const UString>(DecodeTemplate(ReadFileBytes(APath)));
      FineTime = ShowsTimeFinerThanMinutes(*Text);
    }
    if (FineTime && CurrentTemplateUse != nullptr) {
      CurrentTemplateUse->NoteNotReusable();
    }
    if (!Fresh || !Settled(*Stamp)) {
      return Text;
    }
    const std::lock_guard Lock(FMutex);
    // Names come from formats files: a few, but not bounded by us.
    if (FEntries.size() >= MaxEntries) {
      FEntries.clear();
    }
    FEntries.insert_or_assign(APath, TEntry{*Stamp, Text, FineTime});
    return Text;
  }

private:
  struct TEntry {
    TVELTemplateFileStamp Stamp;
    std::shared_ptr<const UString> Text;
    bool FineTime;
  };
  static constexpr std::size_t MaxEntries = 256;

  std::mutex FMutex;
  std::unordered_map<UString, TEntry> FEntries;
};

TTemplateCache& TemplateCache() {
  static TTemplateCache Cache;
  return Cache;
}

// A template looked for but not read: one missing, or one whose being
// there is all a page shows of it.
void NoteTemplateLookup(const UString& APath, bool AFound) {
  if (CurrentTemplateUse == nullptr) {
    return;
  }
  if (AFound) {
    NoteTemplateFile(APath, FileStamp(APath));
  } else {
    CurrentTemplateUse->NoteMissing(APath);
  }
}

// The text of the lines SetText would make of AText: every line break (CR
// LF, LF or CR) as CR LF, and a last line without one ended by it.
UString LinesText(UStringView AText) {
  UString Result;
  Result.reserve(AText.size() + 2);
  ForEachLine(AText, [&Result](UStringView ALine) {
    Result.append(ALine);
    Result += u"\r\n";
  });
  return Result;
}

// LinesText would give AText unchanged: every line break is CR LF and the
// text is empty or ends with one.
bool IsLinesText(UStringView AText) noexcept {
  const std::size_t N = AText.size();
  for (std::size_t I = 0; I < N; ++I) {
    const char16_t C = AText[I];
    if (C > u'\r') {
      continue;
    }
    if (C == u'\n' || (C == u'\r' && (I + 1 == N || AText[++I] != u'\n'))) {
      return false;
    }
  }
  return N == 0 || AText[N - 1] == u'\n';
}

// A value as the request carried it, decoded; a broken escape leaves it as
// it came (the handler has refused such a request before any page).
UString DecodedOrRaw(UStringView AValue) {
  try {
    return DecodeURLText(AValue);
  } catch (const EConvertError&) {
    return UString(AValue);
  }
}

// The parts of a comma-separated list of accounts, each trimmed of blanks
// as the account check trims them.
std::vector<UString> AccountParts(UStringView AList) {
  std::vector<UString> Parts;
  if (AList.empty()) {
    return Parts;
  }
  UString Rest(AList);
  for (;;) {
    UString Tail;
    const UString Head = SplitAtFirst(Rest, u",", Tail);
    Parts.push_back(TrimChars(Head, u" "));
    if (Head.size() == Rest.size()) {
      return Parts;
    }
    Rest = std::move(Tail);
  }
}

} // namespace

// --- Template use ------------------------------------------------------------------------------

bool TVELTemplateUse::Unchanged() const {
  return std::all_of(FFiles.begin(), FFiles.end(),
                     [](const TFile& AFile) { return FileStamp(AFile.Path) == AFile.Stamp; });
}

void TVELTemplateUse::NoteMissing(UString APath) {
  Note(std::move(APath), std::nullopt);
}

void TVELTemplateUse::NoteFile(UString APath, const TVELTemplateFileStamp& AStamp) {
  Note(std::move(APath), AStamp);
}

void TVELTemplateUse::Note(UString APath, std::optional<TVELTemplateFileStamp> AStamp) {
  // A page looks for its few templates again and again (one per day or
  // box): each file is kept once, with the state it was first seen in.
  const auto Same = [&APath](const TFile& AFile) {
    return AFile.Path == APath;
  };
  const auto Found = std::find_if(FFiles.begin(), FFiles.end(), Same);
  if (Found == FFiles.end()) {
    FFiles.push_back({std::move(APath), AStamp});
  } else if (Found->Stamp != AStamp) {
    FReusable = false; // it changed while the page was made
  }
}

TVELTemplateUseScope::TVELTemplateUseScope(TVELTemplateUse& AUse) noexcept
    : FOuter(CurrentTemplateUse) {
  CurrentTemplateUse = &AUse;
}

TVELTemplateUseScope::~TVELTemplateUseScope() {
  CurrentTemplateUse = FOuter;
}

// --- Unit routines -----------------------------------------------------------------------------

UString ContentTypeWord(TVELRemotePlacardContentType AContentType) {
  using enum TVELRemotePlacardContentType;
  switch (AContentType) {
  case ctClass:
    return u"class";
  case ctTeacher:
    return u"teacher";
  case ctSubject:
    return u"subject";
  case ctRoom:
    return u"room";
  case ctStudent:
    return u"student";
  case ctSupervisions:
    return u"supervisions";
  case ctTagesvertretungenNachStunden:
    return u"daysubsthour";
  case ctTagesvertretungenNachKlassen:
    return u"daysubstclass";
  case ctTagesvertretungenNachLehrern:
    return u"daysubstteacher";
  case ctKlassenvertretungen:
    return u"classsubst";
  case ctLehrervertretungen:
    return u"teachersubst";
  case ctVertretungslehrer:
    return u"substteacher";
  case ctKalender:
    return u"calendar";
  default:
    return UString();
  }
}

UString JSONForScript(UStringView AJSONText) {
  UString Result;
  Result.reserve(AJSONText.size());
  for (const char16_t C : AJSONText) {
    switch (C) {
    case u'<':
      Result += u"\\u003C";
      break;
    case u'>':
      Result += u"\\u003E";
      break;
    case u'&':
      Result += u"\\u0026";
      break;
    case u'\u2028':
      Result += u"\\u2028";
      break;
    case u'\u2029':
      Result += u"\\u2029";
      break;
    default:
      Result += C;
    }
  }
  return Result;
}

// --- THtmlExport --------------------------------------------------------------------------------

THtmlExport::THtmlExport(TVELPlan& APlan, const TVELExportContext& AContext)
    : FAuswahl(TVELPlanobjektliste::Create(nullptr, false)), FPlan(APlan), FContext(AContext) {}

THtmlExport::~THtmlExport() = default;

void THtmlExport::Clear() {
  FAuswahl->Clear();
  FHtmlTemplate.Clear();
  FHtmlText.Clear();
  DropPageText();
  FHtmlPage.Clear();
  FCSSText.Clear();
  FJSText.Clear();
  FHTMLContent.clear();
  FHttpPath.clear();
  FHttpLinks = false;
  FContentType = TVELRemotePlacardContentType::ctDefault;
  FBemerkung = nullptr;
  FAppName.clear();
}

void THtmlExport::SetHTMLFormat(TVELHtmlExportformateSnapshot AFormate,
                                const TVELHtmlExportformat* AFormat) {
  if (AFormate == nullptr || AFormat == nullptr) {
    FFormate.reset();
    FHTMLFormat = nullptr;
    return;
  }
  FFormate = std::move(AFormate);
  FHTMLFormat = AFormat;
}

bool THtmlExport::SelectHTMLFormat(TVELHtmlExportformateSnapshot AFormate,
                                   const TTesselDataClass& AClass) {
  const TVELHtmlExportformat* const Found =
      AFormate != nullptr ? FindHtmlExportformat(*AFormate, FAppName, AClass) : nullptr;
  SetHTMLFormat(std::move(AFormate), Found);
  return Found != nullptr;
}

// --- Public operations -------------------------------------------------------------------------

UString THtmlExport::GetBesitzer() const {
  const TVELBesitzer& Owner = FContext.Site().Besitzer();
  return JoinNonEmpty(Owner.Name1(), Owner.Stadt(), u", ");
}

void THtmlExport::AddBemerkung() {
  if (FBemerkung == nullptr || FBemerkung->Count() == 0) {
    return;
  }
  for (const UStringView Line : BoxOpening) {
    FHtmlText.Add(UString(Line));
  }
  for (std::int32_t I = 0; I < FBemerkung->Count(); ++I) {
    if (I > 0) {
      FHtmlText.Add(u"<br>");
    }
    FHtmlText.Add(HTMLEscape((*FBemerkung)[I]));
  }
  for (int I = 0; I < 3; ++I) {
    FHtmlText.Add(UString(BoxClosing));
  }
}

UString THtmlExport::GetPrefixFileName(UStringView AFileName) const {
  UString Result = FHTMLFormat != nullptr ? FHTMLFormat->FilePrefix() : UString();
  Result += AFileName;
  return Result;
}

UString THtmlExport::HTMLFolder(UStringView AFolder) const {
  return TTesselFilePath::Combine(FContext.Folders().HTMLFolder, AFolder);
}

bool THtmlExport::CreateNativeHTML(TVELPlanobjekt* S, TVELDate AStart, TVELDate AFinish) {
  if (FHTMLFormat == nullptr) {
    return false;
  }
  FHttpLinks = true;
  return ExportToHTML(FHTMLFormat->HTMLFileName(), S, AStart, AFinish);
}

bool THtmlExport::ExportToHTML(UStringView HTMLFileName, TVELPlanobjekt* S, TVELDate AStart,
                               TVELDate AFinish) {
  const UString Target =
      TTesselFilePath::Combine(FHTMLExportFolder, GetPrefixFileName(HTMLFileName));
  TVELJSONExport JSON(FPlan, FContext);
  JSON.Planobjekt = S;
  // A copy of the selection, whose only use there is a team filter.
  JSON.Auswahl().AddAll(*FAuswahl);
  TVELXMLTypes XMLTypes{TVELXMLType::xmlLessons, TVELXMLType::xmlCalEvents,
                        TVELXMLType::xmlAbsences};
  TVELDataTypes DataTypes{TVELDataType::dtKlassen, TVELDataType::dtRaeume, TVELDataType::dtFaecher};
  if (const auto* const Gesamt = HTMLFormatAs<TVELHtmlGesamtExportformat>()) {
    if (Gesamt->Aenderungen()) {
      XMLTypes.Include(TVELXMLType::xmlChanges);
    }
    if (Gesamt->Lehrerplaene()) {
      DataTypes.Include(TVELDataType::dtLehrer);
    }
    if (Gesamt->Schuelerplaene()) {
      DataTypes.Include(TVELDataType::dtSchueler);
    }
  }
  JSON.XMLTypes = XMLTypes;
  JSON.DataTypes = DataTypes;
  const UString Text = JSON.CreateJSONText(AStart, AFinish);
  WrapJSON(Text, HTMLFileName, Target);
  return true;
}

bool THtmlExport::WrapJSON(UStringView JSONData, UStringView HTMLFileName,
                           UStringView TargetFileName) {
  if (!LoadTemplate(HTMLFileName)) {
    return false;
  }
  // The placeholders before the data, so that no text of the plan is taken
  // for one.
  ReplacePagePlaceholders(UStringView(), UStringView(), UStringView(), true);
  FHtmlPage.SetText(ReplaceAllText(FHtmlPage.Text(), VELHtmlDataMarker, JSONForScript(JSONData)));
  SavePage(TargetFileName);
  return true;
}

bool THtmlExport::LoadIndexPage(UStringView AHTMLFileName) {
  UString Path;
  if (TemplatePath(AHTMLFileName, Path)) {
    NoteTemplateLookup(Path, true);
    return true;
  }
  NoteTemplateLookup(Path, false);
  AddNotFoundLine(Path);
  return false;
}

// --- Virtual operations ------------------------------------------------------------------------

void THtmlExport::ReplaceCSSPlaceholders() {}

void THtmlExport::ReplaceTemplatePlaceholders(TStrings& /*AList*/) {}

UString THtmlExport::GetPageFileName(std::int32_t /*Index*/, std::uint8_t /*Week*/,
                                     TVELDate /*ADate*/) {
  return UString();
}

UString THtmlExport::GetPageLink(std::int32_t /*Index*/, std::uint8_t /*Week*/) {
  return UString();
}

bool THtmlExport::ExportToHTMLFiles() {
  return false;
}

bool THtmlExport::ExportToFiles(TVELPlan& /*APlan*/) {
  return false;
}

// --- Templates and pages -----------------------------------------------------------------------

bool THtmlExport::TemplatePath(UStringView AFileName, UString& APath) const {
  const UString Folder = HTMLFolder(VELHtmlTemplateFolder);
  APath = TTesselFilePath::Combine(Folder, AFileName);
  // A name from the formats file never leaves the template folder.
  if (AFileName.find(u"..") != UStringView::npos) {
    return false;
  }
  try {
    APath = TTesselFilePath::CombineConfined(Folder, AFileName);
  } catch (const ETesselUnsafePathError&) {
    return false;
  }
  return TTesselFileSystem::Exists(APath) && !TTesselFileSystem::IsDirectory(APath);
}

void THtmlExport::AddNotFoundLine(UStringView APath) {
  UString Line = VELHtmlNotFoundPrefix;
  Line += Format(LoadResString(SVELHtmlDateiNichtGefunden), {HTMLEscape(APath)});
  MakePageLines();
  FHtmlPage.Add(std::move(Line));
}

bool THtmlExport::LoadTemplate(UStringView AFileName, bool /*DoAfterLoad*/) {
  UString Path;
  if (!TemplatePath(AFileName, Path)) {
    NoteTemplateLookup(Path, false);
    AddNotFoundLine(Path);
    return false;
  }
  FHtmlTemplate.SetText(*TemplateCache().Text(Path));
  return true;
}

void THtmlExport::ReplacePagePlaceholders(UStringView Prev, UStringView Next, UStringView Current,
                                          bool HideNavigation) {
  DropPageText();
  TStrings& Page = FHtmlPage;
  Page.Assign(FHtmlTemplate);
  const TVELBesitzer& Owner = FContext.Site().Besitzer();
  const auto OrDefault = [](const UString& AValue, const TResString& ADefault) {
    return AValue.empty() ? LoadResString(ADefault) : AValue;
  };

  // Every placeholder of the table gets a text, empty where the request
  // has none for it, so that none reaches a page.
  ReplaceDatePlaceholderInLines(Page, u"NOW", u"%", FContext.Clock());
  Replace(Page, u"%TIME%", FormatZeit(FContext.Now()));
  Replace(Page, u"%AUTHOR%", OutsideText(GetBesitzer()));
  Replace(Page, u"%CREATOR%", u"Velora 6");
  Replace(Page, u"%HOMEPAGE%", OutsideText(OrDefault(Owner.Homepage(), SVELHtmlHerstellerAdresse)));
  Replace(Page, u"%SITENAME1%", OutsideText(OrDefault(Owner.Name1(), SVELHtmlSiteName)));
  Replace(Page, u"%SITENAME2%", OutsideText(Owner.Name2()));
  Replace(Page, u"%SITENAME3%", OutsideText(Owner.Name3()));
  Replace(Page, u"%SITESTREET%", OutsideText(Owner.Strasse()));
  Replace(Page, u"%SITECODE%", OutsideText(Owner.PLZ()));
  Replace(Page, u"%SITECITY%", OutsideText(Owner.Stadt()));
  Replace(Page, u"%HOME%",
          FHTMLFormat != nullptr ? OutsideText(FHTMLFormat->CustomButtonTarget()) : UString());
  // The list rows and page time belong to list formats; any other page
  // gets none.
  const auto* const List = HTMLFormatAs<TVELHtmlVertretungslisteExportformat>();
  Replace(Page, u"%MAXROWSPERPAGE%",
          List != nullptr ? IntToStr(List->Tabelle().MaxRowsPerPage()) : UString());
  Replace(Page, u"%NEXTPAGETIME%",
          List != nullptr
              ? IntToStr(static_cast<std::int64_t>(List->Tabelle().NextPageDelay()) * 1000)
              : UString());
  Replace(Page, u"%FOOT%", IsVEApp() ? Hidden : UStringView());
  Replace(Page, u"%HOMEBUTTON%", UStringView());

  // A button with a target is shown (its style empty) and leads there; one
  // without is hidden and leads nowhere. Links hold percent-encoded request
  // values only; file names carry the format's prefix, a text from outside.
  const auto Navigate = [&](UStringView AButton, UStringView ATarget, UStringView AReference) {
    const bool Shown = !HideNavigation && !AReference.empty();
    UString Target;
    if (Shown) {
      Target = FHttpLinks ? UString(AReference) : OutsideText(AReference);
    }
    Replace(Page, AButton, Shown ? UStringView() : Hidden);
    Replace(Page, ATarget, Target);
  };
  Navigate(u"%INDEXBUTTON%", u"%INDEX%", FHtmlIndexDatei);
  Navigate(u"%PREVBUTTON%", u"%PREV%", !Prev.empty() ? Prev : Current);
  Navigate(u"%NEXTBUTTON%", u"%NEXT%", !Next.empty() ? Next : Current);
  Replace(Page, u"%MASTHEAD%", FAppName.empty() ? Hidden : UStringView());
}

void THtmlExport::BuildContentPage(UStringView AFileName, UStringView Prev, UStringView Next,
                                   UStringView Current, bool HideNavigation) {
  ReplacePagePlaceholders(Prev, Next, Current, HideNavigation);
  UString Page = ReplaceAllText(FHtmlPage.Text(), VELHtmlContentMarker, FHtmlText.Text());
  if (FPageAsText) {
    FHtmlPage.Clear();
    FPageText = IsLinesText(Page) ? std::move(Page) : LinesText(Page);
    FPagePending = true;
  } else {
    FHtmlPage.SetText(Page);
  }
  SavePage(AFileName);
}

void THtmlExport::BuildIndexPage(UStringView AFileName) {
  if (FHTMLFormat == nullptr || !LoadTemplate(FHTMLFormat->IndexHTMLFileName())) {
    return;
  }
  BuildContentPage(AFileName, UStringView(), UStringView(), UStringView(), true);
}

void THtmlExport::ShowMessagePage(UStringView AText) {
  FHtmlText.Clear();
  FHtmlText.Add(u"Velora: " + HTMLEscape(AText));
  AddFooter();
  // A message has no neighbours to lead to.
  ReplacePagePlaceholders(UStringView(), UStringView(), UStringView(), true);
  FHtmlPage.SetText(ReplaceAllText(FHtmlPage.Text(), VELHtmlContentMarker, FHtmlText.Text()));
}

void THtmlExport::AddPageError(UStringView AText) {
  AddInfoBox(HTMLEscape(AText));
}

void THtmlExport::SavePage(UStringView AFileName) {
  if (FHttpLinks || FHTMLExportFolder.empty() || AFileName.empty()) {
    return;
  }
  // Names carry the format's prefix, a text from outside: a page is written
  // only directly into the export folder.
  UString Confined;
  try {
    Confined = TTesselFilePath::CombineConfined(FHTMLExportFolder,
                                                TTesselFilePath::GetFileName(AFileName));
  } catch (const ETesselUnsafePathError&) {
    return;
  }
  if (Confined != AFileName || AFileName.find(u"..") != UStringView::npos) {
    return;
  }
  TTesselFileStream Stream(AFileName, TTesselFileOpenMode::fomCreate,
                           TTesselFileAccessMode::famShareExclusive);
  TTesselTextWriter Writer(Stream, &TEncoding::UTF8(), true);
  Writer.Write(PageText());
}

UString THtmlExport::PageText() const {
  return FPagePending ? FPageText : FHtmlPage.Text();
}

void THtmlExport::MakePageLines() const {
  if (FPagePending) {
    FPagePending = false;
    FHtmlPage.SetText(FPageText);
    FPageText.clear();
  }
}

void THtmlExport::DropPageText() noexcept {
  FPagePending = false;
  FPageText.clear();
}

// --- Body building blocks ----------------------------------------------------------------------

void THtmlExport::AddInfoBox(UStringView AText) {
  for (const UStringView Line : BoxOpening) {
    FHtmlText.Add(UString(Line));
  }
  FHtmlText.Add(UString(AText));
  for (int I = 0; I < 3; ++I) {
    FHtmlText.Add(UString(BoxClosing));
  }
}

void THtmlExport::AddNoEntriesInfo() {
  AddInfoBox(LoadResString(SVELHtmlKeineEintraege));
}

void THtmlExport::AddNoChangesInfo() {
  AddInfoBox(LoadResString(SVELHtmlKeineAenderungen));
}

void THtmlExport::AddFooter() {
  const UString Caption = LoadResString(SVELHtmlCreatedBy);
  const UString Footer = IsVEApp() ? FooterLine(Caption, UStringView(), FContext.Clock())
                                   : FooterLineWithLink(LoadResString(SVELHtmlHerstellerAdresse),
                                                        Caption, UStringView(), FContext.Clock());
  FHtmlText.Add(u"<div class=\"row copyright\">");
  FHtmlText.Add(u"<div class=\"col-xs-12 col-sm-12 col-lg-12\">" + Footer + u"</div>");
  FHtmlText.Add(u"</div>");
}

bool THtmlExport::IsVEApp() const {
  return SameText(FAppName, u"ve");
}

// --- Links -------------------------------------------------------------------------------------

UString THtmlExport::GetPlacardLink() const {
  if (FPlacardLink && FPlacardLink->Username == FUsername && FPlacardLink->Password == FPassword &&
      FPlacardLink->Key == FKey && FPlacardLink->AppName == FAppName) {
    return FPlacardLink->Link;
  }
  UString Link = VELPlacardLibraryLink;
  Link += u'?';
  if (!FUsername.empty()) {
    Link += u"username=";
    Link += EncodeURLText(FUsername);
    Link += u'&';
    // No password leaves the server in a page: per account its key, or the
    // digest of its password, which the account check accepts as the key.
    const std::vector<UString> Users = AccountParts(FUsername);
    const std::vector<UString> Passwords = AccountParts(DecodedOrRaw(FPassword));
    const std::vector<UString> Keys = AccountParts(DecodedOrRaw(FKey));
    UString KeyList;
    bool HasKey = false;
    for (std::size_t I = 0; I < Users.size(); ++I) {
      UString AccountKey = I < Keys.size() ? Keys[I] : UString();
      if (AccountKey.empty() && I < Passwords.size() && !Passwords[I].empty()) {
        AccountKey = MD5Hex(Passwords[I]);
      }
      if (I > 0) {
        KeyList += u',';
      }
      HasKey = HasKey || !AccountKey.empty();
      KeyList += EncodeURLText(AccountKey);
    }
    if (HasKey) {
      Link += u"key=";
      Link += KeyList;
      Link += u'&';
    }
  }
  if (IsVEApp()) {
    Link += u"app=";
    Link += EncodeURLText(FAppName);
    Link += u'&';
  }
  FPlacardLink = TPlacardLink{FUsername, FPassword, FKey, FAppName, Link};
  return Link;
}

UString THtmlExport::GetTypeLink(UStringView ATypeWord) const {
  return GetPlacardLink() + u"type=" + UString(ATypeWord);
}

UString THtmlExport::GetContentTypeLink(TVELRemotePlacardContentType AContentType) const {
  const UString Word = ContentTypeWord(AContentType);
  return Word.empty() ? UString() : GetTypeLink(Word);
}

UString THtmlExport::GetOwnTypeLink() const {
  return GetContentTypeLink(FContentType);
}

UString THtmlExport::GetPageReference(std::int32_t Index, std::uint8_t Week, TVELDate ADate) {
  if (Index < 0 || Index >= FAuswahl->Count()) {
    return UString();
  }
  return FHttpLinks ? GetPageLink(Index, Week) : GetPageFileName(Index, Week, ADate);
}

// --- File mode names ---------------------------------------------------------------------------

UString THtmlExport::ObjectIDText(const TVELStammobjekt& AnObject) {
  return LowerCase(GetStammobjektGUIDText(AnObject));
}

UString THtmlExport::GetObjectPageFileName(const TVELStammobjekt& AnObject, std::uint8_t Week,
                                           TVELDate ADate) const {
  UStringView Kind = u"F_";
  if (dynamic_cast<const TVELKlasse*>(&AnObject) != nullptr) {
    Kind = u"C_";
  } else if (dynamic_cast<const TVELLehrer*>(&AnObject) != nullptr) {
    Kind = u"T_";
  } else if (dynamic_cast<const TVELRaum*>(&AnObject) != nullptr) {
    Kind = u"R_";
  } else if (dynamic_cast<const TVELSchueler*>(&AnObject) != nullptr) {
    Kind = u"S_";
  }
  UString Name(Kind);
  Name += ObjectIDText(AnObject);
  if (ADate != 0) {
    Name += u'_';
    Name += FormatDateTime(u"yyyymmdd", ADate, GermanFormatSettings());
  } else if (Week != 0) {
    Name += u'_';
    Name += Format(u"%.2d", {static_cast<std::int32_t>(Week)});
  }
  Name += u".html";
  return GetPrefixFileName(Name);
}

UString THtmlExport::GetDailyListFileName(THtmlDailyListKind AKind, std::int32_t APage) const {
  UStringView Kind = u"V_DH_";
  switch (AKind) {
  case THtmlDailyListKind::dlByClasses:
    Kind = u"V_DC_";
    break;
  case THtmlDailyListKind::dlByTeachers:
    Kind = u"V_DT_";
    break;
  case THtmlDailyListKind::dlByPeriods:
    break;
  }
  return GetPrefixFileName(UString(Kind) + Format(u"%.3d", {APage}) + u".html");
}

UString THtmlExport::GetObjectListFileName(THtmlObjectListKind AKind,
                                           const TVELStammobjekt& AnObject) const {
  UStringView Kind = u"V_TE_";
  switch (AKind) {
  case THtmlObjectListKind::olClass:
    Kind = u"V_CL_";
    break;
  case THtmlObjectListKind::olSubstituteTeacher:
    Kind = u"V_ST_";
    break;
  case THtmlObjectListKind::olTeacher:
    break;
  }
  return GetPrefixFileName(UString(Kind) + ObjectIDText(AnObject) + u".html");
}

// --- Font placeholders -------------------------------------------------------------------------

void THtmlExport::ReplaceFontPlaceholders(UStringView APrefix, const TFont& AFont) {
  const auto Name = [APrefix](UStringView ASuffix) {
    return u"%" + UString(APrefix) + UString(ASuffix) + u"%";
  };
  Replace(FCSSText, Name(u""), HTMLEscape(AFont.Name));
  Replace(FCSSText, Name(u"SIZE"), IntToStr(AFont.Size));
  Replace(FCSSText, Name(u"COLOR"), ColorToCSS(AFont.Color));
  Replace(FCSSText, Name(u"STYLE"), FontStyleText(AFont.Style));
  Replace(FCSSText, Name(u"WEIGHT"), FontWeightText(AFont.Style));
}

void THtmlExport::ReplaceFontPlaceholders(const TFont& AHeader, const TFont& ADetails,
                                          const TFont& ADefault, const TFont& ARemark) {
  ReplaceFontPlaceholders(u"HEADERFONT", AHeader);
  ReplaceFontPlaceholders(u"DETAILSFONT", ADetails);
  ReplaceFontPlaceholders(u"DEFAULTFONT", ADefault);
  ReplaceFontPlaceholders(u"REMARKFONT", ARemark);
}

} // namespace velora
