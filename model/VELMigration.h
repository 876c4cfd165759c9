// Plan-wide routines over blocks, block rings and lessons: the steps the plan
// runs on itself after reading an older file, the block-id bookkeeping of
// events and lessons, and the look-up of a lesson's block partners.
//
// Block ring: events with the same non-empty BlockID are chained through
// BlockNext, the last back to the first; an event alone in its block has
// BlockNext nil. A lesson of a block event carries the event's block id, a
// "." and its 1-based position in the event's lessons. Every walk along a
// ring stops after as many steps as the plan has events, so a broken ring
// read from a file cannot hang a caller (the event's BlockID setter repairs
// such rings, MoveToBlockRing in VELVeranstaltung.h). Block ids compare
// exactly (code units).
#pragma once

#include "foundation/TesselText.h"

#include <cstdint>
#include <vector>

namespace velora {

class TTesselDataList;
class TVELBlock;
class TVELPlan;
class TVELTermin;
class TVELTerminliste;
class TVELVeranstaltung;

// The index in the plan's events of the first event whose BlockID is
// ABlockID; -1 for an empty id or when there is none.
std::int32_t IndexOfBlockID(const TVELPlan& APlan, UStringView ABlockID);
// Renumbers one lesson of an event: when AForce is set or the lesson's block
// prefix (its BlockID before the last ".", empty without one) is the event's
// current BlockID, the lesson gets "<ANewID>.<position>", or the empty id
// for an empty ANewID. A lesson without event is left alone.
void RenumberTerminBlockID(TVELTermin& ALesson, UStringView ANewID, bool AForce);
// Unless AForce is false and the event already carries ANewID: renumbers the
// event's lessons, then sets its BlockID (which moves it into the new ring).
void SetVeranstaltungBlockID(TVELVeranstaltung* AnEvent, UStringView ANewID, bool AForce);
// Every block event, in list order, leaves its block and joins it again:
// its lessons without a block prefix are numbered, and each block's events
// end as one ring in plan order.
void RebuildBlockRings(TVELPlan& APlan);
// Every event's BlockNext nil, then RebuildBlockRings.
void ResetBlockRings(TVELPlan& APlan);
// The block's Band, and the Band of every event whose BlockID is the block's
// Name.
void SetBlockBand(TVELPlan& APlan, TVELBlock& ABlock, std::int32_t ABand);
// Numbers the blocks by their lesson type: a block's band is the 1-based
// position of its lesson type among those met so far (nil counts as a type
// of its own); SetBlockBand with it.
void NumberBlocksByKursart(TVELPlan& APlan);
// Removes the blocks without a class (journaled); the others take their
// class's level when it is not 0, else 11, 12 or 13 when the class code
// contains that number (tested in this order), else keep theirs.
void FixBlockLevels(TVELPlan& APlan);
// Sorts a list of plan objects (the data list's journaled sort) by a key
// text per object, compared by German collation ignoring case, ascending or
// descending. The key is the object's kind number (class 1, teacher 2,
// room 3, subject 4, student 5, resource 6, other 0), a text chosen by AMode
// and the object's code. AMode: 0 the external id as 12 digits, 2 the code,
// 3 the full name, 4 a student's class code, 5 the team code or team codes,
// 6 a student's tutor's code, any other value the teacher's name or the
// student's name with class. The keys live in the call, so sorts may run at
// the same time on different lists.
void SortSchuelerliste(TTesselDataList& AList, std::int32_t AMode, bool AAscending);
// The appointment mark (TerminTag) 0 on every lesson of every event.
void ResetTerminTags(TVELPlan& APlan);
// The lesson itself first, then every other lesson with exactly its block
// id (none without one); empty for a lesson without event. The walk follows
// the block ring of the lesson's event when the id's prefix (before its
// first ".") is the event's block id, else it visits all events.
std::vector<TVELTermin*> GetBlockTermine(TVELTermin& ATermin);
// The same into a lesson list: the list is cleared, its sorting switched
// off and its comparison handler removed first. The list should not own its
// items.
void CollectBlockTermine(TVELTermin* ATermin, TVELTerminliste& AList);

} // namespace velora
