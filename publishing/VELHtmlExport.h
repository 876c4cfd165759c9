// The base of the HTML page generators of the information server (timetable
// pages, substitution lists, the calendar) and the generator of the overall
// page, which embeds the JSON document of a plan into an HTML template.
//
// One generator serves one request: the request handler makes it on the
// plan, fills its request fields, calls one entry point and answers with the
// text of HtmlPage. Every page is built the same way: a template file from
// the subfolder "HTML" of the configured HTML folder is loaded into
// HtmlTemplate, the body is built line by line in HtmlText, and HtmlPage gets
// the template with its %...% placeholders replaced and the content marker
// "%VeloraCONTENT%" replaced by the body. Pages are lists of lines; their
// text ends every line with CR LF, the last one too.
//
// A generator changes nothing shared: the colours, the site owner and the
// clock come from the request's context, the format from the formats
// snapshot the request holds (the generator keeps that snapshot alive while
// it refers to one of its formats), and the plan is only read. So generators
// of any number of requests run side by side.
//
// Escaping. Every text from the plan, the site owner, the formats file or the
// request goes into a page escaped (HTMLEscape), in attributes and
// placeholders too; a "%" of such a text is written as "&#37;" so that no
// later placeholder can match inside it. Request values in links are
// percent-encoded. The links carry no password: per account of the request,
// its key or else the MD5 digest of its password, as "key=".
#pragma once

#include "foundation/TesselResources.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselText.h"
#include "model/VELDataObjects.h"
#include "model/VELTermin.h"
#include "model/VELTypes.h"
#include "platform/Graphics.h"
#include "publishing/VELExportContext.h"
#include "publishing/VELHtmlExportformate.h"
#include "server/VELRemotePlacard.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velora {

class TVELPlan;
class TVELPlanobjekt;
class TVELStammobjekt;

VELORA_RESOURCESTRING(SVELHtmlDateiNichtGefunden, u"Datei \"%s\" nicht gefunden.");
VELORA_RESOURCESTRING(SVELHtmlCreatedBy, u"CREATED BY Velora");
VELORA_RESOURCESTRING(SVELHtmlSiteName, u"HALDEN SYSTEMS");
VELORA_RESOURCESTRING(SVELHtmlKeineEintraege, u"Es liegen keine Eintr\u00E4ge vor.");
VELORA_RESOURCESTRING(SVELHtmlKeineAenderungen, u"Es liegen keine \u00C4nderungen vor.");

// A template file as it stood when it was read: device, inode, size, and
// modification and change times in nanoseconds.
struct TVELTemplateFileStamp {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t Modified = 0;
  std::int64_t Changed = 0;
  friend bool operator==(const TVELTemplateFileStamp&, const TVELTemplateFileStamp&) = default;
};

// The templates pages were made from, as they were read, so that a page
// kept for later can tell whether it still stands: the generators of a
// thread note every template they look for while a TVELTemplateUseScope
// lives on it.
class TVELTemplateUse {
public:
  // False when a page of these templates may not be used again whatever
  // the files do: a template changed within the last second (its stamp
  // would not show a second write in the same tick), could not be looked
  // at, or shows the time finer than to the minute (%NOW...% with seconds).
  bool Reusable() const noexcept { return FReusable; }
  // Whether every template is as it was read, and every missing one still
  // missing. One file status per template.
  bool Unchanged() const;

  void NoteMissing(UString APath);
  void NoteFile(UString APath, const TVELTemplateFileStamp& AStamp);
  void NoteNotReusable() noexcept { FReusable = false; }

private:
  struct TFile {
    UString Path;
    std::optional<TVELTemplateFileStamp> Stamp; // none: missing
  };
  void Note(UString APath, std::optional<TVELTemplateFileStamp> AStamp);
  std::vector<TFile> FFiles;
  bool FReusable = true;
};

// While one lives, the page generators of this thread note their templates
// in AUse. Scopes nest; the inner one notes.
class TVELTemplateUseScope {
public:
  explicit TVELTemplateUseScope(TVELTemplateUse& AUse) noexcept;
  ~TVELTemplateUseScope();
  TVELTemplateUseScope(const TVELTemplateUseScope&) = delete;
  TVELTemplateUseScope& operator=(const TVELTemplateUseScope&) = delete;

private:
  TVELTemplateUse* FOuter;
};

// The start of the line that stands for a page whose template is missing.
inline constexpr char16_t VELHtmlNotFoundPrefix[] = u"Velora 6 Server: ";
// The content marker of content and message pages, and the data marker of
// the overall page (both found ignoring the case of A-Z).
inline constexpr char16_t VELHtmlContentMarker[] = u"%VeloraCONTENT%";
inline constexpr char16_t VELHtmlDataMarker[] = u"%VeloraDATA%";
// The subfolder of the HTML folder that holds the templates.
inline constexpr char16_t VELHtmlTemplateFolder[] = u"HTML";
// The web extension that links address, relatively.
inline constexpr char16_t VELPlacardLibraryLink[] = u"veloraPL.dll";
// The file of the calendar page in file mode (no prefix).
inline constexpr char16_t VELHtmlCalendarFileName[] = u"calendar.html";

// The index buttons a page may show.
enum class TVELIndices : std::uint8_t { viClasses = 0, viTeacher = 1, viRooms = 2, viChanges = 3 };
using TVELIndexVisiblity = TVELSetOf<TVELIndices, std::uint8_t>;
inline constexpr TVELIndexVisiblity VELAllIndices = TVELIndexVisiblity::FromBits(15);

// The type word of a content type in links ("class", "daysubsthour", ...);
// empty for a content type without one.
UString ContentTypeWord(TVELRemotePlacardContentType AContentType);

// The JSON text as it may stand inside a script of a page: "<", ">", "&",
// U+2028 and U+2029 as the escapes \u003C, \u003E, \u0026, \u2028, \u2029
// (outside strings a JSON text holds none of them, so it stays valid JSON).
UString JSONForScript(UStringView AJSONText);

// The pages of the daily substitution lists and of the lists of one object
// in file mode.
enum class THtmlDailyListKind : std::uint8_t { dlByClasses, dlByTeachers, dlByPeriods };
enum class THtmlObjectListKind : std::uint8_t { olClass, olSubstituteTeacher, olTeacher };

class THtmlExport {
public:
  // The plan and the context are not owned and must outlive the generator.
  THtmlExport(TVELPlan& APlan, const TVELExportContext& AContext);
  virtual ~THtmlExport();
  THtmlExport(const THtmlExport&) = delete;
  THtmlExport& operator=(const THtmlExport&) = delete;

  // Empties the selection and the five string lists and resets HTMLContent,
  // HttpPath, HttpLinks, ContentType, Bemerkung and AppName; the period, the
  // credentials, the format and the plan stay.
  void Clear();

  // --- Request fields -----------------------------------------------------------------------
  TVELDateTime Start() const noexcept { return FStart; }
  void SetStart(TVELDateTime AValue) noexcept { FStart = AValue; }
  TVELDateTime Finish() const noexcept { return FFinish; }
  void SetFinish(TVELDateTime AValue) noexcept { FFinish = AValue; }
  // Chooses the type word of the generator's own links.
  TVELRemotePlacardContentType ContentType() const noexcept { return FContentType; }
  void SetContentType(TVELRemotePlacardContentType AValue) noexcept { FContentType = AValue; }
  // The plan objects pages are made for, in page order; refers to them
  // without owning them.
  TVELStammobjektliste& Auswahl() const noexcept { return *FAuswahl; }
  const UString& HTMLContent() const noexcept { return FHTMLContent; }
  void SetHTMLContent(UString AValue) { FHTMLContent = std::move(AValue); }
  TStringList& HtmlTemplate() noexcept { return FHtmlTemplate; }
  TStringList& HtmlText() noexcept { return FHtmlText; }
  // The finished page; its text is the answer.
  TStringList& HtmlPage() {
    MakePageLines();
    return FHtmlPage;
  }
  const TStringList& HtmlPage() const {
    MakePageLines();
    return FHtmlPage;
  }
  // HtmlPage's text: every line followed by CR LF.
  UString PageText() const;
  // With true the content page is kept as its text alone, for PageText, and
  // HtmlPage makes its lines on the first ask: a request that wants the
  // text spares splitting the page into lines and joining them again.
  // Only for generators whose pages start from an empty HtmlPage of this
  // class's own steps (the timetable and substitution-list pages).
  void SetPageAsText(bool AValue) noexcept { FPageAsText = AValue; }
  TStringList& CSSText() noexcept { return FCSSText; }
  TStringList& JSText() noexcept { return FJSText; }
  const UString& HttpPath() const noexcept { return FHttpPath; }
  void SetHttpPath(UString AValue) { FHttpPath = std::move(AValue); }
  // True: information-server mode (references are links, nothing is saved);
  // false: file mode (references are file names, pages are also saved).
  bool HttpLinks() const noexcept { return FHttpLinks; }
  void SetHttpLinks(bool AValue) noexcept { FHttpLinks = AValue; }
  const UString& CSSFileName() const noexcept { return FCSSFileName; }
  void SetCSSFileName(UString AValue) { FCSSFileName = std::move(AValue); }
  // The folder file mode saves into; empty: nothing is saved.
  const UString& HTMLExportFolder() const noexcept { return FHTMLExportFolder; }
  void SetHTMLExportFolder(UString AValue) { FHTMLExportFolder = std::move(AValue); }
  // The reference of the index page of the current page (for %INDEX%).
  const UString& HtmlIndexDatei() const noexcept { return FHtmlIndexDatei; }
  void SetHtmlIndexDatei(UString AValue) { FHtmlIndexDatei = std::move(AValue); }
  // The lines of the notes box; not owned, nil for none.
  const TStrings* Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(const TStrings* AValue) noexcept { FBemerkung = AValue; }
  // The requesting client's credentials: the user name decoded, password
  // and key as the request carried them. They survive Clear.
  const UString& Username() const noexcept { return FUsername; }
  void SetUsername(UString AValue) { FUsername = std::move(AValue); }
  const UString& Password() const noexcept { return FPassword; }
  void SetPassword(UString AValue) { FPassword = std::move(AValue); }
  const UString& Key() const noexcept { return FKey; }
  void SetKey(UString AValue) { FKey = std::move(AValue); }
  const UString& AppName() const noexcept { return FAppName; }
  void SetAppName(UString AValue) { FAppName = std::move(AValue); }
  const UString& HomeLink() const noexcept { return FHomeLink; }
  void SetHomeLink(UString AValue) { FHomeLink = std::move(AValue); }
  TVELIndexVisiblity Visible() const noexcept { return FVisible; }
  void SetVisible(TVELIndexVisiblity AValue) noexcept { FVisible = AValue; }
  // The format of the request; nil: no page is built.
  const TVELHtmlExportformat* HTMLFormat() const noexcept { return FHTMLFormat; }
  // The format and the snapshot it belongs to, which the generator keeps
  // while it refers to the format. Nil and an empty snapshot clear both.
  void SetHTMLFormat(TVELHtmlExportformateSnapshot AFormate, const TVELHtmlExportformat* AFormat);
  // The format of the request's class among the snapshot's formats
  // (FindHtmlExportformat with AppName), set as the format; whether there
  // was one.
  bool SelectHTMLFormat(TVELHtmlExportformateSnapshot AFormate, const TTesselDataClass& AClass);
  const TVELHtmlExportformateSnapshot& Formate() const noexcept { return FFormate; }
  TVELPlan& Plan() const noexcept { return FPlan; }
  const TVELExportContext& Context() const noexcept { return FContext; }

  // --- Public operations --------------------------------------------------------------------
  // The site owner's Name1 and city, joined by ", " when both are there (plain
  // text: a page escapes it where it puts it).
  UString GetBesitzer() const;
  bool PrepareExportToFiles() { return true; }
  // The notes box: when Bemerkung holds lines, the three opening lines of the
  // info box, the notes (escaped; a line "<br>" before every one after the
  // first) and the three closing lines.
  void AddBemerkung();
  // The format's FilePrefix followed by AFileName.
  UString GetPrefixFileName(UStringView AFileName) const;
  // The configured HTML folder combined with AFolder.
  UString HTMLFolder(UStringView AFolder) const;

  // The overall page: without a format false and nothing is built;
  // otherwise HttpLinks is set (the page is built in memory only) and
  // ExportToHTML with the format's HTMLFileName gives the result. S is the
  // requested object or nil; AStart and AFinish are dates.
  bool CreateNativeHTML(TVELPlanobjekt* S, TVELDate AStart, TVELDate AFinish);
  // The JSON document of the plan (lessons, calendar entries, absences, and
  // changes when the overall format asks for them; classes, rooms, subjects,
  // and teachers and students when it asks for them) wrapped into the
  // template HTMLFileName; true, also when the template is missing (then the
  // not-found line is the page).
  bool ExportToHTML(UStringView HTMLFileName, TVELPlanobjekt* S, TVELDate AStart,
                    TVELDate AFinish);
  // The template HTMLFileName with its placeholders replaced (the
  // navigation hidden) and then every %VeloraDATA% replaced by the JSON
  // text (JSONForScript) becomes the page, in file mode also saved to
  // TargetFileName; whether the template was there.
  bool WrapJSON(UStringView JSONData, UStringView HTMLFileName, UStringView TargetFileName);
  // Whether the template AHTMLFileName is there; otherwise the not-found line
  // is appended to HtmlPage.
  bool LoadIndexPage(UStringView AHTMLFileName);

  // --- Virtual operations -----------------------------------------------------------------
  // The base has no pages of its own: these do nothing, give empty text or
  // false; the generators of the pages override them.
  // Fills the font placeholders of CSSText from the format.
  virtual void ReplaceCSSPlaceholders();
  // Replaces format-specific placeholders in a list of lines.
  virtual void ReplaceTemplatePlaceholders(TStrings& AList);
  // The file of the page of the selection element at Index for a plan week
  // or a date; empty beyond the selection.
  virtual UString GetPageFileName(std::int32_t Index, std::uint8_t Week, TVELDate ADate);
  // The information-server link of the same page; empty beyond the
  // selection.
  virtual UString GetPageLink(std::int32_t Index, std::uint8_t Week);
  virtual bool ExportToHTMLFiles();
  virtual bool ExportToFiles(TVELPlan& APlan);

protected:
  // --- Templates and pages ----------------------------------------------------------------
  // The template AFileName of the folder HTMLFolder("HTML") into
  // HtmlTemplate: a byte-order mark decides the encoding, else UTF-8 when the
  // bytes are valid UTF-8, else Windows-1252. A name that is empty, rooted,
  // or holds "/", "\", ".." or a zero unit counts as missing, as does a
  // folder; a missing template appends the not-found line to HtmlPage and
  // gives false. A failing read raises. DoAfterLoad asks for an after-load
  // step, which does nothing.
  bool LoadTemplate(UStringView AFileName, bool DoAfterLoad = false);
  // HtmlPage gets the template's lines; then the placeholders are replaced
  // one after the other in every line (A-Z folded, every occurrence, no
  // rescan of the inserted text): the date and time, the owner's texts, the
  // home target, the list format's rows per page and page time, %FOOT%,
  // %HOMEBUTTON%, the navigation and %MASTHEAD%. Each gets a text, empty
  // where the request has none for it (rows and page time outside a list
  // format, the target of a hidden button), so none is left in the page.
  void ReplacePagePlaceholders(UStringView Prev, UStringView Next, UStringView Current,
                               bool HideNavigation);
  // ReplacePagePlaceholders, then every content marker replaced by the body;
  // in file mode the page is also saved to AFileName.
  void BuildContentPage(UStringView AFileName, UStringView Prev, UStringView Next,
                        UStringView Current, bool HideNavigation);
  // The format's index template, and when it is there the content page with
  // empty references and the navigation hidden.
  void BuildIndexPage(UStringView AFileName);
  // A request that cannot be answered with a page: the body is the line
  // "Velora: " and the text (escaped), and the footer row; the page is the
  // loaded template with its placeholders replaced (the navigation hidden)
  // and its content markers replaced by that body.
  void ShowMessagePage(UStringView AText);
  // An error shown in the body: the text, escaped, in an info box.
  void AddPageError(UStringView AText);

  // --- Body building blocks (append lines to HtmlText) ---------------------------------------
  // The info box around AText, which is markup (escaped by the caller).
  void AddInfoBox(UStringView AText);
  void AddNoEntriesInfo();
  void AddNoChangesInfo();
  // The footer row: for the app "ve" the date, time and caption, for every
  // other app the caption as a link to the maker's home page.
  void AddFooter();

  // --- Links ---------------------------------------------------------------------------------
  // "veloraPL.dll?" with "username=", "key=" (with a user name only) and
  // "app=" (for the app "ve") parts, each ending in "&".
  UString GetPlacardLink() const;
  UString GetTypeLink(UStringView ATypeWord) const;
  // Empty for a content type without a type word.
  UString GetContentTypeLink(TVELRemotePlacardContentType AContentType) const;
  UString GetOwnTypeLink() const;
  // Empty for a negative index and one beyond the selection; else the link
  // in information-server mode, the file name in file mode.
  UString GetPageReference(std::int32_t Index, std::uint8_t Week, TVELDate ADate);

  // --- File mode names ----------------------------------------------------------------------
  // The object's GUID text in links and file names: 36 lower-case
  // hexadecimal characters in the groups 8-4-4-4-12.
  static UString ObjectIDText(const TVELStammobjekt& AnObject);
  // The prefix, "C_", "T_", "R_", "F_" (subjects and every other class) or
  // "S_" and the GUID text, then "_yyyymmdd" of a date, else "_" and the
  // two-digit week when one is given, then ".html".
  UString GetObjectPageFileName(const TVELStammobjekt& AnObject, std::uint8_t Week,
                                TVELDate ADate) const;
  // The prefix, "V_DC_", "V_DT_" or "V_DH_" and the three-digit page number
  // (from 1), ".html".
  UString GetDailyListFileName(THtmlDailyListKind AKind, std::int32_t APage) const;
  // The prefix, "V_CL_", "V_ST_" or "V_TE_", the GUID text, ".html".
  UString GetObjectListFileName(THtmlObjectListKind AKind, const TVELStammobjekt& AnObject) const;

  // --- Font placeholders --------------------------------------------------------------------
  // In CSSText, %<prefix>%, %<prefix>SIZE%, %<prefix>COLOR%, %<prefix>STYLE%
  // and %<prefix>WEIGHT% by the font's name (escaped), size in points,
  // colour (ColorToCSS), style and weight.
  void ReplaceFontPlaceholders(UStringView APrefix, const TFont& AFont);
  // The twenty placeholders of HEADERFONT, DETAILSFONT, DEFAULTFONT and
  // REMARKFONT.
  void ReplaceFontPlaceholders(const TFont& AHeader, const TFont& ADetails, const TFont& ADefault,
                               const TFont& ARemark);

  // The format as the class of a generator's formats; nil when it is none.
  template <class T> const T* HTMLFormatAs() const noexcept {
    return dynamic_cast<const T*>(FHTMLFormat);
  }
  // Whether the app name is "ve" (A-Z folded).
  bool IsVEApp() const;
  // The full path of a template and whether it may be read: a confined
  // name of a file that is there.
  bool TemplatePath(UStringView AFileName, UString& APath) const;
  // The not-found line of a template path.
  void AddNotFoundLine(UStringView APath);
  // In file mode, with an export folder: the page saved in UTF-8 to
  // AFileName when the file lies directly in that folder.
  void SavePage(UStringView AFileName);
  // A page kept as its text gets its lines.
  void MakePageLines() const;
  // Before HtmlPage is changed: a page kept as its text is dropped.
  void DropPageText() noexcept;

  TVELDateTime FStart = 0;
  TVELDateTime FFinish = 0;
  TVELRemotePlacardContentType FContentType = TVELRemotePlacardContentType::ctDefault;
  TTesselDataPtr<TVELStammobjektliste> FAuswahl;
  UString FHTMLContent;
  TStringList FHtmlTemplate;
  TStringList FHtmlText;
  // The lines of the page; while FPagePending, empty, and the page is
  // FPageText.
  mutable TStringList FHtmlPage;
  mutable UString FPageText;
  mutable bool FPagePending = false;
  bool FPageAsText = false;
  TStringList FCSSText;
  TStringList FJSText;
  UString FHttpPath;
  bool FHttpLinks = false;
  UString FCSSFileName;
  UString FHTMLExportFolder;
  UString FHtmlIndexDatei;
  const TStrings* FBemerkung = nullptr;
  UString FUsername;
  UString FPassword;
  UString FKey;
  UString FAppName;
  // GetPlacardLink of the request fields it was made of: a page links the
  // same way dozens of times (its week buttons), and the account keys may
  // take a digest each.
  struct TPlacardLink {
    UString Username, Password, Key, AppName, Link;
  };
  mutable std::optional<TPlacardLink> FPlacardLink;
  UString FHomeLink;
  TVELIndexVisiblity FVisible = VELAllIndices;
  TVELHtmlExportformateSnapshot FFormate;
  const TVELHtmlExportformat* FHTMLFormat = nullptr;
  TVELPlan& FPlan;
  const TVELExportContext& FContext;
};

} // namespace velora
