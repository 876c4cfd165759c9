// The policy catalogue: the 63 permission policies the server knows, with
// their captions, display groups, defaults and value lists.
//
// Registered once at start-up into the policy manager of the running
// server's workspace, after the translation manager and the language file are
// set up: the captions and value texts are resource strings taken in the
// display language of that moment. Names and values are never translated.
// The catalogue is never stored or sent.
//
// Display groups: 1 plan folders and the documents in a folder, 2 a single
// plan document, 3 logins of the desktop program and of its viewer and
// explorer modules, 4 master data and file-wide editing, 5 calendar,
// 6 timetable, 7 substitution plan, 8 course plan, 9 bookings and absences in
// the viewer module, 10 the information server and its web front end,
// 11 change messages of the mobile app.
//
// Four names stand twice (the document policies, once for the documents of a
// folder in group 1 and once for a single document in group 2); resolution
// by name finds the group-1 entry. Some value lists are not in ascending
// order and keep the order they are given in.
#pragma once

#include "foundation/TesselResources.h"

#include <cstdint>

namespace velora {

class TTesselRemoteWorkspacePolicyManager;

VELORA_RESOURCESTRING(SPolicyValueNichterlaubt, u"Nicht erlaubt");
VELORA_RESOURCESTRING(SPolicyValueErlaubt, u"Erlaubt");
VELORA_RESOURCESTRING(SPolicyPlanordnererstellen, u"Planordner erstellen");
VELORA_RESOURCESTRING(SPolicyPlanordnerkonfigurieren, u"Planordner konfigurieren");
VELORA_RESOURCESTRING(SPolicyPlanordnerloeschen, u"Planordner l\u00F6schen");
VELORA_RESOURCESTRING(SPolicyPlandateienerzeugen, u"Plandateien erzeugen");
VELORA_RESOURCESTRING(SPolicyPlandateienloeschen, u"Plandateien l\u00F6schen");
VELORA_RESOURCESTRING(SPolicyPlandateienkonfigurieren, u"Plandateien konfigurieren");
VELORA_RESOURCESTRING(SPolicyPlandateienoeffnen, u"Plandateien \u00F6ffnen");
VELORA_RESOURCESTRING(SPolicyPlandateienbearbeiten, u"Plandateien bearbeiten");
VELORA_RESOURCESTRING(SPolicyPlandateiloeschen, u"Plandatei l\u00F6schen");
VELORA_RESOURCESTRING(SPolicyPlandateikonfigurieren, u"Plandatei konfigurieren");
VELORA_RESOURCESTRING(SPolicyPlandateioeffnen, u"Plandatei \u00F6ffnen");
VELORA_RESOURCESTRING(SPolicyPlandateibearbeiten, u"Plandatei bearbeiten");
VELORA_RESOURCESTRING(SPolicyVeloraLoginerlauben, u"Velora Login erlauben");
VELORA_RESOURCESTRING(SPolicyVeloraOVRINLoginerlauben, u"Velora OVRIN Login erlauben");
VELORA_RESOURCESTRING(SPolicyVeloraDUNMARLoginerlauben, u"Velora DUNMAR Login erlauben");
VELORA_RESOURCESTRING(SPolicySchluesselverzeichnissebearbeiten,
                      u"Schl\u00FCsselverzeichnisse bearbeiten");
VELORA_RESOURCESTRING(SPolicyKlassenbearbeiten, u"Klassen bearbeiten");
VELORA_RESOURCESTRING(SPolicyValueNurTeamKlassen, u"Nur Team Klassen");
VELORA_RESOURCESTRING(SPolicyLehrerbearbeiten, u"Lehrer bearbeiten");
VELORA_RESOURCESTRING(SPolicyValueNurTeamLehrer, u"Nur Team Lehrer");
VELORA_RESOURCESTRING(SPolicyLehrerSollbearbeiten, u"Lehrer-Soll bearbeiten");
VELORA_RESOURCESTRING(SPolicyRaeumebearbeiten, u"R\u00E4ume bearbeiten");
VELORA_RESOURCESTRING(SPolicyValueNurTeamRaeume, u"Nur Team R\u00E4ume");
VELORA_RESOURCESTRING(SPolicyFaecherbearbeiten, u"F\u00E4cher bearbeiten");
VELORA_RESOURCESTRING(SPolicyValueNurTeamFaecher, u"Nur Team F\u00E4cher");
VELORA_RESOURCESTRING(SPolicySchuelerbearbeiten, u"Sch\u00FCler bearbeiten");
VELORA_RESOURCESTRING(SPolicyGebaeudebearbeiten, u"Geb\u00E4ude bearbeiten");
VELORA_RESOURCESTRING(SPolicyTeamsbearbeiten, u"Teams bearbeiten");
VELORA_RESOURCESTRING(SPolicyRessourcenbearbeiten, u"Ressourcen bearbeiten");
VELORA_RESOURCESTRING(SPolicyValueNurTeamRessourcen, u"Nur Team Ressourcen");
VELORA_RESOURCESTRING(SPolicyPeriodenbearbeiten, u"Perioden bearbeiten");
VELORA_RESOURCESTRING(SPolicyValueNurTeamPerioden, u"Nur Team Perioden");
VELORA_RESOURCESTRING(SPolicyAufsichtbereichebearbeiten, u"Aufsichtbereiche bearbeiten");
VELORA_RESOURCESTRING(SPolicyValueNurTeamAufsichtsbereiche, u"Nur Team Aufsichtsbereiche");
VELORA_RESOURCESTRING(SPolicyStundentafelnbearbeiten, u"Stundentafeln bearbeiten");
VELORA_RESOURCESTRING(SPolicyValueNurTeamStundentafeln, u"Nur Team Stundentafeln");
VELORA_RESOURCESTRING(SPolicyDateiEigenschaftenbearbeiten, u"Datei-Eigenschaften bearbeiten");
VELORA_RESOURCESTRING(SPolicyZeitrahmenbearbeiten, u"Zeitrahmen bearbeiten");
VELORA_RESOURCESTRING(SPolicyDatenimportieren, u"Daten importieren");
VELORA_RESOURCESTRING(SPolicyDatenexportieren, u"Daten exportieren");
VELORA_RESOURCESTRING(SPolicyUebersichtenanzeigen, u"\u00DCbersichten anzeigen");
VELORA_RESOURCESTRING(SPolicyKalenderereignissebearbeiten, u"Kalenderereignisse bearbeiten");
VELORA_RESOURCESTRING(SPolicyKalenderereignisseunterrichtsfreisetzen,
                      u"Kalenderereignisse unterrichtsfrei setzen");
VELORA_RESOURCESTRING(SPolicyKalenderaufgabenbearbeiten, u"Kalenderaufgaben bearbeiten");
VELORA_RESOURCESTRING(SPolicyKalenderimportieren, u"Kalender importieren");
VELORA_RESOURCESTRING(SPolicyKalenderexportieren, u"Kalender exportieren");
VELORA_RESOURCESTRING(SPolicyKalendermitOutlooksynchronisieren,
                      u"Kalender mit Outlook synchronisieren");
VELORA_RESOURCESTRING(SPolicyKalendermitGooglesynchronisieren,
                      u"Kalender mit Google synchronisieren");
VELORA_RESOURCESTRING(SPolicyAnsichtStundenplananzeigen, u"Ansicht \"Stundenplan\" anzeigen");
VELORA_RESOURCESTRING(SPolicyVeranstaltungenbearbeiten, u"Veranstaltungen bearbeiten");
VELORA_RESOURCESTRING(SPolicyValueNurmeine, u"Nur meine");
VELORA_RESOURCESTRING(SPolicyValueNurTeamVeranstaltungen, u"Nur Team Veranstaltungen");
VELORA_RESOURCESTRING(SPolicyValueAlle, u"Alle");
VELORA_RESOURCESTRING(SPolicyZeitpraeferenzenbearbeiten, u"Zeitpr\u00E4ferenzen bearbeiten");
VELORA_RESOURCESTRING(SPolicyAutomatikstarten, u"Automatik starten");
VELORA_RESOURCESTRING(SPolicyAufsichtenbearbeiten, u"Aufsichten bearbeiten");
VELORA_RESOURCESTRING(SPolicyValueNurTeamAufsichten, u"Nur Team Aufsichten");
VELORA_RESOURCESTRING(SPolicyAnsichtVertretungsplananzeigen,
                      u"Ansicht \"Vertretungsplan\" anzeigen");
VELORA_RESOURCESTRING(SPolicyVertretungenbearbeiten, u"Vertretungen bearbeiten");
VELORA_RESOURCESTRING(SPolicyValueNurTeam, u"Nur Team");
VELORA_RESOURCESTRING(SPolicyVertretungseinstellungenbearbeiten,
                      u"Vertretungseinstellungen bearbeiten");
VELORA_RESOURCESTRING(SPolicyFehlzeitenbearbeiten, u"Fehlzeiten bearbeiten");
VELORA_RESOURCESTRING(SPolicyAnsichtKursplananzeigen, u"Ansicht \"Kursplan\" anzeigen");
VELORA_RESOURCESTRING(SPolicyKursebearbeiten, u"Kurse bearbeiten");
VELORA_RESOURCESTRING(SPolicyRaumundRessourcenbuchungen, u"Raum- und Ressourcenbuchungen");
VELORA_RESOURCESTRING(SPolicyZusatzunterrichtbearbeiten, u"Zusatzunterricht bearbeiten");
VELORA_RESOURCESTRING(SPolicyValueNurmeiner, u"Nur meiner");
VELORA_RESOURCESTRING(SPolicyValueHTMLexportierenerlaubt, u"HTML exportieren erlaubt");
VELORA_RESOURCESTRING(SPolicyValueXMLundHTMLexportierenerlaubt,
                      u"XML und HTML exportieren erlaubt");
VELORA_RESOURCESTRING(SPolicyStundenplaeneanzeigen, u"Stundenpl\u00E4ne anzeigen");
VELORA_RESOURCESTRING(SPolicyValueGastKeineLehrerSchuelerplaeneerlaubt,
                      u"Gast: Keine Lehrer-/Sch\u00FClerpl\u00E4ne erlaubt");
VELORA_RESOURCESTRING(SPolicyValueSchuelerEigenerPlanerlaubt,
                      u"Sch\u00FCler: Eigener Plan erlaubt");
VELORA_RESOURCESTRING(SPolicyValueKlasseEigenerPlanerlaubt, u"Klasse: Eigener Plan erlaubt");
VELORA_RESOURCESTRING(SPolicyValueLehrerEigenerPlaneigeneVertretungenerlau,
                      u"Lehrer: Eigener Plan, eigene Vertretungen erlaubt");
VELORA_RESOURCESTRING(SPolicyValueLehrerEigenerPlanalleVertretungenerlaubt,
                      u"Lehrer: Eigener Plan, alle Vertretungen erlaubt");
VELORA_RESOURCESTRING(SPolicyValueTeamAlleTeamplaeneerlaubt, u"Team: Alle Teampl\u00E4ne erlaubt");
VELORA_RESOURCESTRING(SPolicyValueTeammasterAlleTeamplaeneerlaubt,
                      u"Teammaster: Alle Teampl\u00E4ne erlaubt");
VELORA_RESOURCESTRING(SPolicyValueMitarbeiterKeineLehrerplaeneerlaubt,
                      u"Mitarbeiter: Keine Lehrerpl\u00E4ne erlaubt");
VELORA_RESOURCESTRING(SPolicyValueMasterAllePlaeneerlaubt, u"Master: Alle Pl\u00E4ne erlaubt");
VELORA_RESOURCESTRING(SPolicyValueGastVertretungslisteerlaubt, u"Gast: Vertretungsliste erlaubt");
VELORA_RESOURCESTRING(SPolicyValueGastVertretungslisteRaumplaeneerlaubt,
                      u"Gast: Vertretungsliste, Raumpl\u00E4ne erlaubt");
VELORA_RESOURCESTRING(SPolicyValueGastVertretungslisteRaumKlassenplaeneerl,
                      u"Gast: Vertretungsliste, Raum-/Klassenpl\u00E4ne erlaubt");
VELORA_RESOURCESTRING(SPolicyValueGastVertretungslisteRaumKlassenLehrerpla,
                      u"Gast: Vertretungsliste, Raum-/Klassen-/Lehrerpl\u00E4ne erlaubt");
VELORA_RESOURCESTRING(SPolicyVeloraKITRANLogoutLoginanzeigen,
                      u"Velora KITRAN Logout/Login anzeigen");
VELORA_RESOURCESTRING(SPolicyValueNein, u"Nein");
VELORA_RESOURCESTRING(SPolicyValueJa, u"Ja");
VELORA_RESOURCESTRING(SPolicyVeloraKITRANARVELLehrernamenanzeigen,
                      u"Velora KITRAN/ARVEL Lehrernamen anzeigen");
VELORA_RESOURCESTRING(SPolicyAenderungsmitteilungenempfangen,
                      u"\u00C4nderungsmitteilungen empfangen");
VELORA_RESOURCESTRING(SPolicyAenderungsmitteilungsinhalt, u"\u00C4nderungsmitteilungsinhalt");
VELORA_RESOURCESTRING(SPolicyValueZusammenfassung, u"Zusammenfassung");
VELORA_RESOURCESTRING(SPolicyValueNeueAenderungenausweisen, u"Neue \u00C4nderungen ausweisen");
VELORA_RESOURCESTRING(SPolicyValueHeutigeAenderungenausweisen,
                      u"Heutige \u00C4nderungen ausweisen");
VELORA_RESOURCESTRING(SPolicyValueDetails, u"Details");
VELORA_RESOURCESTRING(SPolicyAenderungserinnerungempfangen, u"\u00C4nderungserinnerung empfangen");

// Appends every catalogue entry, in order, to the manager's policies (its
// own name as its parent policy) with its values. Nothing is checked: a
// second call appends the catalogue again.
void RegisterRemotePolicies(TTesselRemoteWorkspacePolicyManager& AManager);

// The number of entries in the catalogue.
std::int32_t RemotePolicyCount() noexcept;

} // namespace velora
