// Removal of changes: when a lesson leaves the plan every change that refers
// to it goes, and a substitution that goes takes the substitutions mirroring
// it with it (a moved, exchanged or released lesson is recorded as a pair of
// substitutions that point at each other through SpiegelAenderung) and
// resets the one it mirrors.
//
// Every step is a setter or an operation of the plan's change list. Called
// directly, each is journaled like any edit; called from a lesson's release
// (inside the list operation that frees the lesson) nothing is journaled, and
// play-back runs the same release on each side.
#pragma once

namespace velora {

class TTesselDataList;
class TTesselDataObject;
class TVELAenderung;
class TVELTermin;
class TVELVertretung;

// Deletes the changes of the lesson's plan that refer to it (its own, and
// substitutions with it as NeuerTermin or TauschTermin) one by one. Nothing
// for nil.
void DeleteTerminAenderungen(const TVELTermin* ALesson);
// Cancels the change with neither object nor list, then removes it from the
// plan's list that holds it, which frees it. Nothing for nil.
void DeleteAenderung(TVELAenderung* AChange);
// A substitution: CancelVertretung; any other change: ClearAenderung. ACancelled
// names what is cancelled (nil: everything); AList, when given, is a list of
// the caller's that loses every removed change too. Nothing for nil.
void CancelAenderung(TVELAenderung* AChange, const TTesselDataObject* ACancelled,
                     TTesselDataList* AList);
// Removes the substitutions mirroring it, clears the substitution it mirrors
// (unless it records a gap) and unlinks both, then clears the substitution.
void CancelVertretung(TVELVertretung& ASubstitution, const TTesselDataObject* ACancelled,
                      TTesselDataList* AList);
// Removes from the plan's changes every substitution that mirrors
// ASubstitution (gap reason vaWeggezogen, vaVerschoben, vaFreigestellt,
// vaFehlstelle, vaLehrerRaumTausch or vaTausch): from AList first, so that it
// never holds a freed change, then from the plan's list, which frees it.
void RemoveSpiegelAenderungen(const TVELVertretung& ASubstitution, TTesselDataList* AList);
// Takes back what was decided: no new objects, features, texts, cancellation
// reason or settled lessons; the status is open again.
void ClearAenderung(TVELAenderung& AChange);
// ClearAenderung, and the new lesson, date and (unless ACancelled is a teacher
// or room) the new subject go; a gap loses its appointment, a moved-away
// lesson its gap reason.
void ClearVertretung(TVELVertretung& ASubstitution, const TTesselDataObject* ACancelled);

} // namespace velora
