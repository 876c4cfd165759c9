/*
 * Turns a timetable plan into a JSON tree and gives that tree out as text, as UTF-8 on a stream or
 * in a file. CreateJSONData first has ComputeInputs derive the rights flags and the period,
 * because TBuild reads both when it is constructed, then sorts the plan's lists and runs the
 * build. The build collects plan entries object by object, drops duplicates by span and lesson or
 * change, and writes lessons, supervisions, calendar entries, absences and courses. While doing so
 * it marks the objects they name; the master data comes last because, under filtering, those marks
 * choose it. Free text is escaped before it enters the tree, and repeated nodes are shared between
 * parents, so a finished node must not be changed.
 */
#include "publishing/VELJSONExport.h"

#include "foundation/TesselDateTime.h"
#include "foundation/TesselFileStream.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAenderung.h"
#include "model/VELAenderungssuche.h"
#include "model/VELAufsicht.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELEinstellungen.h"
#include "model/VELFehlzeit.h"
#include "model/VELKalender.h"
#include "model/VELNachschlagen.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragAufloesung.h"
#include "model/VELPlaneintragSammlung.h"
#include "model/VELPlaneintragTexte.h"
#include "model/VELPointerTable.h"
#include "model/VELTerminVorkommen.h"
#include "model/VELTexte.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"
#include "publishing/VELJSONUserData.h"
#include "publishing/VELPublishHelpers.h"
#include "publishing/VELStundenplanzellen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velora {

namespace {

using PObject = std::shared_ptr<TTesselJSONObject>;
using PArray = std::shared_ptr<TTesselJSONArray>;

constexpr char16_t HexDigits[] = u"0123456789ABCDEF";
constexpr char16_t LowerHexDigits[] = u"0123456789abcdef";
constexpr double MillisecondsPerDay = 86400000.0;

// Fills the buffer from the last digit backwards, which pads with zeros on the left: 7 with a
// count of 2 gives "07". Digits beyond the count are cut off at the front, so 123 with a count of
// 2 gives "23". The count must not exceed the ten characters of the buffer.
void AppendDigits(UString& AText, unsigned AValue, int ACount) {
  char16_t Buffer[10];
  for (int I = ACount - 1; I >= 0; --I) {
    Buffer[I] = static_cast<char16_t>(u'0' + AValue % 10);
    AValue /= 10;
  }
  AText.append(Buffer, static_cast<std::size_t>(ACount));
}

void AppendDate(UString& AText, TDateTime AValue) {
  std::uint16_t Year = 0, Month = 0, Day = 0;
  DecodeDate(AValue, Year, Month, Day);
  AppendDigits(AText, Year, 4);
  AppendDigits(AText, Month, 2);
  AppendDigits(AText, Day, 2);
}

void AppendTime(UString& AText, TDateTime AValue, bool AWithSeconds) {
  std::uint16_t Hour = 0, Minute = 0, Second = 0, MSec = 0;
  DecodeTime(AValue, Hour, Minute, Second, MSec);
  AppendDigits(AText, Hour, 2);
  AppendDigits(AText, Minute, 2);
  if (AWithSeconds) {
    AppendDigits(AText, Second, 2);
  }
}

// Takes four bits at a time from the top digit down, so the width is fixed: 0x2F with four digits
// gives "002f". Bits above the requested digits are left out.
void AppendHex(UString& AText, std::uint64_t AValue, int ADigits) {
  for (int I = ADigits - 1; I >= 0; --I) {
    AText.push_back(LowerHexDigits[(AValue >> (4 * I)) & 15]);
  }
}

PObject NewObject() {
  return std::make_shared<TTesselJSONObject>();
}
PArray NewArray() {
  return std::make_shared<TTesselJSONArray>();
}

// A value within 32 bits becomes a native number node. A larger one, such as 3000000000 against
// the limit of 2147483647, is handed over as its decimal text, since the cast to 32 bits would
// change it.
std::shared_ptr<TTesselJSONNumber> Number(std::int64_t AValue) {
  if (AValue >= INT32_MIN && AValue <= INT32_MAX) {
    return std::make_shared<TTesselJSONNumber>(static_cast<std::int32_t>(AValue));
  }
  return std::make_shared<TTesselJSONNumber>(IntToStr(AValue));
}

// The string of a member name, one per name and thread, which every pair of
// that name shares: a document names a few dozen members a quarter of a
// million times, and a string of its own for each pair was a third of the
// tree's allocations. The model holds children by shared reference, and a
// name in a tree is never changed.
// Texts hashed as views, so that a map of texts is asked without a copy.
struct TTextHash {
  using is_transparent = void;
  std::size_t operator()(UStringView AText) const noexcept {
    return std::hash<UStringView>()(AText);
  }
};

std::shared_ptr<TTesselJSONString> MemberName(UStringView AName) {
  thread_local std::unordered_map<UString, std::shared_ptr<TTesselJSONString>, TTextHash,
                                  std::equal_to<>>
      Names;
  if (const auto Found = Names.find(AName); Found != Names.end()) {
    return Found->second;
  }
  // The export's names are its own literals; a caller's names are not
  // bounded by it.
  if (Names.size() >= 1024) {
    // This drops the map's own references and nothing else: trees already built hold their name
    // strings by shared pointer and keep them. A name met again afterwards gets a second string,
    // which costs some sharing but leaves the document the same.
    Names.clear();
  }
  return Names.emplace(UString(AName), std::make_shared<TTesselJSONString>(UString(AName)))
      .first->second;
}

// As TTesselJSONObject::AddPair: nothing for an empty name or a nil value.
void AddMember(TTesselJSONObject& ANode, UStringView AName,
               std::shared_ptr<TTesselJSONValue> AValue) {
  if (!AName.empty() && AValue) {
    ANode.AddPair(MemberName(AName), std::move(AValue));
  }
}

// The member names of the document are plain ASCII and need no escaping.
void Str(TTesselJSONObject& ANode, UStringView AName, UStringView AValue) {
  TVELJSONExport::AddNode(ANode, AName, AValue);
}
void Num(TTesselJSONObject& ANode, UStringView AName, std::int64_t AValue) {
  AddMember(ANode, AName, Number(AValue));
}
// Writes the member for true alone; a reader has to take a missing member as false.
void TrueMember(TTesselJSONObject& ANode, UStringView AName, bool AValue) {
  if (AValue) {
    AddMember(ANode, AName, std::make_shared<TTesselJSONTrue>());
  }
}
void Member(TTesselJSONObject& ANode, UStringView AName, std::shared_ptr<TTesselJSONValue> AValue) {
  AddMember(ANode, AName, std::move(AValue));
}
// JSONColorText gives an empty text for the two colours that stand for none, and Str then leaves
// the member out.
void ColorMember(TTesselJSONObject& ANode, UStringView AName, TColor AColor) {
  Str(ANode, AName, JSONColorText(AColor));
}
// A zero date still writes a member, because JSONDateText gives eight digits for it as well.
// AddDateTime is the one that leaves zero out.
void DateMember(TTesselJSONObject& ANode, UStringView AName, TDateTime AValue) {
  Str(ANode, AName, JSONDateText(AValue));
}
void TimeMember(TTesselJSONObject& ANode, UStringView AName, TDateTime AValue) {
  Str(ANode, AName, JSONTimeText(AValue));
}

PArray Ids(const TTesselDataList& AList) {
  PArray Result = NewArray();
  for (TTesselDataObject* const Item : AList) {
    Result->Add(JSONIdText(Item));
  }
  return Result;
}
// An empty list leaves no member at all, so a reader meets either a filled array or nothing.
void IdsMember(TTesselJSONObject& ANode, UStringView AName, const TTesselDataList& AList) {
  if (!AList.IsEmpty()) {
    Member(ANode, AName, Ids(AList));
  }
}
// A null object has an empty ID text and therefore no member, which lets callers pass optional
// references without testing them.
void IdMember(TTesselJSONObject& ANode, UStringView AName,
              const TTesselDataAbstractObject* AnObject) {
  Str(ANode, AName, JSONIdText(AnObject));
}

// An entry can count as changed without a change object, through Changes() alone. Code that runs
// after this test must therefore still expect Aenderung() to be null.
bool HasChange(const TVELPlaneintrag& AnEntry) {
  return AnEntry.Aenderung() != nullptr || AnEntry.Changes();
}

// The change type of the document: the kind of the entry's first change,
// else how a substitution is left unfilled.
std::int32_t ChangeType(const TVELPlaneintrag& AnEntry) {
  const TVELAenderung* const Change = AnEntry.Aenderung();
  // Reached for an entry whose change shows through Changes() alone. It shares the value 6 with
  // the unfilled substitutions at the end, and Collect leaves out entries of type 6 when lessons
  // are not exported.
  if (Change == nullptr) {
    return 6;
  }
  if (Change->Is<TVELRaumaenderung>()) {
    return 1;
  }
  if (Change->Is<TVELZuweisung>()) {
    return 2;
  }
  if (Change->Is<TVELZusatzunterricht>()) {
    return 3;
  }
  if (Change->Is<TVELMitteilung>()) {
    return 4;
  }
  if (Change->Is<TVELAufsichtsVertretung>()) {
    return 5;
  }
  // What is left here and is not an unfilled substitution gets 0. The codes 6, 7 and 8 below
  // separate the unfilled ones by their feature.
  if (!IsUnbesetzteVertretung(Change)) {
    return 0;
  }
  const auto* const Substitution = dynamic_cast<const TVELVertretung*>(Change);
  if (Substitution == nullptr) {
    return 6;
  }
  switch (Substitution->Vertretungsmerkmal()) {
  case TVELVertretungsmerkmal::vmKlasseFrei:
    return 7;
  case TVELVertretungsmerkmal::vmKlasseFehlt:
    return 8;
  default:
    return 6;
  }
}

// "cancelled" and "cancelReasonCode" of a change.
void Cancellation(TTesselJSONObject& ANode, const TVELAenderung* AChange) {
  // Stays empty while nothing is cancelled, and then neither member is written. It also stays
  // empty for a null change, since each cast of null fails; the access to AChange at the end is
  // therefore reached with a real object only.
  UStringView Value;
  if (const auto* const Substitution = dynamic_cast<const TVELVertretung*>(AChange)) {
    switch (Substitution->Vertretungsmerkmal()) {
    case TVELVertretungsmerkmal::vmFaelltAus:
      Value = u"lessonCancelled";
      break;
    case TVELVertretungsmerkmal::vmKlasseFrei:
      Value = u"classFree";
      break;
    case TVELVertretungsmerkmal::vmEntfaellt:
      // The clients know the value in this spelling.
      Value = u"substititonCancelled";
      break;
    default:
      break;
    }
    // Tested after the switch so that it overrides it: a substitution with vmFaelltAus whose
    // absence reason is vaWeggezogen is first set to "lessonCancelled" and ends as "movedAway".
    if (Substitution->Fehlstellengrund() == TVELFehlstellengrund::vaWeggezogen ||
        Substitution->Vertretungsmerkmal() == TVELVertretungsmerkmal::vmWeggezogen) {
      Value = u"movedAway";
    }
  } else if (const auto* const Standin = dynamic_cast<const TVELAufsichtsVertretung*>(AChange)) {
    if (Standin->KeineVertretung()) {
      Value = u"substitutionCancelled";
    }
  } else if (const auto* const RoomChange = dynamic_cast<const TVELRaumaenderung*>(AChange)) {
    if (RoomChange->Entfaellt()) {
      Value = u"substitutionCancelled";
    }
  }
  if (!Value.empty()) {
    Str(ANode, u"cancelled", Value);
    Str(ANode, u"cancelReasonCode", GetSchluesselKuerzel(AChange->Vertretungsentfall()));
  }
}

// The key of the take-over test: an entry's span and its lesson or change.
struct TEntryKey {
  // Start and Finish hold the bit patterns that KeyBits makes of the times, not day numbers, so
  // they serve for equality and not for ordering.
  std::uint64_t Start;
  std::uint64_t Finish;
  const void* Ref;
};
// Equal spans compare by value, as the numbers compare: 0 and -0 alike.
std::uint64_t KeyBits(TVELDateTime AValue) {
  // A negative zero has its sign bit set, so its raw bits would be 0x8000000000000000 and miss the
  // entry stored for plain zero. Other equal values have equal bits.
  return AValue == 0 ? 0 : std::bit_cast<std::uint64_t>(AValue);
}

// A multiset of keys: several entries of the list may come to share one.
class TEntryKeys {
public:
  // Looks up without creating a slot. A count of zero means absent as well, because Erase lowers
  // the count and leaves the slot in the table.
  bool Contains(const TEntryKey& AKey) const {
    const int* const Count = FCounts.Find(Parts(AKey));
    return Count != nullptr && *Count > 0;
  }
  void Insert(const TEntryKey& AKey) { ++FCounts[Parts(AKey)]; }
  // Takes away one occurrence, so that two entries with the same key can be removed one by one. A
  // key that was not inserted stays at zero and does not go negative.
  void Erase(const TEntryKey& AKey) {
    if (int& Count = FCounts[Parts(AKey)]; Count > 0) {
      --Count;
    }
  }

private:
  // Initialisation in braces permits no narrowing, so this builds only where a pointer-sized
  // integer can hold the 64 bits of a time.
  static std::array<std::uintptr_t, 3> Parts(const TEntryKey& AKey) noexcept {
    return {AKey.Start, AKey.Finish, VELPointerKey(AKey.Ref)};
  }

  TVELPointerTable<int, 3> FCounts;
};

} // namespace

// --- Values --------------------------------------------------------------------------------------

UString JSONEscape(UStringView AText) {
  const auto Special = [](char16_t C) {
    return C < 0x20 || C == u'"' || C == u'\\';
  };
  // Most of the work is avoided for text without special characters. The test must name each
  // character the loop treats specially, the dropped carriage return included, or such a character
  // would slip through unescaped.
  if (std::none_of(AText.begin(), AText.end(), Special)) {
    return UString(AText);
  }
  UString Result;
  Result.reserve(AText.size() + 8);
  for (const char16_t C : AText) {
    switch (C) {
    case u'\t':
      Result += u"\\t";
      break;
    case u'\n':
      Result += u"\\n";
      break;
    case u'\f':
      Result += u"\\f";
      break;
    case u'\r':
      break;
    case u'"':
      Result += u"\\\"";
      break;
    case u'\\':
      Result += u"\\\\";
      break;
    default:
      // The remaining control characters become a four-digit escape. The value is below 0x20, so
      // the first two digits are always 00: 0x1F gives the digits 1 and F after them.
      if (C < 0x20) {
        Result += u"\\u00";
        Result.push_back(HexDigits[C >> 4]);
        Result.push_back(HexDigits[C & 15]);
      } else {
        Result.push_back(C);
      }
      break;
    }
  }
  return Result;
}

// Gives the usual grouping of 8, 4, 4, 4 and 12 lower-case digits without braces; the 36
// characters reserved are 32 digits and 4 hyphens. The first two bytes of D4 form the fourth group
// and the rest the fifth.
UString JSONGuidText(const TGUID& AGuid) {
  UString Result;
  Result.reserve(36);
  AppendHex(Result, AGuid.D1, 8);
  Result.push_back(u'-');
  AppendHex(Result, AGuid.D2, 4);
  Result.push_back(u'-');
  AppendHex(Result, AGuid.D3, 4);
  Result.push_back(u'-');
  AppendHex(Result, AGuid.D4[0], 2);
  AppendHex(Result, AGuid.D4[1], 2);
  Result.push_back(u'-');
  for (std::size_t I = 2; I < AGuid.D4.size(); ++I) {
    AppendHex(Result, AGuid.D4[I], 2);
  }
  return Result;
}

// Gives an empty text for a null object. The members written through IdMember and SharedIdMember
// rely on this to leave missing references out.
UString JSONIdText(const TTesselDataAbstractObject* AnObject) {
  return AnObject != nullptr ? JSONGuidText(AnObject->ID()) : UString();
}

// Year, month and day as eight digits without separators. With the fixed widths, texts of this
// form sort as their dates do.
UString JSONDateText(TDateTime AValue) {
  UString Result;
  Result.reserve(8);
  AppendDate(Result, AValue);
  return Result;
}

// Hour and minute as four digits. Seconds are cut off and not rounded, so five past eight and 59
// seconds gives "0805".
UString JSONTimeText(TDateTime AValue) {
  UString Result;
  Result.reserve(4);
  AppendTime(Result, AValue, false);
  return Result;
}

// The date's eight digits followed by hour, minute and second in six, which makes the 14
// characters reserved.
UString JSONStampText(TDateTime AValue) {
  UString Result;
  Result.reserve(14);
  AppendDate(Result, AValue);
  AppendTime(Result, AValue, true);
  return Result;
}

UString JSONColorText(TColor AColor) {
  if (AColor == VELNoColor || AColor == VELWindowColor) {
    return UString();
  }
  return ColorToHTML(AColor);
}

// --- The build -----------------------------------------------------------------------------------

// The state of one build: the objects written and related to them (the
// marks), the entry list with the keys of its take-over test, the courses
// met, the lessons collected, the supervision list. It lives as long as the
// build and writes only to its exporter and its own objects.
class TVELJSONExport::TBuild {
public:
  // Reads the period from the exporter, so ComputeInputs must have run first. The two longest
  // durations are worked out once here, because Collect hands them to the entry search again for
  // each object.
  explicit TBuild(TVELJSONExport& AnExport)
      : X(AnExport), Plan(AnExport.FPlan), Settings(AnExport.FPlan.Einstellungen()),
        Today(AnExport.FContext.Today()) {
    Options.IntegriereKlassen = true;
    Options.Heute = Today;
    LongestChange = GetLaengsteAenderungsdauer(Plan.Aenderungen());
    LongestAssignment = GetLaengsteAenderungsdauer(Plan.Zuweisungen());
    From = VELDateOf(X.FStart);
    // The upper bound is exclusive. If the period finishes at noon on day 1010, To is 1011 and the
    // whole of day 1010 still lies inside.
    To = VELDateOf(X.FFinish) + 1;
  }

  void Run(TTesselJSONObject& ARoot) {
    PObject About = NewObject();
    WriteAbout(*About);
    Member(ARoot, u"about", About);
    PObject Result = NewObject();
    // The object joins the root before it is filled. The tree holds it by shared reference, so
    // what the steps below add to it appears in the document.
    Member(ARoot, u"result", Result);

    WriteReasons(*Result);
    WriteTimeframes(*Result);
    // Built before "firstLesson" is written, because the lesson passes inside it are what lower
    // FPlanStart to the earliest entry. Writing the members in the order of their creation would
    // give a start not yet worked out.
    PObject Schedule = DisplaySchedule();
    Str(*Result, u"firstLesson", FormatISODateTime(true, X.FPlanStart));
    Member(*Result, u"displaySchedule", Schedule);
    // Has to run before the entries are cleared, as it tells from them which objects take part in
    // the schedule.
    if (X.XMLTypes.Contains(TVELXMLType::xmlAbsences)) {
      WriteAbsences(*Result);
    }
    WriteCourses(*Result);
    // The entries and the courses met are not needed any more.
    Entries.Clear();
    CourseList.clear();
    // Last on purpose: under filtering a teacher, class, room or subject is written if it was
    // marked, and the schedule, the absences and the courses above set those marks. A new section
    // that names such objects must mark them and stand before this call.
    WriteMasterData(*Result);
  }

private:
  // --- Marks and filters ---
  void Mark(const TTesselDataObject* AnObject) {
    if (X.FFiltering && AnObject != nullptr) {
      Marks.insert(AnObject);
    }
  }
  void MarkAll(const TTesselDataList& AList) {
    if (!X.FFiltering) {
      return;
    }
    for (TTesselDataObject* const Item : AList) {
      Marks.insert(Item);
    }
  }
  void MarkBuildings(const TTesselDataList& ARooms) {
    if (!X.FFiltering) {
      return;
    }
    for (TTesselDataObject* const Item : ARooms) {
      Mark(static_cast<const TVELRaum*>(Item)->Gebaeude());
    }
  }
  // The objects a written lesson or supervision entry names.
  void MarkEntry(const TVELPlaneintrag& E) {
    if (!X.FFiltering) {
      return;
    }
    // Covers the regular objects, the new ones and the missing ones alike, because LessonChange
    // and SupervisionEntry name them by code and a reader needs the matching master data to
    // resolve a code.
    MarkAll(E.Faecher());
    MarkAll(E.Klassen());
    MarkAll(E.Lehrer());
    MarkAll(E.Raeume());
    MarkBuildings(E.Raeume());
    MarkAll(E.NeueFaecher());
    MarkAll(E.NeueKlassen());
    MarkAll(E.NeueLehrer());
    MarkAll(E.NeueRaeume());
    MarkAll(E.FehlendeFaecher());
    MarkAll(E.FehlendeKlassen());
    MarkAll(E.FehlendeLehrer());
    MarkAll(E.FehlendeRaeume());
    if (E.Termin() != nullptr && E.Termin()->Veranstaltung() != nullptr) {
      MarkAll(E.Termin()->Veranstaltung()->Schueler());
    }
  }

  // The selection's team filter.
  bool PassesTeamFilter(const TVELStammobjekt& AnObject) const {
    const TVELStammobjektliste& Selection = X.Auswahl();
    // The first item decides whether the selection is one of teams. An empty selection or one that
    // begins with something else filters nothing; a team selection lets an object pass as soon as
    // one of its teams matches.
    if (Selection.IsEmpty() || !Selection.GetItem(0)->Is<TVELTeam>()) {
      return true;
    }
    for (TTesselDataObject* const Item : Selection) {
      if (const auto* const Team = dynamic_cast<const TVELTeam*>(Item)) {
        if (IsInTeam(AnObject, Team)) {
          return true;
        }
      }
    }
    return false;
  }

  // --- About ---
  void WriteAbout(TTesselJSONObject& A) {
    const TVELBesitzer& Owner = Plan.Besitzer();
    Str(A, u"eTag", IntToStr(Plan.FileVersion()));
    Str(A, u"schemaVersion", u"0");
    Str(A, u"server", LoadResString(SVELProduktName));
    Str(A, u"serverVersion", X.FContext.Versions().VersionText);
    // Read once, so that the date and the time of the stamp belong to the same moment even around
    // midnight.
    const TDateTime Now = X.FContext.Now();
    Str(A, u"serverTimeStamp", JSONDateText(Now) + u" " + JSONTimeText(Now));
    Str(A, u"ownerDisplayname", Owner.DisplayName());
    Str(A, u"ownerName",
        JoinNonEmpty(JoinNonEmpty(Owner.Name1(), Owner.Name2(), u", "), Owner.Name3(), u", "));
    Str(A, u"ownerLocation", Owner.Stadt());
  }

  // --- Reasons and time frames ---
  PArray Reasons(const TVELSchluesselverzeichnis& AKeys) {
    PArray Result = NewArray();
    for (TTesselDataObject* const Item : AKeys) {
      const auto* const Key = static_cast<const TVELSchluessel*>(Item);
      PObject R = NewObject();
      IdMember(*R, u"id", Key);
      Str(*R, u"code", Key->Kuerzel());
      Str(*R, u"description", Key->Bezeichnung());
      if (const auto* const Colored = dynamic_cast<const TVELFarbSchluessel*>(Key)) {
        ColorMember(*R, u"color", Colored->Farbe());
      }
      Result->Add(R);
    }
    return Result;
  }
  void WriteReasons(TTesselJSONObject& R) {
    const TVELVerzeichnisse& Keys = Plan.Verzeichnisse();
    // With the setting paAbsent the teachers' list of reasons is left out of the document. The
    // lists for classes and rooms do not depend on this setting, and AbsenceObject follows the
    // same split for the single absence.
    if (Settings.FehlgruendeAnzeigen() != TVELPublishAbsences::paAbsent) {
      Member(R, u"teacherAbsenceReasons", Reasons(Keys.Lehrerfehlgruende()));
    }
    Member(R, u"classAbsenceReasons", Reasons(Keys.Klassenfehlgruende()));
    Member(R, u"roomAbsenceReasons", Reasons(Keys.Raumfehlgruende()));
  }
  // Writes a frame with its rows in the order of the plan. The code is the link to the master
  // data: an object names its frame in "timeframeCode" by this same text.
  PObject Timeframe(const TVELZeitrahmen& AFrame) {
    PObject F = NewObject();
    Str(*F, u"code", AFrame.Kuerzel());
    Num(*F, u"timeslotFragmentation", AFrame.EinheitenProStd());
    PArray Slots = NewArray();
    for (TTesselDataObject* const Item : AFrame.Zeilen()) {
      const auto* const Row = static_cast<const TVELZeitrahmenzeile*>(Item);
      PObject S = NewObject();
      Str(*S, u"label", Row->Bezeichnung());
      ColorMember(*S, u"color", Row->Trennlinienfarbe());
      TimeMember(*S, u"startTime", Row->Start());
      TimeMember(*S, u"endTime", Row->Ende());
      Slots->Add(S);
    }
    Member(*F, u"timeslots", Slots);
    return F;
  }
  void WriteTimeframes(TTesselJSONObject& R) {
    PArray Frames = NewArray();
    // The frame of the settings comes first, and the plan's own frames follow in their order.
    Frames->Add(Timeframe(Settings.Zeitrahmen()));
    for (TTesselDataObject* const Item : Plan.Zeitrahmen()) {
      Frames->Add(Timeframe(*static_cast<const TVELZeitrahmen*>(Item)));
    }
    Member(R, u"timeframes", Frames);
  }

  // --- Display schedule ---
  PObject DisplaySchedule() {
    PObject S = NewObject();
    IdMember(*S, u"scheduleID", &Plan);
    Str(*S, u"scheduleDescription", Settings.Stundenplantitel());
    PObject Session = NewObject();
    DateMember(*Session, u"startDate", Settings.GueltigVon());
    DateMember(*Session, u"endDate", Settings.GueltigBis());
    Member(*S, u"session", Session);
    PObject Effectivity = NewObject();
    DateMember(*Effectivity, u"startDate", X.FStart);
    DateMember(*Effectivity, u"endDate", X.FFinish);
    Member(*S, u"effectivity", Effectivity);
    PObject Weekspan = NewObject();
    Num(*Weekspan, u"weekdayStart", DayToWeekdayIndex(Settings.Wochenstart()));
    Num(*Weekspan, u"weekdayEnd", DayToWeekdayIndex(Settings.Wochenende()));
    Member(*S, u"weekspan", Weekspan);
    Member(*S, u"display", Display());
    // With neither lessons nor changes asked for, no pass runs. The entry list then stays empty,
    // and with it the absences, which need an object to take part in an entry.
    if (X.XMLTypes.Contains(TVELXMLType::xmlLessons) ||
        X.XMLTypes.Contains(TVELXMLType::xmlChanges)) {
      LessonPasses(*S);
    }
    PArray Events = NewArray();
    for (TTesselDataObject* const Item : Plan.Kalender().Eintraege()) {
      const auto* const Entry = static_cast<const TVELKalendereintrag*>(Item);
      // Entries for their participants only are not published.
      if (Entry->Visibility() == TVELVisibility::velPublic) {
        // Calendar entries are chosen by visibility alone; the export period does not limit them.
        Events->Add(CalendarEntry(*Entry));
      }
    }
    Member(*S, u"eventTimes", Events);
    return S;
  }

  // Passes the display settings on to the client. Most switches are written as the numbers 1 and 0
  // and so are present either way, while "publishSubstMessage" is a member for true alone and is
  // the negation of NoMessage.
  PObject Display() {
    PObject D = NewObject();
    Num(*D, u"posLabel", static_cast<std::int32_t>(Settings.StdAnzeige()));
    Num(*D, u"lessonColor", Settings.Terminfarbe());
    Num(*D, u"lessonGradient", Settings.Terminfarbverlauf());
    Num(*D, u"alwaysLessonTime", Settings.ShowAlwaysTime() ? 1 : 0);
    Num(*D, u"absenceReasons", static_cast<std::int32_t>(Settings.FehlgruendeAnzeigen()));
    Num(*D, u"absReasonCaption", Settings.FehlgrundInCaption() ? 1 : 0);
    Num(*D, u"lessonLayout", Settings.LineWrap() ? 1 : 0);
    Str(*D, u"lessonWeeks", Settings.ZeigeWochen());
    Num(*D, u"publishDays", Settings.PublishDaysScope());
    TrueMember(*D, u"publishSubstMessage", !Settings.NoMessage());
    const TVELColors& Colors = X.FContext.Colors();
    // The table pairs a member name with a pointer to a field of the colour record, so a colour
    // added to the table appears here without a change to this loop. Colours that stand for none
    // are skipped by ColorMember.
    for (const TVELColorKey& Key : VELColorKeys()) {
      ColorMember(*D, Key.Key, Colors.*Key.Field);
    }
    return D;
  }

  // --- Lesson passes ---
  void LessonPasses(TTesselJSONObject& S) {
    const TVELJSONUserData* const User = X.UserData;
    if (User != nullptr && User->HasProfileObject() && !X.Admin && !X.AllLessons) {
      const std::size_t Count = std::min(User->UserProfils().size(), User->UserPolicies().size());
      for (std::size_t I = 0; I < Count; ++I) {
        TVELPlanobjekt* const Object = User->UserProfils()[I];
        const std::int32_t Profile = User->UserPolicies()[I];
        if (Object == nullptr) {
          continue;
        }
        if (Profile == 6 || Profile == 7) {
          // A team or team master sees the teachers of the own teams.
          const auto* const Teacher = dynamic_cast<const TVELLehrer*>(Object);
          if (Teacher == nullptr) {
            continue;
          }
          IndexChanges();
          for (TTesselDataObject* const Item : Plan.Lehrer()) {
            if (MatchesAnyTeam(Item, &Teacher->Teams())) {
              ObjectPass(S, *static_cast<TVELLehrer*>(Item));
            }
          }
        } else {
          ObjectPass(S, *Object);
        }
      }
    } else if (X.Planobjekt != nullptr && !X.AllLessons) {
      ObjectPass(S, *X.Planobjekt);
    } else {
      WholePlanPass(S);
    }
  }

  std::int32_t SupervisionMode() const { return X.SubstitutionsOnly ? 1 : 0; }

  // Collects and writes the timetable of one object. The object is marked up front, so it appears
  // in the master data even when it has no entry in the period. Supervisions are collected for a
  // teacher and for no other kind of object.
  void ObjectPass(TTesselJSONObject& S, TVELPlanobjekt& AnObject) {
    Mark(&AnObject);
    Collect(AnObject, false);
    if (const auto* const Student = dynamic_cast<const TVELSchueler*>(&AnObject)) {
      if (Student->Klasse() != nullptr) {
        // A student's timetable also includes the class's lessons. The flag tells Collect that the
        // class stands in for a student, which narrows the courses taken from its entries.
        Collect(*Student->Klasse(), true);
      }
    }
    WriteLessonTimes(S);
    if (auto* const Teacher = dynamic_cast<TVELLehrer*>(&AnObject)) {
      CollectSupervisions(*Teacher, SupervisionMode(), true, Supervisions, From, To, &Today);
      WriteSupervisionTimes(S);
    }
  }

  // Many objects collect from the plan: their change look-ups go through an
  // index of the plan's changes, made once for the build.
  void IndexChanges() {
    // Runs its body once per build. Options keeps plain pointers to both objects, while the build
    // owns them, so they must live as long as Options is used.
    if (ChangeIndex == nullptr) {
      ChangeIndex = std::make_unique<TVELAenderungsindex>(Plan);
      Options.Aenderungsindex = ChangeIndex.get();
      Integrating = std::make_unique<TVELIntegrierendeKlassen>(Plan);
      Options.IntegrierendeKlassen = Integrating.get();
    }
  }

  // Collects from teachers, classes and rooms in turn. A lesson with one of each is met three
  // times, and the duplicate test in Collect lets it into the entry list once. Going through all
  // three lists also catches entries that have, say, a room but no teacher.
  void WholePlanPass(TTesselJSONObject& S) {
    IndexChanges();
    for (const TTesselDataList* const List :
         {static_cast<const TTesselDataList*>(&Plan.Lehrer()),
          static_cast<const TTesselDataList*>(&Plan.Klassen()),
          static_cast<const TTesselDataList*>(&Plan.Raeume())}) {
      for (TTesselDataObject* const Item : *List) {
        auto* const Object = static_cast<TVELPlanobjekt*>(Item);
        if (PassesTeamFilter(*Object) && !Object->NichtVerfuegbar()) {
          Collect(*Object, false);
        }
      }
    }
    WriteLessonTimes(S);
    // Supervisions belong to the teachers' data, so a whole-plan export that asks for other data
    // types alone does not contain them.
    if (X.DataTypes.Contains(TVELDataType::dtLehrer) ||
        X.DataTypes.Contains(TVELDataType::dtAlle)) {
      CollectPlanSupervisions(Plan, SupervisionMode(), true, Supervisions, From, To, &Today);
      WriteSupervisionTimes(S);
    }
  }

  // Accepts a null list and reports it as having nobody unavailable; the classes of a lesson
  // arrive as a pointer, unlike its teachers and rooms.
  static bool AnyUnavailable(const TTesselDataList* AList) {
    if (AList == nullptr) {
      return false;
    }
    for (TTesselDataObject* const Item : *AList) {
      if (static_cast<const TVELPlanobjekt*>(Item)->NichtVerfuegbar()) {
        return true;
      }
    }
    return false;
  }

  // Two entries are the same if their spans agree and they share the lesson or the change. Either
  // match is enough. An entry with neither a lesson nor a change is not recognised as a duplicate.
  bool IsDuplicate(const TVELPlaneintrag& E) const {
    const std::uint64_t Start = KeyBits(E.Start());
    const std::uint64_t Finish = KeyBits(E.Finish());
    return (E.Termin() != nullptr && LessonKeys.Contains({Start, Finish, E.Termin()})) ||
           (E.Aenderung() != nullptr && ChangeKeys.Contains({Start, Finish, E.Aenderung()}));
  }
  // Reads the entry's start, finish, lesson and change as they are at the moment. Whoever alters
  // one of these on an entry already in the list must call EraseKeys before and InsertKeys after.
  void InsertKeys(const TVELPlaneintrag& E) {
    const std::uint64_t Start = KeyBits(E.Start());
    const std::uint64_t Finish = KeyBits(E.Finish());
    if (E.Termin() != nullptr) {
      LessonKeys.Insert({Start, Finish, E.Termin()});
    }
    if (E.Aenderung() != nullptr) {
      ChangeKeys.Insert({Start, Finish, E.Aenderung()});
    }
  }
  void EraseKeys(const TVELPlaneintrag& E) {
    const std::uint64_t Start = KeyBits(E.Start());
    const std::uint64_t Finish = KeyBits(E.Finish());
    if (E.Termin() != nullptr) {
      LessonKeys.Erase({Start, Finish, E.Termin()});
    }
    if (E.Aenderung() != nullptr) {
      ChangeKeys.Erase({Start, Finish, E.Aenderung()});
    }
  }

  // The candidates of an object; those taken over join the entry list.
  void Collect(TVELPlanobjekt& AnObject, bool AClassOfStudent) {
    const bool Lessons = X.XMLTypes.Contains(TVELXMLType::xmlLessons);
    const bool Changes = X.XMLTypes.Contains(TVELXMLType::xmlChanges);
    TVELPlanEintragListe Candidates(true);
    // With lessons wanted, the search covers the whole timetable and mixes changes in if they are
    // wanted too. Without lessons, changes are looked up on their own, and just for those who may
    // see all substitutions; in other cases the object contributes nothing.
    if (Lessons) {
      // Public only: the apps of students and teachers show the document.
      GetPlaneintraege(AnObject, Changes, true, From, To, Candidates, &Log, AClassOfStudent,
                       MaxPlaneintraege, true, false, LongestChange, LongestAssignment, &Options);
    } else if (X.AllSubstitutions && Changes) {
      const TTesselDataPtr<TVELStammobjektliste> Objects =
          TVELStammobjektliste::Create(nullptr, false);
      Objects->Add(&AnObject);
      GetAenderungsPlaneintraege(Plan, Objects.get(), Candidates, From, To, 3, true, false, true,
                                 &Options);
    } else {
      return;
    }

    // Notes which candidates are kept, by index. Ownership moves in a second step, so the list is
    // not altered while this loop runs through it.
    std::vector<bool> Taken(static_cast<std::size_t>(Candidates.Count()), false);
    for (std::int32_t I = 0; I < Candidates.Count(); ++I) {
      TVELPlaneintrag& C = *Candidates.GetItem(I);
      if (const TVELTermin* const Lesson = C.Termin()) {
        // One unavailable teacher, class or room is enough to leave the whole lesson out. The test
        // stands before the course is noted, so such a lesson does not bring its course into the
        // document either.
        if (AnyUnavailable(&Lesson->Lehrer()) || AnyUnavailable(Lesson->Klassen()) ||
            AnyUnavailable(&Lesson->Raeume())) {
          continue;
        }
        const TVELVeranstaltung* const Event = Lesson->Veranstaltung();
        // The course is noted before the duplicate test below, so it counts even if the entry
        // itself was already taken over from another object. For the class of a student, an entry
        // must also pass IsKlassenPlaneintrag.
        if (Event != nullptr && (!AClassOfStudent || IsKlassenPlaneintrag(&C))) {
          CourseList.insert(Event);
        }
      }
      const bool Changed = HasChange(C);
      // When lessons are exported, a candidate needs no change. Without them it must be changed,
      // and its type must not be 6, which ChangeType gives for an entry without a change object
      // and for unfilled substitutions with no feature of their own.
      if (!(Lessons || (Changes && Changed && ChangeType(C) != 6)) || IsDuplicate(C)) {
        continue;
      }
      // Viewers without the right to see open absences get the entry with its change reset. This
      // happens before InsertKeys, so that the keys are taken from the entry in the state in which
      // it is written.
      if (Changed && !X.OffeneFehlzeiten && IsOffeneFehlzeit(&C)) {
        C.ResetAnderung();
      }
      InsertKeys(C);
      Taken[static_cast<std::size_t>(I)] = true;
    }

    // The entry list takes the entries over; the others go with the
    // candidates.
    std::vector<std::unique_ptr<TVELPlaneintrag>> Items;
    // The room is reserved before anything is moved. Until Clear(false) below, both the candidates
    // and Items hold the entries as theirs; an allocation that threw in between would have them
    // freed twice.
    Items.reserve(Taken.size());
    for (std::int32_t I = 0; I < Candidates.Count(); ++I) {
      Items.emplace_back(Candidates.GetItem(I));
    }
    // Empties the list without deleting its entries, which now belong to Items.
    Candidates.Clear(false);
    for (std::size_t I = 0; I < Items.size(); ++I) {
      if (Taken[I]) {
        // Added first and released afterwards, so the entry has an owner throughout. Entries not
        // taken are deleted with Items at the end of the method.
        Entries.Add(Items[I].get());
        Items[I].release();
      }
    }
  }

  void WriteLessonTimes(TTesselJSONObject& S) {
    // Sorts the list in place, so the order in the document does not depend on the order in which
    // the objects were collected.
    Entries.SortTagLehrerZeit();
    PArray Times = NewArray();
    for (std::int32_t I = 0; I < Entries.Count(); ++I) {
      TVELPlaneintrag& E = *Entries.GetItem(I);
      // Keeps the earliest start of the entries, with 0 meaning none so far. It is looked at
      // before the filter below, so an unchanged lesson counts even when substitutions alone are
      // written.
      if (X.FPlanStart == 0 || X.FPlanStart > E.Start()) {
        X.FPlanStart = E.Start();
      }
      if (const auto* const Message = dynamic_cast<const TVELMitteilung*>(E.Aenderung())) {
        // Once on every school day the message covers within the days of
        // the document, at its time of day. A message that began earlier
        // starts on the first school day of the document.
        EraseKeys(E);
        TVELDate Day = VELDateOf(Message->Start());
        if (Day < From) {
          // Counting one school day on from the day before From makes From itself a possible
          // result.
          Day = IncSchultage(Plan, 1, From - 1, From);
        }
        // Both ends are exclusive, and Day has no time of day. A message from day 100 that ends at
        // 102.0 is written for 100 and 101; one that ends at 102.5 also gets 102.
        while (Day < Message->Ende() && Day < To) {
          // The same entry is reused for each day. LessonEntry makes a new object from its current
          // start, so moving the entry on does not alter what has been written.
          E.SetStart(MoveTimeToDay(E.Start(), Day));
          Times->Add(LessonEntry(E));
          const TVELDate Next = IncSchultage(Plan, 1, Day, 0);
          // Without a later school day the loop has to stop here, since Day would stay where it is
          // and the condition above would hold for good.
          if (!(Next > Day)) {
            break;
          }
          Day = Next;
        }
        InsertKeys(E);
      } else if (HasChange(E) || !X.SubstitutionsOnly) {
        Times->Add(LessonEntry(E));
      }
    }
    Member(S, u"lessonTimes", Times);
  }

  // The dates of an unchanged lesson entry: its weekday in every plan week
  // of its week set (an entry without weeks stands for the week it starts
  // in); nil when the plan has no weeks.
  PArray LessonDates(const TVELPlaneintrag& E) {
    const std::int32_t WeekCount = GetPlanwochenAnzahl(Plan);
    if (WeekCount <= 0) {
      return nullptr;
    }
    TVELWeeks Weeks = E.Wochen();
    // The weeks here are a copy, so adding the week of the start does not alter the entry.
    if (Weeks.IsEmpty()) {
      Weeks.Include(GetPlanwoche(Plan, E.Start()));
    }
    const std::int32_t Day = GetDay(E.Start());
    // Week W takes bit W of a 64-bit mask, which leaves 63 as the highest week it can hold; a
    // shift by 64 would be undefined.
    const std::int32_t Last = std::min({WeekCount, TVELWeeks::MaxNumber, 63});
    std::uint64_t Mask = 0;
    for (std::int32_t W = 1; W <= Last; ++W) {
      if (Weeks.Contains(W)) {
        // Weeks 1 and 3 set bits 1 and 3, which makes the mask 2 + 8 = 10. Bit 0 stays unused.
        Mask |= std::uint64_t{1} << W;
      }
    }
    // One array per weekday and weeks: many lessons share both.
    PArray& Dates = WeekDates[{Mask, static_cast<std::uint32_t>(Day)}];
    // A new slot is empty and is filled once. For the mask 10, two bits are set, so room for two
    // dates is reserved. DateString works on a table of its own, so the reference into WeekDates
    // still holds while the array is filled.
    if (Dates == nullptr) {
      Dates = NewArray();
      Dates->Reserve(static_cast<std::size_t>(std::popcount(Mask)));
      for (std::int32_t W = 1; W <= Last; ++W) {
        if ((Mask >> W) & 1) {
          // Takes the given weekday of plan week W. The list follows the weeks of the lesson and
          // is not cut to the period of the export.
          Dates->AddElement(DateString(GetPlanwochenTag(Plan, W, Day)));
        }
      }
    }
    return Dates;
  }

  // The dates of a changed entry, its day alone: one array per day.
  PArray DayDates(TDateTime AValue) {
    // The array is shared by the changed entries of that day, so it must not be extended for a
    // single one of them.
    PArray& Dates = DayArrays[{DayKey(AValue)}];
    if (Dates == nullptr) {
      Dates = NewArray();
      Dates->AddElement(DateString(AValue));
    }
    return Dates;
  }
  static std::uintptr_t DayKey(TDateTime AValue) {
    std::uint16_t Year = 0, Month = 0, Day = 0;
    DecodeDate(AValue, Year, Month, Day);
    // Puts year, month and day into separate decimal places: year 2000, month 3 and day 9 give
    // 20000309. Different days cannot meet in one key, and the time of day plays no part.
    return static_cast<std::uintptr_t>(Year) * 10000 + Month * 100 + Day;
  }

  // The text of a date of the entries, one string per day of the build: the
  // lessons of a weekday list the same dates of their weeks.
  std::shared_ptr<TTesselJSONString> DateString(TDateTime AValue) {
    std::shared_ptr<TTesselJSONString>& Slot = DateStrings[{DayKey(AValue)}];
    if (Slot == nullptr) {
      Slot = std::make_shared<TTesselJSONString>(JSONDateText(AValue));
    }
    return Slot;
  }

  // The codes of the list's objects, in order, each object's the same
  // string wherever the build names it.
  PArray Codes(const TTesselDataList& AList) {
    PArray Result = NewArray();
    Result->Reserve(static_cast<std::size_t>(AList.Count()));
    for (TTesselDataObject* const Item : AList) {
      // Keyed by the object's address, so two objects that happen to have the same code get a
      // string each. An object with an empty code still fills a place in the array, which keeps
      // the codes in step with the list.
      std::shared_ptr<TTesselJSONString>& Slot = CodeStrings[{VELPointerKey(Item)}];
      if (Slot == nullptr) {
        Slot = std::make_shared<TTesselJSONString>(JSONEscape(GetKuerzel(Item)));
      }
      Result->AddElement(Slot);
    }
    return Result;
  }
  // Written only for a list that is not empty. The codes of up to four
  // objects are one array per objects and build (an entry's classes,
  // teachers, rooms mostly repeat those of many others).
  void CodesMember(TTesselJSONObject& ANode, UStringView AName, const TTesselDataList& AList) {
    const std::int32_t Count = AList.Count();
    if (Count == 0) {
      return;
    }
    // The key below has room for four objects. A longer list gets an array of its own each time,
    // though its strings are still shared.
    if (Count > 4) {
      Member(ANode, AName, Codes(AList));
      return;
    }
    // The count comes first and unused places stay zero: objects a and b give {2, a, b, 0, 0}. The
    // order is part of the key, so b and a lead to another array, as the codes are written in the
    // order of the list.
    std::array<std::uintptr_t, 5> Key{static_cast<std::uintptr_t>(Count)};
    for (std::int32_t I = 0; I < Count; ++I) {
      Key[static_cast<std::size_t>(I) + 1] = VELPointerKey(AList.TTesselDataList::GetItem(I));
    }
    PArray& Slot = CodeArrays[Key];
    if (Slot == nullptr) {
      Slot = Codes(AList);
    }
    SharedPair(ANode, AName, Slot);
  }
  // As IdMember, the object's ID one string for the build (a lesson's or an
  // event's, which many entries name).
  void SharedIdMember(TTesselJSONObject& ANode, UStringView AName,
                      const TTesselDataAbstractObject* AnObject) {
    std::shared_ptr<TTesselJSONString>& Slot = IdStrings[{VELPointerKey(AnObject)}];
    // For a null object the text is empty, the slot stays null and SharedPair writes no member.
    if (Slot == nullptr) {
      if (UString Text = JSONEscape(JSONIdText(AnObject)); !Text.empty()) {
        Slot = std::make_shared<TTesselJSONString>(std::move(Text));
      }
    }
    SharedPair(ANode, AName, Slot);
  }
  // The member name as MemberName gives it, found by where the name's text
  // is (the export's names are literals) and checked against the text kept,
  // so that another text at the same place still gets its own name. The
  // reference lasts until the next call.
  const std::shared_ptr<TTesselJSONString>& SharedName(UStringView AName) {
    TSharedName& Slot = Names[{VELPointerKey(AName.data()), AName.size()}];
    // The length is part of the key, so a kept text is as long as the name asked for and the
    // comparison stays within both. On a new slot the null node ends the test before the empty
    // text would be read.
    if (Slot.Node == nullptr ||
        std::memcmp(Slot.Text.data(), AName.data(), AName.size() * sizeof(char16_t)) != 0) {
      Slot.Text = UString(AName);
      Slot.Node = MemberName(AName);
    }
    return Slot.Node;
  }
  // The member of a value the build shares: one pair per name and value,
  // which every object with that member shares. Nothing for a nil value.
  template <class TValue>
  void SharedPair(TTesselJSONObject& ANode, UStringView AName,
                  const std::shared_ptr<TValue>& AValue) {
    // Tested before the name is looked up, so a missing value leaves neither a name nor a pair
    // behind in the tables.
    if (AName.empty() || AValue == nullptr) {
      return;
    }
    const std::shared_ptr<TTesselJSONString>& Name = SharedName(AName);
    const TTesselJSONValue* const Value = AValue.get();
    std::shared_ptr<TTesselJSONPair>& Slot =
        Pairs[{VELPointerKey(Name.get()), VELPointerKey(Value)}];
    if (Slot == nullptr) {
      Slot = std::make_shared<TTesselJSONPair>(Name, AValue);
    }
    ANode.AddPair(Slot);
  }

  // As Str for a text that many entries repeat (a time, a code, a title):
  // one string per text and build, found by the text as given and escaped
  // when first met.
  void SharedStr(TTesselJSONObject& ANode, UStringView AName, UStringView AValue) {
    if (AValue.empty()) {
      return;
    }
    // Searched with the view, so a text already known is neither copied nor escaped again. The key
    // is the raw text; looking up the escaped form would mean escaping before each search.
    auto Found = TextStrings.find(AValue);
    if (Found == TextStrings.end()) {
      auto Value = std::make_shared<TTesselJSONString>(JSONEscape(AValue));
      Found = TextStrings.emplace(UString(AValue), std::move(Value)).first;
    }
    SharedPair(ANode, AName, Found->second);
  }
  // As Num, one number per value and build.
  void SharedNum(TTesselJSONObject& ANode, UStringView AName, std::int64_t AValue) {
    // The cast wraps a negative number round, which is harmless because the key serves for
    // equality only.
    std::shared_ptr<TTesselJSONNumber>& Slot = Numbers[{static_cast<std::uintptr_t>(AValue)}];
    if (Slot == nullptr) {
      Slot = Number(AValue);
    }
    SharedPair(ANode, AName, Slot);
  }

  // Builds the object for one entry, changed or not. Parts that repeat across entries go through
  // the shared tables, the rest through the plain helpers. The marks are set here, so an entry
  // that is not written does not pull its objects into the master data.
  PObject LessonEntry(const TVELPlaneintrag& E) {
    MarkEntry(E);
    PObject L = NewObject();
    L->Reserve(16); // about as many members as an entry has
    const TVELTermin* const Lesson = E.Termin();
    const TVELAenderung* const Change = E.Aenderung();
    const auto* const Message = dynamic_cast<const TVELMitteilung*>(Change);
    const bool Changed = HasChange(E);
    SharedStr(*L, u"courseTitle", GetFaecherText(E, 1));
    if (Lesson != nullptr) {
      const TVELVeranstaltung* const Event = Lesson->Veranstaltung();
      SharedIdMember(*L, u"lessonRef", Lesson);
      Str(*L, u"courseDescription", GetPlaneintragInfo(E));
      const TVELPeriode* Period = Lesson->Periode();
      // The lesson's own period has priority, and the course's is the fallback.
      if (Period == nullptr && Event != nullptr) {
        Period = Event->Periode();
      }
      SharedStr(*L, u"periodCode", GetKuerzel(Period));
      // Zero stands for no value here, so the member is left out.
      if (Lesson->Schiene() != 0) {
        SharedNum(*L, u"level", Lesson->Schiene());
      }
      SharedStr(*L, u"lessonBlock", Lesson->BlockID());
      SharedIdMember(*L, u"courseRef", Event);
    }
    // A changed entry applies to its own day, an unchanged lesson to that weekday in each of its
    // weeks. An unchanged entry without a lesson gets no dates, nor does a lesson in a plan
    // without weeks, for which LessonDates returns null.
    if (Changed) {
      SharedPair(*L, u"dates", DayDates(E.Start()));
    } else if (Lesson != nullptr) {
      SharedPair(*L, u"dates", LessonDates(E));
    }
    SharedStr(*L, u"startTime", JSONTimeText(E.Start()));
    // An all-day message ends at "2400". The finish of the entry could not give this text, since a
    // time of day runs from 0000 to 2359.
    SharedStr(*L, u"endTime",
              Message != nullptr && Message->Ganztaegig() ? UString(u"2400")
                                                          : JSONTimeText(E.Finish()));
    SharedStr(*L, u"subjectCode",
              Lesson != nullptr ? GetKuerzel(Lesson->Fach()) : GetListText(E.Faecher(), 1));
    // For a message, a missing member means that it is for all classes or all teachers. That is
    // why Codes is used here and not CodesMember: if the message is not for all and names nobody,
    // an empty array is written, which a reader can tell from the missing one.
    if (Message != nullptr) {
      if (!Message->AlleKlassen()) {
        Member(*L, u"classCodes", Codes(E.Klassen()));
      }
      if (!Message->AlleLehrer()) {
        Member(*L, u"teacherCodes", Codes(E.Lehrer()));
      }
    } else {
      CodesMember(*L, u"classCodes", E.Klassen());
      CodesMember(*L, u"teacherCodes", E.Lehrer());
    }
    CodesMember(*L, u"roomCodes", E.Raeume());
    // The distinct buildings of the rooms, in the rooms' order (as
    // GetGebaeudeListe gives them, without making a list per entry).
    std::vector<const TVELGebaeude*> Buildings;
    for (TTesselDataObject* const Item : E.Raeume()) {
      const TVELGebaeude* const Building = static_cast<const TVELRaum*>(Item)->Gebaeude();
      // Rooms without a building are passed over. A linear search will do, as the list holds no
      // more than the buildings of one entry's rooms.
      if (Building != nullptr &&
          std::find(Buildings.begin(), Buildings.end(), Building) == Buildings.end()) {
        Buildings.push_back(Building);
      }
    }
    if (!Buildings.empty()) {
      PArray BuildingCodes = NewArray();
      for (const TVELGebaeude* const Building : Buildings) {
        BuildingCodes->Add(JSONEscape(Building->Kuerzel()));
      }
      Member(*L, u"buildingCodes", BuildingCodes);
    }
    IdsMember(*L, u"studentRefs", E.Schueler());
    if (Changed) {
      SharedStr(*L, u"newSubjectCode", GetListText(E.NeueFaecher(), 1));
      // Present for changed entries only, so a client can tell a changed lesson by this member.
      Member(*L, u"changes", LessonChange(E));
    }
    return L;
  }

  // Describes what differs from the regular lesson. The change object may be null, when Changes()
  // alone marks the entry as changed; the caption, the type 6 and the code lists are then still
  // handled, and the parts that read the change are skipped.
  PObject LessonChange(const TVELPlaneintrag& E) {
    PObject C = NewObject();
    C->Reserve(8);
    const TVELAenderung* const Change = E.Aenderung();
    SharedStr(*C, u"caption", GetVertretungslisteStatusText(Plan, E, nullptr, false));
    SharedNum(*C, u"changeType", ChangeType(E));
    CodesMember(*C, u"newClassCodes", E.NeueKlassen());
    CodesMember(*C, u"absentClassCodes", E.FehlendeKlassen());
    CodesMember(*C, u"newTeacherCodes", E.NeueLehrer());
    CodesMember(*C, u"absentTeacherCodes", E.FehlendeLehrer());
    CodesMember(*C, u"newRoomCodes", E.NeueRaeume());
    CodesMember(*C, u"absentRoomCodes", E.FehlendeRaeume());
    if (const auto* const Substitution = dynamic_cast<const TVELVertretung*>(Change)) {
      const TVELVertretungsmerkmal Feature = Substitution->Vertretungsmerkmal();
      // The same date field serves both directions. For a lesson brought forward it is written as
      // the date the lesson came from, for one moved away as the date it goes to.
      if (Feature == TVELVertretungsmerkmal::vmVorgezogen) {
        DateMember(*C, u"oldDate", Substitution->NeuesTerminDatum());
        TimeMember(*C, u"oldStartTime", Substitution->NeuesTerminDatum());
      } else if (Feature == TVELVertretungsmerkmal::vmWeggezogen) {
        DateMember(*C, u"newDate", Substitution->NeuesTerminDatum());
        TimeMember(*C, u"newStartTime", Substitution->NeuesTerminDatum());
      }
      const TVELFehlzeit* const Absence = Substitution->Fehlzeit();
      if (Absence != nullptr) {
        if (Absence->Is<TVELLehrerfehlzeit>()) {
          Str(*C, u"reasonType", u"teacherAbsence");
        } else if (Absence->Is<TVELKlassenfehlzeit>()) {
          Str(*C, u"reasonType", u"classAbsence");
        } else if (Absence->Is<TVELRaumfehlzeit>()) {
          Str(*C, u"reasonType", u"roomAbsence");
        }
      }
      Str(*C, u"reasonCode", GetFehlgrundAnzeige(Absence));
    }
    if (Change != nullptr) {
      Str(*C, u"information", Change->Information());
      Str(*C, u"message", Change->Mitteilung());
      SharedStr(*C, u"lessonTitle", GetFaecherText(E, 1));
      Cancellation(*C, Change);
      Str(*C, u"modified", JSONStampText(Change->Modified()));
    }
    return C;
  }

  // --- Supervisions ---
  struct TSupervisionKey {
    // Entries that agree in these four values differ in their date alone and can be written as one
    // object with several dates. The comparison takes the fields one by one, so a field added here
    // splits the groups further.
    const void* Change;
    const void* Teacher;
    std::int64_t TimeOfDay;
    std::int32_t Weekday;
    friend bool operator==(const TSupervisionKey&, const TSupervisionKey&) = default;
  };

  // The time of day is rounded to whole milliseconds, so that small errors in the fractions of
  // different days do not separate equal times: a quarter of a day gives 21600000. An entry
  // without a supervision gets a null teacher.
  static TSupervisionKey SupervisionKey(const TVELPlaneintrag& E) {
    const TVELAufsicht* const Supervision = E.Aufsicht();
    return {E.Aenderung(), Supervision != nullptr ? Supervision->Lehrer() : nullptr,
            std::llround(VELTimeOf(E.Start()) * MillisecondsPerDay), GetDay(E.Start())};
  }

  void WriteSupervisionTimes(TTesselJSONObject& S) {
    // The runs below rely on this order, as they take just the neighbouring entries of one
    // supervision together.
    Supervisions.SortAufsichtWochentagZeit();
    PArray Times = NewArray();
    // An entry takes the dates of the following entries of its supervision
    // (up to the first of another one) that have its change, teacher,
    // weekday and time of day: within such a run each key's first entry
    // stands for all of them.
    std::int32_t I = 0;
    const std::int32_t Count = Supervisions.Count();
    while (I < Count) {
      const TVELAufsicht* const Supervision = Supervisions.GetItem(I)->Aufsicht();
      std::int32_t End = I + 1;
      while (End < Count && Supervisions.GetItem(End)->Aufsicht() == Supervision) {
        ++End;
      }
      struct TGroup {
        TSupervisionKey Key;
        const TVELPlaneintrag* First;
        PArray Dates;
      };
      std::vector<TGroup> Groups;
      for (std::int32_t J = I; J < End; ++J) {
        const TVELPlaneintrag* const E = Supervisions.GetItem(J);
        const TSupervisionKey Key = SupervisionKey(*E);
        const auto Found = std::find_if(Groups.begin(), Groups.end(),
                                        [&Key](const TGroup& G) { return G.Key == Key; });
        if (Found != Groups.end()) {
          Found->Dates->Add(JSONDateText(E->Start()));
        } else {
          Groups.push_back({Key, E, NewArray()});
          Groups.back().Dates->Add(JSONDateText(E->Start()));
        }
      }
      for (const TGroup& G : Groups) {
        Times->Add(SupervisionEntry(*G.First, G.Dates));
      }
      I = End;
    }
    // Must come after the last group is written, because the groups point to entries of this list.
    // It also leaves the list empty for the next object of the same build.
    Supervisions.Clear();
    Member(S, u"supervisionTimes", Times);
  }

  // Writes one group, with the dates collected by the caller; the entry passed in is the group's
  // first and supplies what the others have in common.
  PObject SupervisionEntry(const TVELPlaneintrag& E, const PArray& ADates) {
    MarkEntry(E);
    PObject O = NewObject();
    Member(*O, u"dates", ADates);
    TimeMember(*O, u"startTime", E.Start());
    TimeMember(*O, u"endTime", E.Finish());
    Str(*O, u"supervisionTitle", GetPlaneintragSupervisionText(nullptr, E, true));
    const TVELAufsicht* const Supervision = E.Aufsicht();
    if (Supervision != nullptr) {
      IdMember(*O, u"supervisionRef", Supervision);
      Str(*O, u"areaCode", GetKuerzel(Supervision->Aufsichtsbereich()));
      CodesMember(*O, u"teacherCodes", E.Lehrer());
    }
    const auto* const Standin = dynamic_cast<const TVELAufsichtsVertretung*>(E.Aenderung());
    if (Standin != nullptr && Standin->Lehrer() != nullptr) {
      PObject C = NewObject();
      Num(*C, u"changeType", 5);
      Str(*C, u"information", Standin->Information());
      PArray New = NewArray();
      New->Add(JSONEscape(Standin->Lehrer()->Kuerzel()));
      Member(*C, u"newTeacherCodes", New);
      if (Supervision != nullptr && Supervision->Lehrer() != nullptr) {
        PArray Absent = NewArray();
        Absent->Add(JSONEscape(Supervision->Lehrer()->Kuerzel()));
        Member(*C, u"absentTeacherCodes", Absent);
      }
      Str(*C, u"absenceReasonCode", GetFehlgrundAnzeige(Standin->Fehlzeit()));
      Cancellation(*C, Standin);
      Str(*C, u"message", Standin->Mitteilung());
      Str(*C, u"modified", JSONStampText(Standin->Modified()));
      Member(*O, u"changes", C);
    }
    return O;
  }

  // --- Calendar ---
  PObject CalendarEntry(const TVELKalendereintrag& K) {
    PObject O = NewObject();
    IdMember(*O, u"eventRef", &K);
    DateMember(*O, u"startDate", K.Start());
    TimeMember(*O, u"startTime", K.Start());
    DateMember(*O, u"endDate", K.Ende());
    TimeMember(*O, u"endTime", K.Ende());
    Str(*O, u"eventCaption", K.Anzeige());
    UString Description;
    for (std::int32_t I = 0; I < K.Beschreibung().Count(); ++I) {
      Description += K.Beschreibung()[I];
      // A line feed follows each line, the last one included: the lines A and B become A, line
      // feed, B, line feed. Str escapes them afterwards. Without any lines the text stays empty
      // and the member is left out.
      Description.push_back(u'\n');
    }
    Str(*O, u"eventDescription", Description);
    Str(*O, u"eventLocation", K.Ort());
    Num(*O, u"eventStatus", static_cast<std::int32_t>(K.Status()));
    Str(*O, u"eventCategory", GetSchluesselKuerzel(K.Kategorie()));
    Str(*O, u"eventType", GetKategorieSchluessel(K.Kategorie()));
    TrueMember(*O, u"noLessons", K.Unterrichtsfrei());
    TrueMember(*O, u"wholeDay", K.Ganztaegig());
    const TVELTeilnehmerListe& Members = K.Teilnehmer();
    if (!Members.IsEmpty()) {
      PArray Participants = NewArray();
      for (std::int32_t I = 0; I < Members.Count(); ++I) {
        const TVELDataObject* const Object = Members.GetItem(I)->DataObject();
        // A participant may have no object behind it; there is no ID to write then.
        if (Object == nullptr) {
          continue;
        }
        Participants->Add(JSONIdText(Object));
        // The ID is written for a participant of whatever type, but the mark is set for these four
        // types only. IsWritten asks for a mark on each of them.
        if (Object->Is<TVELKlasse>() || Object->Is<TVELLehrer>() || Object->Is<TVELRaum>() ||
            Object->Is<TVELSchueler>()) {
          Mark(Object);
        }
      }
      Member(*O, u"participants", Participants);
    }
    // The room and the class of the entry are marked although this object does not name them by
    // reference. Either may be null, which Mark allows.
    Mark(K.Raum());
    Mark(K.Klasse());
    return O;
  }

  // --- Absences ---
  void WriteAbsences(TTesselJSONObject& R) {
    // The objects that take part in an entry written.
    std::unordered_set<const TTesselDataObject*> InEntries;
    for (std::int32_t I = 0; I < Entries.Count(); ++I) {
      const TVELPlaneintrag* const E = Entries.GetItem(I);
      for (const TTesselDataList* const List :
           {static_cast<const TTesselDataList*>(&E->Lehrer()),
            static_cast<const TTesselDataList*>(&E->Klassen()),
            static_cast<const TTesselDataList*>(&E->Raeume())}) {
        for (TTesselDataObject* const Item : *List) {
          InEntries.insert(Item);
        }
      }
    }
    // Writes one array for a kind of object, also when it stays empty. The same conditions thus
    // hold for classes, rooms and teachers.
    const auto Write = [&](UStringView AName, const TTesselDataList& AObjects) {
      PArray Absences = NewArray();
      for (TTesselDataObject* const Item : AObjects) {
        const auto* const Object = static_cast<const TVELPlanobjekt*>(Item);
        // An object has to pass the team filter and also appear in one of the collected entries,
        // which keeps a personal export from listing the absences of people outside that
        // timetable.
        if (!PassesTeamFilter(*Object) || !InEntries.contains(Object)) {
          continue;
        }
        for (TTesselDataObject* const AbsenceItem : Object->Fehlzeiten()) {
          const auto* const Absence = static_cast<const TVELFehlzeit*>(AbsenceItem);
          // Three conditions together: the absence touches the period, it is not marked as not
          // public, and it has no open changes, unless the viewer may see open absences.
          if (Overlaps(Absence->Start(), Absence->Ende(), X.FStart, X.FFinish) &&
              !Absence->NotPublic() &&
              (X.OffeneFehlzeiten || !HasOffeneAenderungen(Plan, Absence))) {
            Absences->Add(AbsenceObject(*Absence));
          }
        }
      }
      Member(R, AName, Absences);
    };
    Write(u"classAbsences", Plan.Klassen());
    Write(u"roomAbsences", Plan.Raeume());
    Write(u"teacherAbsences", Plan.Lehrer());
  }

  PObject AbsenceObject(const TVELFehlzeit& A) {
    PObject O = NewObject();
    IdMember(*O, u"id", &A);
    DateMember(*O, u"startDate", A.Start());
    TimeMember(*O, u"startTime", A.Start());
    DateMember(*O, u"endDate", A.Ende());
    TimeMember(*O, u"endTime", A.Ende());
    Str(*O, u"note", A.Bemerkung());
    // Remains null when the settings withhold the reason or the absence has none, and IdMember
    // then writes no "reasonRef".
    const TVELSchluessel* Reason = nullptr;
    if (const auto* const Teacher = dynamic_cast<const TVELLehrerfehlzeit*>(&A)) {
      IdMember(*O, u"teacherRef", Teacher->Lehrer());
      Mark(Teacher->Lehrer());
      // A teacher's reason is given with the setting paAll alone. With a setting other than paAll
      // and paAbsent, the document has the list of reasons but does not say which one applies.
      if (Settings.FehlgruendeAnzeigen() == TVELPublishAbsences::paAll) {
        Reason = Teacher->Fehlgrund();
      }
    } else if (const auto* const Class = dynamic_cast<const TVELKlassenfehlzeit*>(&A)) {
      IdMember(*O, u"classRef", Class->Klasse());
      Mark(Class->Klasse());
      Reason = Class->Fehlgrund();
    } else if (const auto* const Room = dynamic_cast<const TVELRaumfehlzeit*>(&A)) {
      IdMember(*O, u"roomRef", Room->Raum());
      Mark(Room->Raum());
      // The replacement room is marked as well, so that a filtered document contains it among the
      // rooms.
      Mark(Room->NeuerRaum());
      Reason = Room->Fehlgrund();
    }
    IdMember(*O, u"reasonRef", Reason);
    return O;
  }

  // --- Courses and master data ---
  void ExternalIds(TTesselJSONObject& O, const TVELDataObject& AnObject) {
    // Objects without a custom ID get no member, so a reader must not expect the array to be
    // there.
    if (AnObject.CustomID().empty()) {
      return;
    }
    PObject Id = NewObject();
    Str(*Id, u"provider", LoadResString(SVELProduktName));
    Str(*Id, u"id", AnObject.CustomID());
    PArray Ids = NewArray();
    Ids->Add(Id);
    Member(O, u"externalIDs", Ids);
  }

  void WriteCourses(TTesselJSONObject& R) {
    PArray Courses = NewArray();
    for (TTesselDataObject* const Item : Plan.Veranstaltungen()) {
      const auto* const Event = static_cast<const TVELVeranstaltung*>(Item);
      // With the right to all lessons the full list of courses is written. Otherwise it holds
      // those that Collect met among its candidates, in the order of the plan.
      if (!X.AllLessons && !CourseList.contains(Event)) {
        continue;
      }
      PObject C = NewObject();
      IdMember(*C, u"id", Event);
      ExternalIds(*C, *Event);
      Str(*C, u"title", GetVeranstaltungText(Event));
      Str(*C, u"description", Event->Info());
      IdMember(*C, u"subjectRef", Event->Fach());
      IdMember(*C, u"courseTypeRef", Event->Unterrichtsart());
      Str(*C, u"url", Event->Link());
      Str(*C, u"remarks", Event->Bemerkung());
      Str(*C, u"courseNr", Event->VeranstaltungsNr());
      Str(*C, u"group", Event->Gruppe());
      IdsMember(*C, u"studentRefs", Event->Schueler());
      MarkAll(Event->Schueler());
      Courses->Add(C);
    }
    Member(R, u"courses", Courses);
  }

  // Decides on a master-data object in three steps: the team filter, then availability for objects
  // that can be unavailable, then the mark. The mark counts under filtering and for the five types
  // named here; other types pass without one.
  bool IsWritten(const TVELStammobjekt& AnObject) const {
    if (!PassesTeamFilter(AnObject)) {
      return false;
    }
    const auto* const PlanObject = dynamic_cast<const TVELPlanobjekt*>(&AnObject);
    if (PlanObject != nullptr && PlanObject->NichtVerfuegbar()) {
      return false;
    }
    const bool Marked = AnObject.Is<TVELKlasse>() || AnObject.Is<TVELLehrer>() ||
                        AnObject.Is<TVELRaum>() || AnObject.Is<TVELFach>() ||
                        AnObject.Is<TVELSchueler>();
    return !X.FFiltering || !Marked || Marks.contains(&AnObject);
  }

  // "id", "externalIDs" and, for a plan object, "timeframeCode".
  PObject MasterObject(const TVELStammobjekt& AnObject, bool AWithTimeframe) {
    PObject O = NewObject();
    IdMember(*O, u"id", &AnObject);
    ExternalIds(*O, AnObject);
    if (AWithTimeframe) {
      const TVELZeitrahmen* const Frame = AnObject.Timeframe();
      // An object on the plan's default frame gets no code, so a missing member stands for the
      // default.
      if (Frame != nullptr && Frame != Plan.DefaultZeitrahmen()) {
        Str(*O, u"timeframeCode", Frame->Kuerzel());
      }
    }
    return O;
  }
  static PArray TeamRefs(const TTesselDataList& ATeams) { return Ids(ATeams); }

  // Writes a list of master data through a function per type. The cast is not checked, so the type
  // given has to be the one the list really holds. An empty source list leaves no member; a list
  // whose objects are all filtered out leaves an empty array.
  template <class T, class TWrite>
  void MasterList(TTesselJSONObject& R, UStringView AName, const TTesselDataList& AList,
                  TWrite AWrite) {
    if (AList.IsEmpty()) {
      return;
    }
    PArray Objects = NewArray();
    for (TTesselDataObject* const Item : AList) {
      const auto& Object = *static_cast<const T*>(Item);
      if (IsWritten(Object)) {
        Objects->Add(AWrite(Object));
      }
    }
    Member(R, AName, Objects);
  }

  void WriteMasterData(TTesselJSONObject& R) {
    MasterList<TVELLehrer>(R, u"teachers", Plan.Lehrer(), [this](const TVELLehrer& T) {
      PObject O = MasterObject(T, true);
      Str(*O, u"code", GetCaption(&T, 1));
      // When names are withheld, the title and the names are left out, while the ID and the code
      // stay so that lessons can still refer to the teacher.
      if (!X.NoTeacher) {
        Str(*O, u"title", T.Titel());
        Str(*O, u"firstName", T.Vorname());
        Str(*O, u"middleName", T.Mittelname());
        Str(*O, u"lastName", T.Nachname());
      }
      IdsMember(*O, u"teamRefs", T.Teams());
      ColorMember(*O, u"color", T.Farbe());
      return O;
    });
    MasterList<TVELRaum>(R, u"rooms", Plan.Raeume(), [this](const TVELRaum& Room) {
      PObject O = MasterObject(Room, true);
      Str(*O, u"code", GetCaption(&Room, 1));
      Str(*O, u"description", GetName(&Room));
      IdMember(*O, u"buildingRef", Room.Gebaeude());
      Str(*O, u"level", Room.Ebene());
      IdsMember(*O, u"teamRefs", Room.Teams());
      ColorMember(*O, u"color", Room.Farbe());
      return O;
    });
    MasterList<TVELFach>(R, u"subjects", Plan.Faecher(), [this](const TVELFach& Subject) {
      PObject O = MasterObject(Subject, true);
      Str(*O, u"code", GetCaption(&Subject, 1));
      Str(*O, u"description", GetName(&Subject));
      IdsMember(*O, u"teamRefs", Subject.Teams());
      ColorMember(*O, u"color", Subject.Farbe());
      return O;
    });
    MasterList<TVELTeam>(R, u"teams", Plan.Teams(), [this](const TVELTeam& Team) {
      PObject O = MasterObject(Team, false);
      Str(*O, u"code", GetCaption(&Team, 1));
      Str(*O, u"description", GetName(&Team));
      return O;
    });
    MasterList<TVELRessource>(R, u"resources", Plan.Ressourcen(),
                              [this](const TVELRessource& Resource) {
                                PObject O = MasterObject(Resource, true);
                                Str(*O, u"code", GetCaption(&Resource, 1));
                                Str(*O, u"description", GetName(&Resource));
                                ColorMember(*O, u"color", Resource.Farbe());
                                return O;
                              });
    MasterList<TVELGebaeude>(R, u"buildings", Plan.Gebaeude(), [this](const TVELGebaeude& B) {
      PObject O = MasterObject(B, false);
      Str(*O, u"code", GetCaption(&B, 1));
      Str(*O, u"description", GetName(&B));
      Str(*O, u"campus", B.Campus());
      return O;
    });
    MasterList<TVELKlasse>(R, u"classes", Plan.Klassen(), [this](const TVELKlasse& Class) {
      PObject O = MasterObject(Class, true);
      Str(*O, u"code", GetCaption(&Class, 1));
      Str(*O, u"description", GetName(&Class));
      Str(*O, u"school", Class.Schulnummer());
      Str(*O, u"institution", GetSchluesselKuerzel(Class.Schulstelle()));
      ColorMember(*O, u"color", Class.Farbe());
      // A class has one team at most, yet it is written as an array of one, so that "teamRefs" has
      // the same form as on teachers, rooms and subjects.
      if (Class.Team() != nullptr) {
        PArray Teams = NewArray();
        Teams->Add(JSONIdText(Class.Team()));
        Member(*O, u"teamRefs", Teams);
      }
      return O;
    });
  }

  TVELJSONExport& X;
  TVELPlan& Plan;
  const TVELEinstellungen& Settings;
  const TVELDate Today;
  // Handed to the entry searches for each object. After IndexChanges it also points to the two
  // objects below, which the build owns.
  TVELEintragOptionen Options;
  std::unique_ptr<TVELAenderungsindex> ChangeIndex;
  std::unique_ptr<TVELIntegrierendeKlassen> Integrating;
  TVELDateTime LongestChange = 0;
  TVELDateTime LongestAssignment = 0;
  // The days of the period: from the day of Start up to the day after the
  // day of Finish.
  TVELDate From = 0;
  TVELDate To = 0;

  // Addresses of plan objects, compared by identity and empty unless the export filters.
  std::unordered_set<const TTesselDataObject*> Marks;
  TVELPlanEintragListe Entries{true};
  // Lessons and changes have separate tables. Both follow the entry list: each entry taken over
  // has its keys in them, under the start it has now.
  TEntryKeys LessonKeys;
  TEntryKeys ChangeKeys;
  std::unordered_set<const TVELVeranstaltung*> CourseList;
  // Passed along to the entry search from one object to the next, so it is kept for the whole
  // build and not made anew in Collect.
  TVELVisitedSet Log;
  // The strings and nodes the build shares among the entries (the tree is
  // not changed once built, and a node may have several parents).
  TVELPointerTable<std::shared_ptr<TTesselJSONString>, 1> DateStrings;
  // This table and the next are keyed by the addresses of plan objects, so those objects must stay
  // alive and in place until the build ends.
  TVELPointerTable<std::shared_ptr<TTesselJSONString>, 1> CodeStrings;
  TVELPointerTable<std::shared_ptr<TTesselJSONString>, 1> IdStrings;
  std::unordered_map<UString, std::shared_ptr<TTesselJSONString>, TTextHash, std::equal_to<>>
      TextStrings;
  TVELPointerTable<std::shared_ptr<TTesselJSONNumber>, 1> Numbers;
  // The five parts of the key are the number of objects and up to four addresses, as CodesMember
  // sets them.
  TVELPointerTable<PArray, 5> CodeArrays;
  // Keyed by the mask of weeks and the weekday.
  TVELPointerTable<PArray, 2> WeekDates;
  TVELPointerTable<PArray, 1> DayArrays;
  struct TSharedName {
    UString Text;
    std::shared_ptr<TTesselJSONString> Node;
  };
  TVELPointerTable<TSharedName, 2> Names;
  TVELPointerTable<std::shared_ptr<TTesselJSONPair>, 2> Pairs;
  TVELPlanEintragListe Supervisions{true};
};

// --- The exporter --------------------------------------------------------------------------------

TVELJSONExport::TVELJSONExport(TVELPlan& APlan, const TVELExportContext& AContext)
    : FPlan(APlan), FContext(AContext), FAuswahl(TVELStammobjektliste::Create(nullptr, false)) {}

TVELJSONExport::~TVELJSONExport() = default;

// Derives the rights and the period, stores them in the exporter and returns a copy of what
// determines the document. The call thus changes the exporter even if the result is ignored, as
// CreateJSONData does. Without user data the flags remain as the caller set them.
TVELJSONExportInputs TVELJSONExport::ComputeInputs(TVELDateTime AStart, TVELDateTime AFinish) {
  if (UserData != nullptr) {
    const TVELJSONUserData& U = *UserData;
    Admin = U.HasProfile(9);
    // An administrator sees the teachers' names in any case; for others the policy has to be 2.
    NoTeacher = !Admin && U.TeacherNamesPolicy != 2;
    SubstitutionsOnly = U.HasProfile(10);
    AllSubstitutions = U.HasAnyProfile({10, 14});
    AllLessons = U.HasAnyProfile({2, 5, 6, 7, 8, 9, 11, 12, 13, 14});
    OffeneFehlzeiten = U.HasAnyProfile({5, 6, 7, 8, 9, 11, 13, 14});
    // Someone who may see all lessons or all substitutions gets the full master data. For the rest
    // it is cut down to the marked objects.
    FFiltering = !AllLessons && !AllSubstitutions;
  }
  // Weeks begin on Monday whatever the school week: two weeks back from the
  // week asked for, but not before the week the plan's validity begins in.
  const TVELEinstellungen& Settings = FPlan.Einstellungen();
  const TVELDateTime Asked = AStart != 0 ? AStart : FContext.Now();
  // If the week asked for begins on day 1001, two weeks back is day 987. With a validity whose
  // week begins on day 994, the later of the two wins and the export starts on 994.
  FStart = std::max(GetMontag(Settings.GueltigVon()), GetMontag(Asked) - 14);
  // No finish, or one after the validity, becomes the end of the validity.
  FFinish = AFinish == 0 || AFinish > Settings.GueltigBis() ? Settings.GueltigBis() : AFinish;

  TVELJSONExportInputs Inputs;
  Inputs.Admin = Admin;
  Inputs.NoTeacher = NoTeacher;
  Inputs.OffeneFehlzeiten = OffeneFehlzeiten;
  Inputs.AllSubstitutions = AllSubstitutions;
  Inputs.SubstitutionsOnly = SubstitutionsOnly;
  Inputs.AllLessons = AllLessons;
  Inputs.XMLTypes = XMLTypes;
  Inputs.DataTypes = DataTypes;
  Inputs.Start = FStart;
  Inputs.Finish = FFinish;
  Inputs.Heute = FContext.Today();
  // Without a plan object the ID keeps its initial value, which sets a whole-plan export apart
  // from one for a single object.
  if (Planobjekt != nullptr) {
    Inputs.Planobjekt = Planobjekt->ID();
  }
  return Inputs;
}

// Replaces the document held so far. The order is fixed: the inputs before TBuild, whose
// constructor reads the period, and the sorted lists before the run, which writes the master data
// in the order of those lists. The caller has to keep the plan from changing until this returns.
void TVELJSONExport::CreateJSONData(TVELDateTime AStart, TVELDateTime AFinish) {
  FJSONData = std::make_unique<TTesselJSONObject>();
  ComputeInputs(AStart, AFinish);
  // Exports run under the plan's read lock, side by side: the plan keeps its
  // lists sorted (after every load and play-back), so that this reorders
  // nothing that others read.
  assert(FPlan.ListsInOrder());
  FPlan.SortLists();
  TBuild Build(*this);
  Build.Run(*FJSONData);
}

// Needs CreateJSONData to have run; before that, or after Clear, the text is empty. SaveJSONText
// gives an empty JSON object in the same case, so that a saved file still parses.
UString TVELJSONExport::GetJSONText() const {
  return FJSONData != nullptr ? FJSONData->ContentToString() : UString();
}

UString TVELJSONExport::CreateJSONText(TVELDateTime AStart, TVELDateTime AFinish) {
  CreateJSONData(AStart, AFinish);
  return GetJSONText();
}

// Drops the document and the selection. The rights flags, the period and the user data stay, so a
// further export goes by them unless they are set anew.
void TVELJSONExport::Clear() {
  FJSONData.reset();
  FAuswahl->Clear();
}

UString TVELJSONExport::SaveJSONText() const {
  return FJSONData != nullptr ? FJSONData->ToString() : UString(u"{}");
}

// Converts the whole text first and then writes it in one go. The length is counted in UTF-8
// bytes, which can be more than the number of characters.
void TVELJSONExport::SaveJSONToStream(TStream& AStream) const {
  const std::string Text = ToUtf8(SaveJSONText());
  AStream.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
}

void TVELJSONExport::SaveJSONFile(UStringView AFileName) const {
  // Opened for exclusive use, so that others do not read the file while it is half written.
  TTesselFileStream Stream(AFileName, TTesselFileOpenMode::fomCreate,
                           TTesselFileAccessMode::famShareExclusive);
  SaveJSONToStream(Stream);
}

// Adds a text member with its value escaped and returns the node, or null when there was nothing
// to write. Emptiness is tested after escaping: a text of nothing but carriage returns becomes
// empty there and leaves no member.
TTesselJSONObject* TVELJSONExport::AddNode(TTesselJSONObject& ANode, UStringView AName,
                                           UStringView AValue) {
  UString Escaped = JSONEscape(AValue);
  if (Escaped.empty()) {
    return nullptr;
  }
  AddMember(ANode, AName, std::make_shared<TTesselJSONString>(std::move(Escaped)));
  return &ANode;
}

// A value equal to the default is left out, so the reader has to know the same default to restore
// it.
void TVELJSONExport::AddNumber(TTesselJSONObject& ANode, UStringView AName, std::int64_t ADefault,
                               std::int64_t AValue) {
  if (AValue != ADefault) {
    Num(ANode, AName, AValue);
  }
}

// Unlike TrueMember this can also write false, namely when the default is true.
void TVELJSONExport::AddBoolean(TTesselJSONObject& ANode, UStringView AName, bool ADefault,
                                bool AValue) {
  if (AValue != ADefault) {
    ANode.AddPair(UString(AName), AValue);
  }
}

// Zero stands for no time and leaves no member; other values are written down to the second.
void TVELJSONExport::AddDateTime(TTesselJSONObject& ANode, UStringView AName, TDateTime AValue) {
  if (AValue != 0) {
    Str(ANode, AName, JSONStampText(AValue));
  }
}

} // namespace velora
