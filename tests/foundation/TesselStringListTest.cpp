/*
 * Exercises the string list in three roles: as a container of lines, as a store of name=value
 * pairs and as a sorted list. Case sensitivity, sorting and duplicate handling are switches on the
 * list that change what later calls do, so the order of calls within a test matters.
 */
#include "foundation/TesselStringList.h"
#include "support/TestSupport.h"

namespace velora {
namespace {

// Goes through Count and the index operator, so the result does not depend on how Text joins
// lines.
std::vector<UString> Lines(const TStrings& L) {
  std::vector<UString> Result;
  for (std::int32_t I = 0; I < L.Count(); ++I) {
    Result.push_back(L[I]);
  }
  return Result;
}

TEST(StringList, TextSplitsAtEveryLineBreakKind) {
  struct TCase {
    UString Text;
    std::vector<UString> Lines;
  };
  // CR LF is one break, a lone CR or LF is one too. A final break ends the last line and opens no
  // empty one, so u"a\r\n\r\nb\r\n" has three lines. The explicit length 3 keeps the embedded
  // zero.
  const TCase Cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\r\n", {u"a"}},
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\nb\rc\r\nd", {u"a", u"b", u"c", u"d"}},
      {u"a\r\n\r\nb\r\n", {u"a", u"", u"b"}},
      {u"\n\r", {u"", u""}}, // LF, then a lone CR
      {UString(u"a\0b", 3), {UString(u"a\0b", 3)}},
  };
  // One list serves all rows, so SetText must replace the old lines.
  TStringList L;
  for (const TCase& C : Cases) {
    L.SetText(C.Text);
    EXPECT_EQ(Lines(L), C.Lines) << ToUtf8(C.Text);
  }
  L.SetText(u"x\ny");
  // Each line gets CR LF, the last one too, so the text does not come back as it was set.
  EXPECT_EQ(L.Text(), u"x\r\ny\r\n");
  L.Clear();
  EXPECT_EQ(L.Text(), u"");
}

TEST(StringList, EditingAndIndexErrors) {
  TStringList L;
  EXPECT_EQ(L.Add(u"b"), 0);
  L.Insert(0, u"a");
  // An index equal to Count is valid for Insert and appends; with two lines, 3 is refused further
  // down.
  L.Insert(2, u"c");
  L.Put(1, u"B");
  EXPECT_EQ(Lines(L), (std::vector<UString>{u"a", u"B", u"c"}));
  L.Delete(0);
  EXPECT_EQ(Lines(L), (std::vector<UString>{u"B", u"c"}));
  try {
    (void)L[2];
    ADD_FAILURE() << "no error";
  } catch (const EStringListError& E) {
    EXPECT_EQ(E.Message(), u"Listenindex \u00FCberschreitet das Maximum (2)");
  }
  EXPECT_THROW(L.Insert(3, u"x"), EStringListError);
  EXPECT_THROW(L.Delete(-1), EStringListError);

  TStringList Copy;
  Copy.Add(u"old");
  Copy.Assign(L);
  EXPECT_EQ(Lines(Copy), Lines(L));
}

TEST(StringList, ComparisonIsExactUnlessCaseInsensitive) {
  TStringList L;
  L.SetText(u"Alpha\nbeta\n\u00C4rger");
  EXPECT_EQ(L.IndexOf(u"alpha"), -1);
  EXPECT_EQ(L.IndexOf(u"beta"), 1);
  L.SetCaseSensitive(false);
  EXPECT_EQ(L.IndexOf(u"ALPHA"), 0);
  EXPECT_EQ(L.IndexOf(u"\u00E4rger"), -1); // only A-Z fold
}

TEST(StringList, NamesAndValues) {
  TStringList L;
  // The first '=' separates name and value, so the value of Host may hold another one.
  L.SetText(u"Port=8080\nHost=a=b\nnoequals\n=empty name");
  EXPECT_EQ(L.Names(0), u"Port");
  EXPECT_EQ(L.ValueFromIndex(1), u"a=b");
  EXPECT_EQ(L.Names(2), u"");
  EXPECT_EQ(L.ValueFromIndex(2), u"");
  EXPECT_EQ(L.Values(u"Host"), u"a=b");
  EXPECT_EQ(L.Values(u"host"), u"");
  // Finds the line that starts with '='. The line u"noequals" comes earlier and Names gives u""
  // for it too, but without '=' it has no name to match.
  EXPECT_EQ(L.Values(u""), u"empty name");
  EXPECT_EQ(L.IndexOfName(u"noequals"), -1);

  L.SetValue(u"Port", u"9090");
  L.SetValue(u"Mode", u"fast");
  EXPECT_EQ(L[0], u"Port=9090");
  // An unknown name is appended, here as the fifth line.
  EXPECT_EQ(L[4], u"Mode=fast");
  L.SetValue(u"Host", u""); // an empty value deletes the line
  EXPECT_EQ(L.IndexOfName(u"Host"), -1);
  EXPECT_EQ(L.Count(), 4);

  L.SetCaseSensitive(false);
  EXPECT_EQ(L.Values(u"PORT"), u"9090");
}

TEST(StringList, SortedAddAndDuplicates) {
  TStringList L;
  L.SetText(u"c\na\nb");
  L.SetSorted(true);
  EXPECT_EQ(Lines(L), (std::vector<UString>{u"a", u"b", u"c"}));
  EXPECT_EQ(L.Add(u"bb"), 2);
  EXPECT_EQ(L.Add(u"b"), 1); // dupIgnore: the existing line's index
  EXPECT_EQ(L.Count(), 4);
  L.SetDuplicates(TDuplicates::dupError);
  try {
    L.Add(u"a");
    ADD_FAILURE() << "no error";
  } catch (const EStringListError& E) {
    EXPECT_EQ(E.Message(), u"Stringliste erlaubt keine Duplikate");
  }
  L.SetDuplicates(TDuplicates::dupAccept);
  // The new line goes in front of its equal, giving a, b, b, bb, c.
  EXPECT_EQ(L.Add(u"b"), 1);
  EXPECT_EQ(L.Count(), 5);
  EXPECT_EQ(L.IndexOf(u"c"), 4);
  // A position chosen by the caller could break the order that Find and Add rely on.
  EXPECT_THROW(L.Insert(0, u"z"), EStringListError);
  EXPECT_THROW(L.Put(0, u"z"), EStringListError);

  // Case-insensitive order keeps lines that compare equal in their order.
  TStringList M;
  M.SetText(u"b\nB\na");
  // Must be set before sorting: an exact comparison would put u"B" in front of u"a".
  M.SetCaseSensitive(false);
  M.SetSorted(true);
  EXPECT_EQ(Lines(M), (std::vector<UString>{u"a", u"b", u"B"}));
  std::int32_t Index;
  EXPECT_TRUE(M.Find(u"B", Index));
  // The first of the equal lines is reported, here u"b".
  EXPECT_EQ(Index, 1);
  EXPECT_FALSE(M.Find(u"c", Index));
  // When nothing is found, Index is where the line would belong; 3 is behind the last line.
  EXPECT_EQ(Index, 3);
  M.SetSorted(false);
  M.Insert(0, u"z"); // unsorted again: placed where told
  EXPECT_EQ(M[0], u"z");
}

} // namespace
} // namespace velora
