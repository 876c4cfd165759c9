#include "model/VELMigration.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELPlan.h"

namespace velora {

namespace {

template <class F> void ForEachEvent(const TVELPlan& APlan, F&& AVisit) {
  TVELVeranstaltungsliste& Events = APlan.Veranstaltungen();
  for (std::int32_t I = 0; I < Events.Count(); ++I) {
    AVisit(*Events.GetVeranstaltung(I));
  }
}

UString StudentKey(const TVELSchueler& AStudent) {
  UString Name = AStudent.Nachname();
  if (!AStudent.Vorname().empty()) {
    Name += u", " + AStudent.Vorname();
  }
  if (AStudent.Klasse() != nullptr) {
    Name += u" (" + AStudent.Klasse()->Kuerzel() + u")";
  }
  return u"5" + Name + AStudent.Kuerzel();
}

} // namespace

void NumberBlocksByKursart(TVELPlan& APlan) {
  std::vector<const TVELUnterrichtsart*> Types;
  TVELBlockliste& Blocks = APlan.Blockungen();
  for (std::int32_t I = 0; I < Blocks.Count(); ++I) {
    auto* const Block = static_cast<TVELBlock*>(Blocks.GetItem(I));
    std::size_t Position = 0;
    while (Position < Types.size() && Types[Position] != Block->Art()) {
      ++Position;
    }
    if (Position == Types.size()) {
      Types.push_back(Block->Art());
    }
    const auto Band = static_cast<std::int32_t>(Position + 1);
    Block->SetBand(Band);
    ForEachEvent(APlan, [Block, Band](TVELVeranstaltung& E) {
      if (E.BlockID() == Block->Name()) {
        E.SetBand(Band);
      }
    });
  }
}

void RebuildBlockRings(TVELPlan& APlan) {
  ForEachEvent(APlan, [](TVELVeranstaltung& E) { E.SetBlockNext(nullptr); });
  ForEachEvent(APlan, [](TVELVeranstaltung& E) {
    if (E.BlockID().empty()) {
      return;
    }
    const UString ID = E.BlockID();
    E.SetBlockID(u"");
    TVELTerminliste& Lessons = E.Termine();
    for (std::int32_t I = 0; I < Lessons.Count(); ++I) {
      TVELTermin* const Lesson = Lessons.GetItem(I);
      UString Prefix;
      SplitAtLast(Lesson->BlockID(), u".", Prefix);
      if (Prefix.empty()) {
        Lesson->SetBlockID(ID + u"." + IntToStr(I + 1));
      }
    }
    E.SetBlockID(ID);
  });
}

void SortSchuelerNachNamen(TVELSchuelerliste& AList) {
  AList.Sort([](TTesselDataObject* A, TTesselDataObject* B) -> std::int32_t {
    return AnsiCompareText(StudentKey(*static_cast<TVELSchueler*>(A)),
                           StudentKey(*static_cast<TVELSchueler*>(B)));
  });
}

void SetBlockStufen(TVELPlan& APlan) {
  TVELBlockliste& Blocks = APlan.Blockungen();
  std::int32_t I = 0;
  while (I < Blocks.Count()) {
    auto* const Block = static_cast<TVELBlock*>(Blocks.GetItem(I));
    const TVELKlasse* const Klasse = Block->Klasse();
    if (Klasse == nullptr) {
      Blocks.Delete(I);
      continue;
    }
    if (Klasse->Stufe() > 0) {
      Block->SetStufe(Klasse->Stufe());
    } else if (Klasse->Kuerzel().find(u"11") != UString::npos) {
      Block->SetStufe(11);
    } else if (Klasse->Kuerzel().find(u"12") != UString::npos) {
      Block->SetStufe(12);
    } else if (Klasse->Kuerzel().find(u"13") != UString::npos) {
      Block->SetStufe(13);
    }
    ++I;
  }
}

void ResetTerminTags(TVELPlan& APlan) {
  ForEachEvent(APlan, [](TVELVeranstaltung& E) {
    for (std::int32_t I = 0; I < E.Termine().Count(); ++I) {
      E.Termine().GetItem(I)->TerminTag = 0;
    }
  });
}

std::vector<TVELTermin*> GetBlockTermine(TVELTermin& ATermin) {
  std::vector<TVELTermin*> Result;
  TVELVeranstaltung* const Own = ATermin.Veranstaltung();
  if (Own == nullptr) {
    return Result;
  }
  Result.push_back(&ATermin);
  const UString& ID = ATermin.BlockID();
  if (ID.empty()) {
    return Result;
  }
  const auto Collect = [&Result, &ATermin, &ID](const TVELVeranstaltung& E) {
    for (std::int32_t I = 0; I < E.Termine().Count(); ++I) {
      TVELTermin* const Lesson = E.Termine().GetItem(I);
      if (Lesson != &ATermin && Lesson->BlockID() == ID) {
        Result.push_back(Lesson);
      }
    }
  };
  UString Rest;
  const UString Prefix = SplitAtFirst(ID, u".", Rest);
  TVELPlan* const Plan = ATermin.Plan();
  if (Prefix == Own->BlockID() || Plan == nullptr) {
    const std::int32_t Bound = Plan != nullptr ? Plan->Veranstaltungen().Count() : 1;
    const TVELVeranstaltung* E = Own;
    for (std::int32_t Visited = 0; E != nullptr && Visited < Bound; ++Visited) {
      Collect(*E);
      E = E->BlockNext();
      if (E == Own) {
        break;
      }
    }
  } else {
    ForEachEvent(*Plan, Collect);
  }
  return Result;
}

} // namespace velora
