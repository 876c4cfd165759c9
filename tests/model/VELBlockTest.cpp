/*
 * Checks TVELBlock and its list: the stored forms, the class reference that only older releases
 * read, the look-up by name, the range of levels, and Assign. The storage owns the block made by
 * AddBlock, while other blocks and classes are held by local pointers or a list. A reference from
 * a block to a class does not own the class, so it has to be cleared before the class goes away.
 */
#include "AppointmentTestSupport.h"

namespace velora::modeltest {
namespace {

const TGUID BlockID = StringToGUID(u"{7C100000-0000-0000-0000-000000000001}");
const TGUID ClassID = StringToGUID(u"{7C100000-0000-0000-0000-000000000002}");

class VELBlockTest : public ModelTest {
protected:
  VELBlockTest() { Storage = TTestModelStorage::Create(); }

  TVELBlock* AddBlock() {
    auto Block = TVELBlock::Create(Storage.get(), BlockID);
    TVELBlock* Result = Block.get();
    Storage->Items->Add(Block.release());
    // Removes the stamps left by creating and adding, so a test can compare the saved form
    // straight away.
    Storage->ClearStamps();
    return Result;
  }

  TTesselDataPtr<TTestModelStorage> Storage;
};

TEST_F(VELBlockTest, GoldenFormsOfABlock) {
  TVELBlock* Block = AddBlock();
  // Band is written even when 0.
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="Block" ID="{7C100000-0000-0000-0000-000000000001}">
        <CID />
        <Band>0</Band>
      </Item>
    </Items>
  </Items>
)"));
  Block->SetName(u"B");
  Block->SetStufe(12);
  Block->SetIgnore(true);
  Storage->ClearStamps();
  // The level 12 is the second number after the head, and the name follows the fourth. The flag
  // set by SetIgnore closes the record as a single byte, 01.
  EXPECT_EQ(ToHex(WrittenBinary(*Block, Storage.get())),
            ToHex(hex(std::string(ModelObjectHead) + LongHex(0) + LongHex(12) + LongHex(0) +
                      LongHex(0) + StringHex(u"B") + LongHex(0) + "01")));
}

TEST_F(VELBlockTest, OnlyFormsBefore6_0_135ReadClassAndLessonType) {
  auto Klasse = TVELKlasse::Create(Storage.get(), ClassID);
  Klasse->SetKuerzel(u"11");
  // The class must be in the storage under ClassID, or the reference in Body would have nothing to
  // resolve to.
  Storage->Masters->Add(Klasse.release());
  const std::string Body = "<CID /><Band>2</Band>"
                           "<Class Class=\"Class\" ID=\"{7C100000-0000-0000-0000-000000000002}\" />"
                           "<Level>11</Level>";
  for (const auto& [Release, Reads] :
       std::vector<std::pair<const char16_t*, bool>>{{u"6.0.134", true}, {u"6.0.135", false}}) {
    SCOPED_TRACE(ToUtf8(Release));
    // Has to be set before the read, since the reader decides by the release whether the class
    // reference counts. Level is read in both cases.
    Storage->Release = Release;
    auto Block = TVELBlock::Create(Storage.get());
    ReadPropertiesFromXML(*Block, Storage.get(), Body);
    EXPECT_EQ(Block->Klasse() != nullptr, Reads);
    EXPECT_EQ(Block->Band(), 2);
    EXPECT_EQ(Block->Stufe(), 11);
    EXPECT_EQ(SavedXML(*Storage).find("<Class"), std::string::npos); // never written
  }
}

TEST_F(VELBlockTest, FindBlockComparesNamesExactly) {
  auto Blocks = TVELBlockliste::Create(Storage.get(), true);
  auto Block = TVELBlock::Create(Storage.get());
  Block->SetName(u"Blk");
  TVELBlock* Held = Block.get();
  Blocks->Add(Block.release());
  // The match is case-sensitive, and an empty name finds nothing here, as the only block is named.
  EXPECT_EQ(Blocks->FindBlock(u"Blk"), Held);
  EXPECT_EQ(Blocks->FindBlock(u"blk"), nullptr);
  EXPECT_EQ(Blocks->FindBlock(u""), nullptr);
}

TEST_F(VELBlockTest, LevelsOutsideTheClassLevelsAreRefused) {
  TVELBlock* Block = AddBlock();
  // The accepted range is -1 to 13: -2 and 14 lie just outside it, and both ends are set below
  // without an exception.
  for (const std::int32_t Level : {-2, 14, 1000}) {
    EXPECT_THROW(Block->SetStufe(Level), EArgumentOutOfRangeException) << Level;
  }
  Block->SetStufe(-1);
  Block->SetStufe(13);
  EXPECT_EQ(Block->Stufe(), 13);
}

TEST_F(VELBlockTest, AssignCopiesTheBlockButNotTheOldReferences) {
  TVELBlock* Source = AddBlock();
  Source->SetName(u"B");
  Source->SetBand(3);
  Source->SetMinStdAnzahl(1);
  Source->SetMaxStdAnzahl(4);
  Source->SetIntern(9);
  auto Klasse = TVELKlasse::Create(Storage.get());
  Source->SetKlasse(Klasse.get());
  auto Copy = TVELBlock::Create(Storage.get());
  Copy->Assign(Source);
  EXPECT_EQ(Copy->Name(), u"B");
  EXPECT_EQ(Copy->Band(), 3);
  EXPECT_EQ(Copy->MaxStdAnzahl(), 4);
  EXPECT_EQ(Copy->Intern(), 9);
  EXPECT_EQ(Copy->Klasse(), nullptr);
  // Source belongs to the storage and outlives the local Klasse, so the reference is dropped
  // before Klasse is destroyed.
  Source->SetKlasse(nullptr);
  EXPECT_EQ(Copy->GetDisplayName(), u"Block");
}

TEST_F(VELBlockTest, ReleasingAClassClearsTheBlocksOfIt) {
  TVELBlock* Block = AddBlock();
  // Created with false, the list only refers to the block, which the storage still owns.
  auto Blocks = TVELBlockliste::Create(Storage.get(), false);
  Blocks->Add(Block);
  auto Klasse = TVELKlasse::Create(Storage.get());
  auto Other = TVELKlasse::Create(Storage.get());
  Block->SetKlasse(Klasse.get());
  // Releasing a class the block does not refer to must leave its reference untouched.
  ReleaseBlockKlasse(*Blocks, Other.get());
  EXPECT_EQ(Block->Klasse(), Klasse.get());
  ReleaseBlockKlasse(*Blocks, Klasse.get());
  EXPECT_EQ(Block->Klasse(), nullptr);
}

} // namespace
} // namespace velora::modeltest
