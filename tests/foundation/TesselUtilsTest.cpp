/*
 * Checks GUID texts, random GUIDs, the joining of two 32-bit halves and the wait cursor. The GUID
 * tests convert in both directions and feed refused texts to three parsing calls that differ in
 * how they report failure. The wait cursor is one shared instance that counts nested starts and
 * drives the installed screen, so its fixture clears that state between tests.
 */
#include "foundation/TesselUtils.h"
#include "support/TestSupport.h"

#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velora {
namespace {

// No two bytes are alike, so a swapped field or byte order shows in the text, where D4 is split
// into two bytes and six.
const TGUID Sample{0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
constexpr UStringView SampleText = u"{0123ABCD-4567-89EF-FEDC-BA9876543210}";

// --- GUID texts ------------------------------------------------------------------

TEST(GuidText, BracedUpperCaseForm) {
  EXPECT_EQ(GUIDToString(Sample), SampleText);
  EXPECT_EQ(GUIDToString(GUID_NULL), u"{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(StringToGUID(SampleText), Sample);
  EXPECT_EQ(StringToGUID(u"{0123abcd-4567-89ef-fedc-ba9876543210}"), Sample);
}

TEST(GuidText, BadTextsAreRefused) {
  const UStringView Bad[] = {
      u"",
      u"0123ABCD-4567-89EF-FEDC-BA9876543210",        // no braces
      u"{0123ABCD-4567-89EF-FEDC-BA987654321G}",      // bad digit
      u"{0123ABCD-4567-89EF-FEDC-BA98765432100}",     // too long
      u"{0123ABCD-4567-89EF-FEDC-BA987654321}",       // too short
      u"{0123ABCD-4567-89EF-FEDCBA9876543210-}",      // hyphen misplaced
      u"{0123ABCD 4567 89EF FEDC BA9876543210}",      // blanks for hyphens
      u"(0123ABCD-4567-89EF-FEDC-BA9876543210)",      // wrong brackets
      u"{+123ABCD-4567-89EF-FEDC-BA9876543210}",      // sign
      u"{0123ABCD-4567-89EF-FEDC-BA987654321\uFF10}", // full-width digit
  };
  // Not all zero, so a parser that clears its output before it fails is caught by the comparison
  // below.
  const TGUID Default{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  for (const UStringView Text : Bad) {
    TGUID Guid = Default;
    EXPECT_FALSE(TryStringToGUID(Text, Guid)) << ToUtf8(Text);
    EXPECT_EQ(Guid, Default) << ToUtf8(Text);
    EXPECT_EQ(StringToGuidDef(Text, Default), Default) << ToUtf8(Text);
    EXPECT_THROW(StringToGUID(Text), EConvertError) << ToUtf8(Text);
  }
  EXPECT_EQ(StringToGuidDef(SampleText, Default), Sample);
}

TEST(GuidText, ErrorNamesTheText) {
  try {
    StringToGUID(u"{nope}");
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), u"'{nope}' ist kein g\u00FCltiger GUID-Wert.");
  }
}

// --- NewGuid, IsNullGuid, MakeInt64 -----------------------------------------------------

TEST(Utils, NewGuidIsRandomVersionFour) {
  // More than one batch of the bytes drawn ahead.
  constexpr int Count = 200;
  std::set<TGUID> Seen;
  for (int I = 0; I < Count; ++I) {
    TGUID Guid;
    ASSERT_EQ(NewGuid(Guid), 0);
    EXPECT_FALSE(IsNullGuid(Guid));
    // The version sits in the top four bits of D3, the variant (binary 10) in the top two bits of
    // D4[0].
    EXPECT_EQ(Guid.D3 >> 12, 4) << ToUtf8(GUIDToString(Guid));
    EXPECT_EQ(Guid.D4[0] >> 6, 2) << ToUtf8(GUIDToString(Guid));
    const UString Text = GUIDToString(Guid);
    // Index 15 is the first digit of the third group: 1 brace + 8 digits + 1 hyphen + 4 digits + 1
    // hyphen come before it.
    EXPECT_EQ(Text[15], u'4');
    EXPECT_EQ(StringToGUID(Text), Guid);
    Seen.insert(Guid);
  }
  EXPECT_EQ(Seen.size(), static_cast<std::size_t>(Count));
}

// The random bytes are drawn ahead: a child made by fork must not hand out
// the identifiers its parent hands out next.
TEST(Utils, NewGuidDiffersAcrossFork) {
  // Drawn before the fork, so that bytes drawn ahead already exist when the child gets its copy of
  // the memory.
  TGUID First;
  ASSERT_EQ(NewGuid(First), 0);
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    TGUID Drawn;
    const bool Sent = NewGuid(Drawn) == 0 && write(Pipe[1], &Drawn, sizeof Drawn) == sizeof Drawn;
    // _exit skips the exit handlers and stdio buffers inherited from the test runner, which would
    // otherwise run or be flushed twice.
    _exit(Sent ? 0 : 1);
  }
  // With the parent's write end closed, read returns 0 if the child ends without writing; left
  // open, it would block forever.
  close(Pipe[1]);
  TGUID FromChild;
  const ssize_t Got = read(Pipe[0], &FromChild, sizeof FromChild);
  close(Pipe[0]);
  int Status = 0;
  // The child is reaped before Got is checked, so a short read does not leave a zombie behind.
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  ASSERT_EQ(Got, static_cast<ssize_t>(sizeof FromChild));
  TGUID Next;
  ASSERT_EQ(NewGuid(Next), 0);
  EXPECT_NE(FromChild, Next);
  EXPECT_NE(FromChild, First);
  EXPECT_EQ(FromChild.D3 >> 12, 4);
}

TEST(Utils, IsNullGuid) {
  EXPECT_TRUE(IsNullGuid(TGUID{}));
  EXPECT_TRUE(IsNullGuid(GUID_NULL));
  TGUID OneBit;
  OneBit.D4[7] = 1;
  EXPECT_FALSE(IsNullGuid(OneBit));
  EXPECT_FALSE(IsNullGuid(Sample));
}

TEST(Utils, MakeInt64) {
  EXPECT_EQ(MakeInt64(0, 0), 0);
  // The low half is unsigned: sign-extending it would turn this result into -1.
  EXPECT_EQ(MakeInt64(0xFFFFFFFFu, 0), 0xFFFFFFFFll);
  EXPECT_EQ(MakeInt64(5, 1), 0x100000005ll);
  EXPECT_EQ(MakeInt64(0xFFFFFFFFu, -1), -1);
  // The high half carries the sign: -1 * 2^32 + 0.
  EXPECT_EQ(MakeInt64(0, -1), -0x100000000ll);
  EXPECT_EQ(MakeInt64(0xFFFFFFFFu, 0x7FFFFFFF), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(MakeInt64(0, std::numeric_limits<std::int32_t>::min()),
            std::numeric_limits<std::int64_t>::min());
}

// --- Wait cursor -----------------------------------------------------------------------------

class TTestScreenCursor : public ITesselScreenCursor {
public:
  TCursor GetCursor() const override { return Current; }
  void SetCursor(TCursor ACursor) override {
    // Shown records only calls made through the interface; a test that assigns Current directly
    // leaves no trace in it.
    Current = ACursor;
    Shown.push_back(ACursor);
  }
  TCursor Current = 7;
  std::vector<TCursor> Shown;
};

class WaitCursorTest : public ::testing::Test {
protected:
  void SetUp() override { TTesselWaitCursor::FreeInstance(); }
  // The test's local screen is already destroyed here, so its pointer is withdrawn before the
  // instance is released.
  void TearDown() override {
    SetScreenCursor(nullptr);
    TTesselWaitCursor::FreeInstance();
  }
};

TEST_F(WaitCursorTest, NestsAndRestoresTheFirstSavedCursor) {
  TTestScreenCursor Screen;
  EXPECT_EQ(SetScreenCursor(&Screen), nullptr);
  TTesselWaitCursor& Cursor = WaitCursor();

  Cursor.Start();
  EXPECT_EQ(Screen.Current, crHourGlass);
  Screen.Current = 3; // the application changes the cursor meanwhile
  // A nested Start neither saves the 3 nor shows the hourglass again; the two entries in Shown
  // confirm it.
  Cursor.Start();
  Cursor.Stop();
  EXPECT_EQ(Cursor.Count(), 1);
  EXPECT_EQ(Screen.Current, 3); // still waiting: nothing restored
  Cursor.Stop();
  EXPECT_EQ(Cursor.Count(), 0);
  EXPECT_EQ(Screen.Current, 7); // the cursor saved by the first Start
  // A surplus Stop leaves the count at 0 and does not restore a second time.
  Cursor.Stop();
  EXPECT_EQ(Cursor.Count(), 0);
  EXPECT_EQ(Screen.Shown, (std::vector<TCursor>{crHourGlass, 7}));
}

TEST_F(WaitCursorTest, CountsWithoutAScreen) {
  TTesselWaitCursor& Cursor = WaitCursor();
  Cursor.Stop();
  EXPECT_EQ(Cursor.Count(), 0);
  Cursor.Start();
  Cursor.Start();
  EXPECT_EQ(Cursor.Count(), 2);
  Cursor.Stop();
  Cursor.Stop();
  EXPECT_EQ(Cursor.Count(), 0);
}

TEST_F(WaitCursorTest, IsASingleton) {
  TTesselWaitCursor& Cursor = WaitCursor();
  EXPECT_EQ(&WaitCursor(), &Cursor);
  EXPECT_THROW(TTesselWaitCursor(), ETesselSingletonError);
  // Cursor refers to the freed instance from here on; the next WaitCursor call creates a new one.
  TTesselWaitCursor::FreeInstance();
  EXPECT_FALSE(TTesselWaitCursor::HasInstance());
  EXPECT_EQ(WaitCursor().Count(), 0);
}

} // namespace
} // namespace velora
