/*
 * Runs the foundation registration once, then looks up a fixed list of class names in the class
 * registry. For the names in that list the registry has to return an entry that carries the same
 * name and is not abstract.
 */
#include "foundation/TesselFoundation.h"
#include "foundation/TesselClassReg.h"
#include "support/TestSupport.h"

namespace velora {
namespace {

TEST(Foundation, RegistersEveryPersistentClassByName) {
  RegisterFoundationClasses();
  const char16_t* Names[] = {
      u"TTesselHashMap",      u"TTesselHashSet",      u"TTesselArrayList",     u"TTesselLinkedList",
      u"TTesselReference",    u"TTesselBinary",       u"TTesselBitmap",        u"TTesselIcon",
      u"TTesselBoolean",      u"TTesselChar",         u"TTesselSmallInt",      u"TTesselShortInt",
      u"TTesselLongInt",      u"TTesselInt64",        u"TTesselByte",          u"TTesselWord",
      u"TTesselLongWord",     u"TTesselSingle",       u"TTesselDouble",        u"TTesselExtended",
      u"TTesselCurrency",     u"TTesselDateTime",     u"TTesselString",        u"TTesselUtf8String",
      u"TTesselGuid",         u"TTesselIntegerArray", u"TTesselStack",         u"TTesselQueue",
      u"TTesselPropertyList", u"TTesselMatrix",       u"TTesselLongWordMatrix"};
  for (const char16_t* Name : Names) {
    const TTesselClass* Class = ClassRegistry().GetClass(Name);
    // This stops the test at the first missing name because the checks below dereference Class;
    // those use EXPECT, so one wrong class does not hide the next.
    ASSERT_NE(Class, nullptr) << ToUtf8(Name);
    EXPECT_EQ(Class->Name, UStringView(Name));
    EXPECT_FALSE(Class->IsAbstract()) << ToUtf8(Name);
  }
}

} // namespace
} // namespace velora
