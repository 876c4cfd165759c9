/*
 * Tests the class descriptors and root object defaults, the string hash, the registry that finds
 * classes by name, and the Win32 error wrapper. The small class tree declared first feeds the
 * descriptor, ancestor and registry tests. The registry is one object shared by the whole process,
 * so the test that registers a class takes it out again. Expected messages are compared as exact
 * German text.
 */
#include "foundation/TesselClasses.h"
#include "foundation/TesselClassReg.h"
#include "foundation/TesselHash.h"
#include "platform/Win32Errors.h"
#include "support/TestSupport.h"

#include <cerrno>

namespace velora {
namespace {

class TBase : public TTesselObject {
  VELORA_CLASS(TBase, TTesselObject)
};
class TLeft : public TBase {
  VELORA_CLASS(TLeft, TBase)
};
class TRight : public TBase {
  VELORA_CLASS(TRight, TBase)
};
class TAbstract : public TTesselObject {
  VELORA_CLASS(TAbstract, TTesselObject)
public:
  virtual void Run() = 0;
};
VELORA_IMPLEMENT_CLASS(TBase, TTesselObject)
VELORA_IMPLEMENT_CLASS(TLeft, TBase)
VELORA_IMPLEMENT_CLASS(TRight, TBase)
VELORA_IMPLEMENT_CLASS(TAbstract, TTesselObject)

class THelpers : public TTesselStaticClass {
  VELORA_STATIC_CLASS(THelpers)
public:
  static int Twice(int A) { return 2 * A; }
};

TEST(ObjectRoot, DescriptorsNameAndRelateClasses) {
  TLeft Left;
  EXPECT_EQ(Left.ClassName(), u"TLeft");
  EXPECT_TRUE(Left.Is<TBase>());
  EXPECT_TRUE(Left.Is<TTesselObject>());
  EXPECT_FALSE(Left.Is<TRight>());
  // Create builds the object from the descriptor alone; comparing addresses works because a class
  // has one descriptor object.
  const auto Made = TLeft::StaticClass().Create();
  EXPECT_EQ(&Made->ClassType(), &TLeft::StaticClass());
  EXPECT_TRUE(TAbstract::StaticClass().IsAbstract());
  EXPECT_THROW(TAbstract::StaticClass().Create(), ETesselException);
}

TEST(ObjectRoot, CommonAncestorTable) {
  const TTesselClass& L = TLeft::StaticClass();
  const TTesselClass& R = TRight::StaticClass();
  const TTesselClass& B = TBase::StaticClass();
  EXPECT_EQ(CommonAncestorClass(&L, &R), &B);
  EXPECT_EQ(CommonAncestorClass(&L, &B), &B);
  EXPECT_EQ(CommonAncestorClass(&B, &L), &B);
  EXPECT_EQ(CommonAncestorClass(&L, &L), &L);
  EXPECT_EQ(CommonAncestorClass(&L, &TAbstract::StaticClass()), &TTesselObject::StaticClass());
}

TEST(ObjectRoot, DefaultsOfTheRoot) {
  TBase A, B;
  // Thrown once to check the type, then again below to read the message.
  EXPECT_THROW(A.Assign(&B), ETesselAssignError);
  try {
    A.Assign(&B);
  } catch (const ETesselAssignError& E) {
    EXPECT_EQ(E.Message(), u"Inhaltszweisung wird nicht unterst\u00FCtzt.");
    EXPECT_EQ(E.ClassName(), "ETesselAssignError");
  }
  // The root's Compare gives 0 even for two distinct objects, while Equals goes by identity, so a
  // Compare result of 0 does not imply Equals.
  EXPECT_EQ(A.Compare(&B), 0);
  EXPECT_TRUE(A.Equals(&A));
  EXPECT_FALSE(A.Equals(&B));
  EXPECT_GE(A.GetHashCode(), 0);
}

TEST(ObjectRoot, StaticClassRefusesInstances) {
  EXPECT_EQ(THelpers::Twice(2), 4);
  try {
    THelpers H;
    // Reached if the constructor fails to throw; FAIL records the failure and leaves the test.
    FAIL();
  } catch (const ETesselStaticClassError& E) {
    EXPECT_EQ(E.Message(), u"Eine Instanz der Klasse \"THelpers\" darf nicht abgelegt werden.");
  }
}

TEST(Hash, ElfHashTable) {
  struct Case {
    UString Text;
    std::int32_t Hash;
  } Cases[] = {
      {u"", 0},
      {u"abc", 26499},
      {u"\u00E4", ELFHash("\xC3\xA4")},
      {u"TTesselHashMap", ELFHash("TTesselHashMap")},
      // Long enough for the high nibble to fold back.
      {u"abcdefghijklmnopqrstuvwxyz", ELFHash("abcdefghijklmnopqrstuvwxyz")},
      {u"\U0001F600", ELFHash("\xF0\x9F\x98\x80")},
  };
  for (const auto& C : Cases) {
    // The text is hashed through its UTF-8 bytes. For "abc": 97 * 16 + 98 = 1650, then 1650 * 16 +
    // 99 = 26499.
    EXPECT_EQ(StringHashCode(C.Text), C.Hash) << ToUtf8(C.Text);
    EXPECT_EQ(TTesselELFHash(C.Text).GetHashCode(), C.Hash) << ToUtf8(C.Text);
    // The top four bits are always folded away, which keeps the hash below 2^28 and never
    // negative.
    EXPECT_LT(C.Hash, 1 << 28);
  }
  // Bytes above 0x7F must count as unsigned: 0xC30 + 0xA4 = 0xCD4, or 3284. Sign extension would
  // give another value.
  EXPECT_EQ(ELFHash("\xC3\xA4"), ((0xC3 << 4) + 0xA4));
}

TEST(ClassRegistry, RegistersByExactName) {
  TTesselClassRegistry& Registry = ClassRegistry();
  Registry.AddClass(TLeft::StaticClass());
  // Taken after the first add, since the shared registry may already hold other classes.
  const std::size_t Count = Registry.Count();
  Registry.AddClass(TLeft::StaticClass());
  EXPECT_EQ(Registry.Count(), Count);
  EXPECT_TRUE(Registry.ContainsClass(TLeft::StaticClass()));
  EXPECT_EQ(Registry.GetClass(u"TLeft"), &TLeft::StaticClass());
  EXPECT_EQ(Registry.GetClass(u"tleft"), nullptr);
  Registry.RemoveClass(TRight::StaticClass()); // never registered
  EXPECT_EQ(Registry.Count(), Count);
  Registry.RemoveClass(TLeft::StaticClass());
  EXPECT_FALSE(Registry.ContainsClass(TLeft::StaticClass()));
}

TEST(ClassRegistry, SecondInstanceIsRefused) {
  // Makes sure the first instance exists, so the one below is the second whatever test ran before.
  ClassRegistry();
  try {
    TTesselClassRegistry Second;
    FAIL();
  } catch (const ETesselSingletonError& E) {
    EXPECT_EQ(E.Message(),
              u"Eine zweite Instanz der Klasse \"TTesselClassRegistry\" ist nicht erlaubt.");
  }
  EXPECT_TRUE(TTesselClassRegistry::HasInstance());
  EXPECT_EQ(&ClassRegistry(), &TTesselClassRegistry::Instance());
}

TEST(Win32Error, CarriesCodeAndSystemText) {
  const ETesselWin32Error E(2);
  EXPECT_EQ(E.ErrorCode(), 2u);
  EXPECT_EQ(E.ErrorMsg(), u"Das System kann die angegebene Datei nicht finden");
  EXPECT_EQ(E.Message(), u"Systemfehler (Fehlercode: 2).\r\n"
                         u"Das System kann die angegebene Datei nicht finden");
}

TEST(Win32Error, TakesTheThreadsLastErrorFromErrno) {
  errno = EACCES;
  platform::SetLastErrorFromErrno();
  // Without an argument the error takes the code that the line above stored for this thread.
  const ETesselWin32Error E;
  EXPECT_EQ(E.ErrorCode(), 5u);
  EXPECT_EQ(E.ErrorMsg(), u"Zugriff verweigert");
  EXPECT_EQ(platform::MapErrno(ENOENT), 2u);
  EXPECT_EQ(platform::MapErrno(EEXIST), 183u);
  // Unmapped errno keeps its own number and the Linux text.
  const std::uint32_t Odd = platform::MapErrno(EPROTO);
  // The extra bit keeps an unmapped errno apart from a real Win32 code with the same number.
  EXPECT_EQ(Odd, platform::ERRNO_CODE_BIT | EPROTO);
  EXPECT_FALSE(platform::SysErrorMessage(Odd).empty());
}

} // namespace
} // namespace velora
