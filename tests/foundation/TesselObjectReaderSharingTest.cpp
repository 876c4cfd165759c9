// Reading one object at several places of one message, and readers limited to
// some classes.
#include "foundation/TesselClassReg.h"
#include "foundation/TesselFoundation.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselPersistent.h"
#include "foundation/TesselTypes.h"

#include <gtest/gtest.h>

#include <functional>

namespace velora {
namespace {

// Round-trips objects through the in-memory FStream: the lambda given to Write fills it, and Read
// rewinds it and hands a reader to the checking lambda. Both helpers build their reader or writer
// anew, so object identities last for one call only and a test can read the same bytes several
// times.
class ObjectReaderSharingTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RegisterFoundationClasses(); }

  // Writes through one object writer, reads back through one object reader.
  void Write(const std::function<void(TTesselObjectWriter&)>& AWrite) {
    TTesselStreamWriter Writer(FStream, 0);
    TTesselObjectWriter Objects(Writer);
    AWrite(Objects);
  }
  void Read(const std::function<void(TTesselObjectReader&)>& ARead) {
    FStream.SetPosition(0);
    TTesselStreamReader Reader(FStream, 0);
    TTesselObjectReader Objects(Reader);
    ARead(Objects);
    // Throws if an object was only referred to and no place claimed it, so the lambda must take
    // ownership of what it reads. Skipped when ARead itself throws.
    Objects.Finish();
  }

  TTesselMemoryStream FStream;
};

TEST_F(ObjectReaderSharingTest, TheFirstOwningPlaceOwnsLaterOnesReferToIt) {
  TTesselString Text(u"shared");
  Write([&](TTesselObjectWriter& W) {
    W.WriteObject(&Text);
    W.WriteObject(&Text);
    W.WriteObject(nullptr);
  });
  Read([](TTesselObjectReader& R) {
    TTesselPersistent* First = nullptr;
    TTesselPersistent* Second = nullptr;
    TTesselPersistent* None = nullptr;
    std::unique_ptr<TTesselPersistent> Owned = R.ReadObjectOrShared(First);
    // A null result here means no ownership is handed over; the object itself still arrives
    // through Second.
    EXPECT_EQ(R.ReadObjectOrShared(Second), nullptr);
    ASSERT_NE(Owned, nullptr);
    EXPECT_EQ(First, Owned.get());
    EXPECT_EQ(Second, Owned.get());
    EXPECT_EQ(static_cast<TTesselString*>(First)->GetValue(), u"shared");
    // Starts non-null so the check below proves that a written nullptr overwrites the out
    // parameter.
    None = First;
    EXPECT_EQ(R.ReadObjectOrShared(None), nullptr);
    EXPECT_EQ(None, nullptr);
  });
}

TEST_F(ObjectReaderSharingTest, AnObjectFirstReferredToIsClaimedAndOwningTwiceStaysRefused) {
  TTesselString Text(u"x");
  Write([&](TTesselObjectWriter& W) {
    W.WriteObject(&Text);
    W.WriteObject(&Text);
    W.WriteObject(&Text);
  });
  Read([](TTesselObjectReader& R) {
    // The identity's first occurrence creates the object even for a reference; the reader holds it
    // until the next read claims it.
    TTesselPersistent* Reference = R.ReadReference();
    TTesselPersistent* Shared = nullptr;
    std::unique_ptr<TTesselPersistent> Owned = R.ReadObjectOrShared(Shared);
    ASSERT_NE(Owned, nullptr);
    EXPECT_EQ(Owned.get(), Reference);
    // ReadObject insists on ownership, which Owned already has, so the third occurrence throws
    // where ReadObjectOrShared would return null.
    EXPECT_THROW(R.ReadObject(), ETesselPersistentError);
  });
}

TEST_F(ObjectReaderSharingTest, AClassFilterRefusesClassesAsUnregisteredOnesAtAnyDepth) {
  TTesselArrayList List;
  List.Add(new TTesselString(u"inner"));
  Write([&](TTesselObjectWriter& W) { W.WriteObject(&List); });

  const auto OnlyLists = [](const TTesselClass& AClass) {
    // Compares descriptor addresses, so only this exact class passes, not one derived from it.
    return &AClass == &TTesselArrayList::StaticClass();
  };
  EXPECT_THROW(
      {
        try {
          Read([&](TTesselObjectReader& R) {
            R.SetClassFilter(OnlyLists);
            R.ReadObject();
          });
        } catch (const ETesselPersistentError& E) {
          EXPECT_EQ(E.Message(), u"Klasse \"TTesselString\" wurde nicht registriert.");
          // Rethrown so that EXPECT_THROW still sees the exception after its message was compared.
          throw;
        }
      },
      ETesselPersistentError);

  Read([&](TTesselObjectReader& R) {
    R.SetClassFilter([](const TTesselClass& AClass) {
      return &AClass == &TTesselArrayList::StaticClass() ||
             &AClass == &TTesselString::StaticClass();
    });
    std::unique_ptr<TTesselPersistent> Read = R.ReadObject();
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(static_cast<TTesselArrayList*>(Read.get())->Count(), 1);
  });
}

} // namespace
} // namespace velora
