// The column texts of a plan entry that timetable pages, substitution lists
// and the exports print: its classes, teachers, rooms, subjects and
// buildings with new objects after "+" and missing ones in parentheses, the
// description and state of its change, its remark, information, block and
// period texts, and the day information line of substitution lists.
//
// Every text is built from the entry's lists after resolution and changes
// nothing. AMode is the caption mode of VELTexte.h (1 codes, 0 names),
// APattern a teacher name pattern; "codes" means mode 1 without pattern.
// "To join A and B with S" is JoinNonEmpty.
#pragma once

#include "foundation/TesselResources.h"
#include "foundation/TesselText.h"
#include "model/VELGebaeude.h"
#include "model/VELTypes.h"

#include <cstdint>

namespace velora {

class TTesselDataList;
class TTesselDataObject;
class TVELAenderung;
class TVELPlan;
class TVELPlaneintrag;
class TVELPlanobjekt;
class TVELZeitrahmen;

// The state texts.
VELORA_RESOURCESTRING(SVELStatusGeaendert, u"Ge\u00E4ndert");
VELORA_RESOURCESTRING(SVELStatusOffen, u"Offen");
VELORA_RESOURCESTRING(SVELStatusAbwesend, u"Abwesend");
// The period range of an absence that lasts the whole day.
VELORA_RESOURCESTRING(SVELGanztags, u"ganztags");

// The change texts; "%s" stands for the time description of a moved or
// exchanged lesson, respectively for the missing objects' codes.
VELORA_RESOURCESTRING(SVELAenderungVonVerschoben, u"Von %s verschoben");
VELORA_RESOURCESTRING(SVELAenderungAufGetauscht, u"Auf %s getauscht");
VELORA_RESOURCESTRING(SVELAenderungAnstatt, u"Anstatt");
VELORA_RESOURCESTRING(SVELAenderungGetauschtMit, u"Getauscht mit %s");
VELORA_RESOURCESTRING(SVELAenderungGetauscht, u"Getauscht");
VELORA_RESOURCESTRING(SVELAenderungAufVerschoben, u"Auf %s verschoben");
VELORA_RESOURCESTRING(SVELAenderungLehrerRaumtauschMit, u"Lehrer/Raumtausch mit");
VELORA_RESOURCESTRING(SVELAenderungLehrertauschMit, u"Lehrertausch mit");
VELORA_RESOURCESTRING(SVELAenderungRaumtauschMit, u"Raumtausch mit");
VELORA_RESOURCESTRING(SVELAenderungLehrerTausch, u"Lehrer-Tausch");
VELORA_RESOURCESTRING(SVELAenderungRaumTausch, u"Raum-Tausch");
VELORA_RESOURCESTRING(SVELAenderungKursFehlt, u"Kurs fehlt");
VELORA_RESOURCESTRING(SVELAenderungKeineVertretung, u"Keine Vertretung");
VELORA_RESOURCESTRING(SVELAenderungVertreten, u"Vertreten");
VELORA_RESOURCESTRING(SVELAenderungFachaenderung, u"Fach\u00E4nderung");
VELORA_RESOURCESTRING(SVELAenderungZusatzlehrer, u"Zusatzlehrer");
VELORA_RESOURCESTRING(SVELAenderungFehlend, u"Fehlend: %s");
VELORA_RESOURCESTRING(SVELAenderungAufsichtGeaendert, u"Aufsicht ge\u00E4ndert");
VELORA_RESOURCESTRING(SVELAenderungAufsichtFehlt, u"Aufsicht fehlt");
VELORA_RESOURCESTRING(SVELAenderungErsatzraumEntfaellt, u"Ersatzraum entf\u00E4llt");
VELORA_RESOURCESTRING(SVELAenderungRaumFehlt, u"Raum fehlt");

// The kind numbers of GetAenderungArt.
inline constexpr std::int32_t VELArtSonstige = 0;
inline constexpr std::int32_t VELArtRaumaenderung = 1;
inline constexpr std::int32_t VELArtAufsichtsvertretung = 2;
inline constexpr std::int32_t VELArtFreistellung = 3;
inline constexpr std::int32_t VELArtFehlstelle = 4;
inline constexpr std::int32_t VELArtZusatzunterricht = 5;
inline constexpr std::int32_t VELArtMitteilung = 6;
inline constexpr std::int32_t VELArtZuweisung = 7;
inline constexpr std::int32_t VELArtZusatzOhneFach = 8;

// --- Object columns ------------------------------------------------------------------------------

// "+" and the new classes, then the missing ones in "(" ")" joined with " ",
// then the further classes (neither new nor missing) joined with ", ".
UString GetKlassenText(const TVELPlaneintrag& AEntry, std::int32_t AMode);
// The same for the teachers.
UString GetLehrerText(const TVELPlaneintrag& AEntry, std::int32_t AMode, UStringView APattern = {});
// The new teachers' list text.
UString GetNeueLehrerText(const TVELPlaneintrag& AEntry, std::int32_t AMode,
                          UStringView APattern = {});
// The missing teachers, then the further teachers, joined with ", ".
UString GetOriginalLehrerText(const TVELPlaneintrag& AEntry, std::int32_t AMode,
                              UStringView APattern = {});
// "+" and the new rooms, then the missing rooms that are not new in "(" ")"
// joined with " ", then the further rooms joined with ", ".
UString GetRaeumeText(const TVELPlaneintrag& AEntry, std::int32_t AMode);
UString GetNeueRaeumeText(const TVELPlaneintrag& AEntry, std::int32_t AMode);
// The rooms that are not new, then the missing rooms that are neither new
// nor current, joined with ", ".
UString GetOriginalRaeumeText(const TVELPlaneintrag& AEntry, std::int32_t AMode);
// A new list, not owning its items, of the distinct buildings of the rooms
// in room order.
TTesselDataPtr<TVELGebaeudeliste> GetGebaeudeListe(const TTesselDataList& ARooms);
// The caption of the last distinct building of the entry's rooms; empty
// without buildings.
UString GetGebaeudeText(const TVELPlaneintrag& AEntry, std::int32_t AMode);
// A supervision's area code, else GetRaeumeText in codes.
UString GetOrtText(const TVELPlaneintrag& AEntry);
// The lesson's resource text, then the assignment's new resources (codes),
// joined with ", ".
UString GetRessourcenText(const TVELPlaneintrag& AEntry);
// The missing teachers (names with the pattern), classes and rooms (codes),
// joined with ", ".
UString GetFehlendText(const TVELPlaneintrag& AEntry, UStringView APattern = {});

// --- Subject columns ---------------------------------------------------------------------------

// The lesson caption (code mode with AFlag, name mode without); empty
// without lesson or when its event has no subject.
UString GetFachText(const TVELPlaneintrag& AEntry, bool AFlag);
// The subject column: the change's and the new subjects after "+", the
// missing ones in parentheses, the lesson's (or the compressed lessons')
// further subjects.
UString GetFaecherText(const TVELPlaneintrag& AEntry, std::int32_t AMode);
// The subject a substitution list prints for the entry.
UString GetVertretungFachText(const TVELPlaneintrag& AEntry, std::int32_t AMode);
// "Aufsicht" for a supervision, else GetFaecherText.
UString GetFachOderAufsichtText(const TVELPlaneintrag& AEntry, std::int32_t AMode);

// --- Change texts ------------------------------------------------------------------------------

// The kind number of a change for the exports (VELArt...); 0 for nil.
std::int32_t GetAenderungArt(const TVELAenderung* AChange);
// The description of the entry's change as seen from AnObject (may be nil):
// AKurz gives the short forms, ANamen the names of substitution-cancel keys.
UString GetAenderungText(const TVELPlan& APlan, const TVELPlaneintrag& AEntry,
                         const TVELPlanobjekt* AnObject, bool AKurz, bool ANamen);
// The state text: the long change text, "Geändert" for a changed cell whose
// classes are all absent, with the teacher absence's reason (or "Abwesend")
// in front when the settings show reasons.
UString GetAenderungStatusText(const TVELPlan& APlan, const TVELPlaneintrag& AEntry,
                               const TVELPlanobjekt* AnObject);
// The state text with names; empty instead of "Geändert"; AOhneGrund leaves
// the absence reason out.
UString GetVertretungslisteStatusText(const TVELPlan& APlan, const TVELPlaneintrag& AEntry,
                                      const TVELPlanobjekt* AnObject, bool AOhneGrund);
// GetAenderungStatusText with the object's plan; empty without one.
UString GetAenderungStatusCaption(const TVELPlaneintrag& AEntry, const TVELPlanobjekt* AnObject);
// The lesson's remark, with a substitution's new lesson's remark joined on
// with ". ".
UString GetPlaneintragBemerkung(const TVELPlaneintrag& AEntry);
// The event Info of a substitution's new lesson, else of the entry's lesson.
UString GetPlaneintragInfo(const TVELPlaneintrag& AEntry);
// The internal text (Intern) of a substitution's new lesson, else of the
// entry's lesson.
UString GetPlaneintragIntern(const TVELPlaneintrag& AEntry);
// The non-empty BlockID of a substitution's new lesson, else of the entry's
// lesson.
UString GetPlaneintragBlockID(const TVELPlaneintrag& AEntry);
// A supervision's area frame (nil without area); else the frame of the
// first class, first missing class, first teacher; else the default frame.
TVELZeitrahmen* GetPlaneintragZeitrahmen(const TVELPlan& APlan, const TVELPlaneintrag& AEntry);
// The name of the row of Start in GetPlaneintragZeitrahmen; empty for an
// all-day message.
UString GetPlaneintragStundeText(const TVELPlan& APlan, const TVELPlaneintrag& AEntry);

// The day information line of a substitution list for [AStart, AEnde): the
// public absences of all teachers (ATeachers, after ATeacherLabel and ": ")
// and of all classes (AClasses, after AClassLabel and ": "), each with its
// period range, and the all-day messages concerning AnObject (nil: any),
// "Information: Mitteilung" each. Parts are joined with "<br>" when AHtml
// (every text escaped before it is joined with markup), else CR LF. The
// absence and message parts also go to AAbsences and AMessages when given.
UString GetTagesinformation(const TVELPlan& APlan, const TVELPlanobjekt* AnObject, bool ATeachers,
                            TVELDateTime AStart, TVELDateTime AEnde, bool AClasses, bool AHtml,
                            UStringView ATeacherLabel, UStringView AClassLabel,
                            UStringView APattern = {}, UString* AAbsences = nullptr,
                            UString* AMessages = nullptr);

} // namespace velora
