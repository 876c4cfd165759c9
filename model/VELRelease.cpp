#include "model/VELRelease.h"

#include "model/VELPlan.h"

#include <type_traits>

namespace velora {

namespace {

// Runs AVisit with every item of the list, in index order, as a TItem.
template <class TItem, class TList, class F> void ForEach(const TList& AList, F&& AVisit) {
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    AVisit(*static_cast<TItem*>(AList.GetItem(I)));
  }
}

// The field is set to nil through its setter when it holds AnObject.
template <class TOwner, class TField>
void ClearIf(TOwner& AnOwner, TField* (TOwner::*AGetter)() const, void (TOwner::*ASetter)(TField*),
             const void* AnObject) {
  if (static_cast<const void*>((AnOwner.*AGetter)()) == AnObject) {
    (AnOwner.*ASetter)(nullptr);
  }
}

// The parameter type of a one-argument call operator.
template <class T> struct TLambdaArg;
template <class C, class R, class A> struct TLambdaArg<R (C::*)(A) const> { using Type = A; };

} // namespace

TVELPlan* ReleasingPlan(const TTesselDataAbstractObject& AnObject) noexcept {
  TTesselDataStorage* const S = AnObject.Storage();
  if (S == nullptr || !S->Is<TVELPlan>() ||
      S->State().Contains(TTesselDataStorageState::dssClearing)) {
    return nullptr;
  }
  auto* const Result = static_cast<TVELPlan*>(S);
  return Result->HasContents() ? Result : nullptr;
}

void RemoveFromList(TTesselDataList& AList, const TTesselDataObject* AnItem) {
  std::int32_t I = 0;
  while (I < AList.Count()) {
    if (AList.GetItem(I) == AnItem) {
      AList.Delete(I);
    } else {
      ++I;
    }
  }
}

// --- Master objects ---------------------------------------------------------------------------

void ReleaseStammobjektReferences(TVELStammobjekt& AnObject) {
  TVELPlan* const Plan = ReleasingPlan(AnObject);
  if (Plan == nullptr) {
    return;
  }
  (void)Plan;
}

void TVELKlasse::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::AssoziierteKlasse, &TVELKlasse::SetAssoziierteKlasse, this);
    ClearIf(K, &TVELKlasse::IntegrierteKlasse, &TVELKlasse::SetIntegrierteKlasse, this);
  });
  ForEach<TVELSchueler>(Plan->Schueler(), [this](TVELSchueler& S) {
    ClearIf(S, &TVELSchueler::Klasse, &TVELSchueler::SetKlasse, this);
  });
  DeleteItemsWhere(Plan->Fehlzeiten(), [this](TTesselDataObject* Item) {
    return Item->Is<TVELKlassenfehlzeit>() &&
           static_cast<TVELKlassenfehlzeit*>(Item)->Klasse() == this;
  });
}

void TVELLehrer::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Lehrer1, &TVELKlasse::SetLehrer1, this);
    ClearIf(K, &TVELKlasse::Lehrer2, &TVELKlasse::SetLehrer2, this);
  });
  ForEach<TVELRaum>(Plan->Raeume(), [this](TVELRaum& R) {
    ClearIf(R, &TVELRaum::Lehrer, &TVELRaum::SetLehrer, this);
  });
  ForEach<TVELSchueler>(Plan->Schueler(), [this](TVELSchueler& S) {
    ClearIf(S, &TVELSchueler::Tutor, &TVELSchueler::SetTutor, this);
  });
  DeleteItemsWhere(Plan->Fehlzeiten(), [this](TTesselDataObject* Item) {
    return Item->Is<TVELLehrerfehlzeit>() &&
           static_cast<TVELLehrerfehlzeit*>(Item)->Lehrer() == this;
  });
  ForEach<TVELAnrechnung>(Plan->Anrechnungen(), [this](TVELAnrechnung& A) {
    ClearIf(A, &TVELAnrechnung::Lehrer, &TVELAnrechnung::SetLehrer, this);
  });
}

void TVELRaum::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Raum, &TVELKlasse::SetRaum, this);
  });
  ForEach<TVELLehrer>(Plan->Lehrer(), [this](TVELLehrer& L) {
    ClearIf(L, &TVELLehrer::Raum, &TVELLehrer::SetRaum, this);
  });
  ForEach<TVELRaum>(Plan->Raeume(), [this](TVELRaum& R) {
    ClearIf(R, &TVELRaum::Alternative, &TVELRaum::SetAlternative, this);
  });
  ForEach<TVELFach>(Plan->Faecher(), [this](TVELFach& F) { RemoveFromList(F.Raeume(), this); });
  ForEach<TVELAufsichtsbereich>(Plan->Aufsichtsbereiche(), [this](TVELAufsichtsbereich& A) {
    RemoveFromList(A.Raeume(), this);
  });
}

void TVELFach::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  ForEach<TVELLehrer>(Plan->Lehrer(), [this](TVELLehrer& L) {
    DeleteItemsWhere(L.Faecher(), [this](TTesselDataObject* Item) {
      return static_cast<TVELLehrerfach*>(Item)->Fach() == this;
    });
  });
  ForEach<TVELStundentafel>(Plan->Stundentafeln(), [this](TVELStundentafel& T) {
    DeleteItemsWhere(T.Eintraege(), [this](TTesselDataObject* Item) {
      return static_cast<TVELStundentafelEintrag*>(Item)->Fach() == this;
    });
  });
  ForEach<TVELSchueler>(Plan->Schueler(), [this](TVELSchueler& S) {
    DeleteItemsWhere(S.Kurswahlen(), [this](TTesselDataObject* Item) {
      return static_cast<TVELKurswahl*>(Item)->Fach() == this;
    });
  });
}

void TVELTeam::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Team, &TVELKlasse::SetTeam, this);
  });
  ForEach<TVELLehrer>(Plan->Lehrer(), [this](TVELLehrer& L) { RemoveFromList(L.Teams(), this); });
  ForEach<TVELRaum>(Plan->Raeume(), [this](TVELRaum& R) { RemoveFromList(R.Teams(), this); });
  ForEach<TVELFach>(Plan->Faecher(), [this](TVELFach& F) { RemoveFromList(F.Teams(), this); });
  ForEach<TVELStundentafel>(Plan->Stundentafeln(), [this](TVELStundentafel& T) {
    ClearIf(T, &TVELStundentafel::Team, &TVELStundentafel::SetTeam, this);
  });
  ForEach<TVELAufsichtsbereich>(Plan->Aufsichtsbereiche(), [this](TVELAufsichtsbereich& A) {
    RemoveFromList(A.Teams(), this);
  });
  ForEach<TVELRessource>(Plan->Ressourcen(), [this](TVELRessource& R) {
    ClearIf(R, &TVELRessource::Team, &TVELRessource::SetTeam, this);
  });
  ForEach<TVELPeriode>(Plan->Perioden(), [this](TVELPeriode& P) {
    ClearIf(P, &TVELPeriode::Team, &TVELPeriode::SetTeam, this);
  });
}

void TVELGebaeude::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Gebaeude, &TVELKlasse::SetGebaeude, this);
  });
  ForEach<TVELRaum>(Plan->Raeume(), [this](TVELRaum& R) {
    ClearIf(R, &TVELRaum::Gebaeude, &TVELRaum::SetGebaeude, this);
  });
}

void TVELAufsichtsbereich::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  // A supervision's area is the owner of the list that owns it.
  const TTesselDataList* const Own = &Aufsichten();
  ForEach<TVELLehrer>(Plan->Lehrer(), [Own](TVELLehrer& L) {
    std::int32_t I = 0;
    while (I < L.Aufsichten().Count()) {
      if (L.Aufsichten().GetItem(I)->Owner() == Own) {
        L.Aufsichten().Delete(I);
      } else {
        ++I;
      }
    }
  });
}

void TVELPeriode::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ForEach<TVELPeriode>(Plan->Perioden(), [this](TVELPeriode& P) {
    if (&P != this) {
      RemoveFromList(P.Perioden(), this);
    }
  });
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Periode, &TVELKlasse::SetPeriode, this);
  });
  ForEach<TVELStundentafel>(Plan->Stundentafeln(), [this](TVELStundentafel& T) {
    ClearIf(T, &TVELStundentafel::Periode, &TVELStundentafel::SetPeriode, this);
  });
}

void TVELZeitraum::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ForEach<TVELZeitraum>(Plan->Zeitraeume(), [this](TVELZeitraum& Z) {
    ClearIf(Z, &TVELZeitraum::ParentZeitraum, &TVELZeitraum::SetParentZeitraum, this);
  });
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Zeitraum, &TVELKlasse::SetZeitraum, this);
  });
}

void TVELSchueler::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  ForEach<TVELKlasse>(Plan->Klassen(),
                      [this](TVELKlasse& K) { RemoveFromList(K.Schueler(), this); });
}

void TVELStundentafel::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Stundentafel, &TVELKlasse::SetStundentafel, this);
  });
}

// --- Time frames ------------------------------------------------------------------------------

void TVELZeitrahmen::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  const auto Clear = [this](TVELPlanobjekt& O) {
    ClearIf(O, &TVELPlanobjekt::Zeitrahmen, &TVELPlanobjekt::SetZeitrahmen, this);
  };
  ForEach<TVELPlanobjekt>(Plan->Klassen(), Clear);
  ForEach<TVELPlanobjekt>(Plan->Lehrer(), Clear);
  ForEach<TVELPlanobjekt>(Plan->Raeume(), Clear);
  ForEach<TVELPlanobjekt>(Plan->Schueler(), Clear);
  ForEach<TVELAufsichtsbereich>(Plan->Aufsichtsbereiche(), [this](TVELAufsichtsbereich& A) {
    ClearIf(A, &TVELAufsichtsbereich::Zeitrahmen, &TVELAufsichtsbereich::SetZeitrahmen, this);
  });
  // Subjects and resources carry a frame of their own as well.
  ForEach<TVELPlanobjekt>(Plan->Faecher(), Clear);
  ForEach<TVELPlanobjekt>(Plan->Ressourcen(), Clear);
}

// --- Key entries ------------------------------------------------------------------------------

void TVELSchluessel::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  const TTesselDataClass& Type = DataClassType();
  const auto Is = [&Type](const TTesselDataClass& AClass) {
    return &Type == &AClass;
  };
  const void* const Self = this;
  const auto Klassen = [Plan](auto AVisit) {
    ForEach<TVELKlasse>(Plan->Klassen(), AVisit);
  };
  const auto Stundentafeln = [Plan](auto AVisit) {
    ForEach<TVELStundentafel>(Plan->Stundentafeln(), AVisit);
  };
  const auto Eintraege = [Plan](auto AVisit) {
    ForEach<TVELStundentafel>(Plan->Stundentafeln(), [&AVisit](TVELStundentafel& T) {
      ForEach<TVELStundentafelEintrag>(T.Eintraege(), AVisit);
    });
  };
  const auto Kurswahlen = [Plan](auto AVisit) {
    ForEach<TVELSchueler>(Plan->Schueler(), [&AVisit](TVELSchueler& S) {
      ForEach<TVELKurswahl>(S.Kurswahlen(), AVisit);
    });
  };
  const auto SollAenderungen = [Plan](auto AVisit) {
    ForEach<TVELLehrer>(Plan->Lehrer(), [&AVisit](TVELLehrer& L) {
      ForEach<TVELLehrerSollAenderung>(L.LehrerSoll(), AVisit);
    });
  };
  // The absences of one kind in the plan's list.
  const auto Fehlzeiten = [Plan](auto AVisit) {
    using TArg =
        std::remove_reference_t<typename TLambdaArg<decltype(&decltype(AVisit)::operator())>::Type>;
    for (std::int32_t I = 0; I < Plan->Fehlzeiten().Count(); ++I) {
      TTesselDataObject* const Item = Plan->Fehlzeiten().GetItem(I);
      if (Item->Is<TArg>()) {
        AVisit(*static_cast<TArg*>(Item));
      }
    }
  };
  using K = TVELKlasse;
  using E = TVELStundentafelEintrag;
  using W = TVELKurswahl;
  using SA = TVELLehrerSollAenderung;
  if (Is(TVELBildungsgang::StaticDataClass())) {
    Klassen([Self](K& X) { ClearIf(X, &K::Bildungsgang, &K::SetBildungsgang, Self); });
    Stundentafeln([Self](TVELStundentafel& X) {
      ClearIf(X, &TVELStundentafel::Bildungsgang, &TVELStundentafel::SetBildungsgang, Self);
    });
  } else if (Is(TVELDienststelle::StaticDataClass())) {
    SollAenderungen([Self](SA& X) { ClearIf(X, &SA::Dienststelle, &SA::SetDienststelle, Self); });
  } else if (Is(TVELFachschwerpunkt::StaticDataClass())) {
    Kurswahlen([Self](W& X) { ClearIf(X, &W::Fachschwerpunkt, &W::SetFachschwerpunkt, Self); });
  } else if (Is(TVELFachstatus::StaticDataClass())) {
    ForEach<TVELFach>(Plan->Faecher(), [Self](TVELFach& X) {
      ClearIf(X, &TVELFach::Fachstatus, &TVELFach::SetFachstatus, Self);
    });
    Eintraege([Self](E& X) { ClearIf(X, &E::Fachstatus, &E::SetFachstatus, Self); });
    Kurswahlen([Self](W& X) { ClearIf(X, &W::Fachstatus, &W::SetFachstatus, Self); });
  } else if (Is(TVELKlassenfehlgrund::StaticDataClass())) {
    Fehlzeiten([Self](TVELKlassenfehlzeit& X) {
      ClearIf(X, &TVELKlassenfehlzeit::Fehlgrund, &TVELKlassenfehlzeit::SetFehlgrund, Self);
    });
  } else if (Is(TVELKlassenmerkmal::StaticDataClass())) {
    Klassen([Self](K& X) { ClearIf(X, &K::Klassenmerkmal, &K::SetKlassenmerkmal, Self); });
  } else if (Is(TVELLehrbereich::StaticDataClass())) {
    Eintraege([Self](E& X) { ClearIf(X, &E::Lehrbereich, &E::SetLehrbereich, Self); });
  } else if (Is(TVELLehrerfehlgrund::StaticDataClass())) {
    Fehlzeiten([Self](TVELLehrerfehlzeit& X) {
      ClearIf(X, &TVELLehrerfehlzeit::Fehlgrund, &TVELLehrerfehlzeit::SetFehlgrund, Self);
    });
  } else if (Is(TVELLehrerfehlgrunddetail::StaticDataClass())) {
    Fehlzeiten([Self](TVELLehrerfehlzeit& X) {
      ClearIf(X, &TVELLehrerfehlzeit::FehlgrundDetail, &TVELLehrerfehlzeit::SetFehlgrundDetail,
              Self);
    });
  } else if (Is(TVELLehrerSollAenderungsgrund::StaticDataClass())) {
    SollAenderungen(
        [Self](SA& X) { ClearIf(X, &SA::Aenderungsgrund, &SA::SetAenderungsgrund, Self); });
  } else if (Is(TVELLehrerSollAenderungsArt::StaticDataClass())) {
    SollAenderungen([Self](SA& X) {
      ClearIf(X, &SA::SollArt1, &SA::SetSollArt1, Self);
      ClearIf(X, &SA::SollArt2, &SA::SetSollArt2, Self);
    });
  } else if (Is(TVELLehrerSollAenderungsSchluessel::StaticDataClass())) {
    ForEach<TVELFach>(Plan->Faecher(), [Self](TVELFach& X) {
      ClearIf(X, &TVELFach::LehrerSollSchluessel, &TVELFach::SetLehrerSollSchluessel, Self);
    });
    SollAenderungen(
        [Self](SA& X) { ClearIf(X, &SA::SollSchluessel, &SA::SetSollSchluessel, Self); });
  } else if (Is(TVELLehrertyp::StaticDataClass())) {
    ForEach<TVELLehrer>(Plan->Lehrer(), [Self](TVELLehrer& X) {
      ClearIf(X, &TVELLehrer::Lehrertyp, &TVELLehrer::SetLehrertyp, Self);
    });
  } else if (Is(TVELProfil::StaticDataClass())) {
    Stundentafeln([Self](TVELStundentafel& X) {
      ClearIf(X, &TVELStundentafel::Profil, &TVELStundentafel::SetProfil, Self);
    });
  } else if (Is(TVELRaumfehlgrund::StaticDataClass())) {
    Fehlzeiten([Self](TVELRaumfehlzeit& X) {
      ClearIf(X, &TVELRaumfehlzeit::Fehlgrund, &TVELRaumfehlzeit::SetFehlgrund, Self);
    });
  } else if (Is(TVELRaumtyp::StaticDataClass())) {
    ForEach<TVELRaum>(Plan->Raeume(), [Self](TVELRaum& X) {
      ClearIf(X, &TVELRaum::Raumtyp, &TVELRaum::SetRaumtyp, Self);
    });
  } else if (Is(TVELRessourcenkategorie::StaticDataClass())) {
    ForEach<TVELRessource>(Plan->Ressourcen(), [Self](TVELRessource& X) {
      ClearIf(X, &TVELRessource::Kategorie, &TVELRessource::SetKategorie, Self);
    });
    ForEach<TVELRaum>(Plan->Raeume(), [Self](TVELRaum& X) {
      DeleteItemsWhere(X.Ausstattungen(), [Self](TTesselDataObject* Item) {
        return static_cast<const void*>(static_cast<TVELAusstattung*>(Item)->Kategorie()) == Self;
      });
    });
  } else if (Is(TVELRessourcenmerkmal::StaticDataClass())) {
    ForEach<TVELRessource>(Plan->Ressourcen(), [Self](TVELRessource& X) {
      ClearIf(X, &TVELRessource::Merkmal, &TVELRessource::SetMerkmal, Self);
    });
  } else if (Is(TVELSchulform::StaticDataClass())) {
    Klassen([Self](K& X) { ClearIf(X, &K::Schulform, &K::SetSchulform, Self); });
  } else if (Is(TVELSchulstelle::StaticDataClass())) {
    Klassen([Self](K& X) { ClearIf(X, &K::Schulstelle, &K::SetSchulstelle, Self); });
  } else if (Is(TVELSchultyp::StaticDataClass())) {
    SollAenderungen([Self](SA& X) { ClearIf(X, &SA::Schultyp, &SA::SetSchultyp, Self); });
  } else if (Is(TVELSchulzweig::StaticDataClass())) {
    SollAenderungen([Self](SA& X) { ClearIf(X, &SA::Schulzweig, &SA::SetSchulzweig, Self); });
  } else if (Is(TVELUnterrichtsart::StaticDataClass())) {
    TVELEinstellungen& E0 = Plan->Einstellungen();
    using ES = TVELEinstellungen;
    ClearIf(E0, &ES::StandardUnterrichtsart, &ES::SetStandardUnterrichtsart, Self);
    ClearIf(E0, &ES::LKUnterrichtsart1, &ES::SetLKUnterrichtsart1, Self);
    ClearIf(E0, &ES::LKUnterrichtsart2, &ES::SetLKUnterrichtsart2, Self);
    Eintraege([Self](E& X) { ClearIf(X, &E::Unterrichtsart, &E::SetUnterrichtsart, Self); });
    Kurswahlen([Self](W& X) { ClearIf(X, &W::Unterrichtsart, &W::SetUnterrichtsart, Self); });
  } else if (Is(TVELUnterrichtsform::StaticDataClass())) {
    Eintraege([Self](E& X) { ClearIf(X, &E::Unterrichtsform, &E::SetUnterrichtsform, Self); });
  } else if (Is(TVELVeranstaltungskategorie::StaticDataClass())) {
    Eintraege([Self](E& X) {
      ClearIf(X, &E::Veranstaltungskategorie, &E::SetVeranstaltungskategorie, Self);
    });
  } else if (Is(TVELVeranstaltungsmerkmal::StaticDataClass())) {
    Klassen([Self](K& X) { ClearIf(X, &K::Kursmerkmal, &K::SetKursmerkmal, Self); });
  }
}

} // namespace velora
