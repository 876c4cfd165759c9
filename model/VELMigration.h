// Plan-wide routines over blocks, block rings and lessons that the plan runs
// on itself after reading an older file, and that the molecules use.
#pragma once

#include <vector>

namespace velora {

class TVELPlan;
class TVELSchuelerliste;
class TVELTermin;

// Numbers the blocks by their lesson type: a block's band is the 1-based
// position of its lesson type among the lesson types met so far (nil counts
// as a type of its own); the block and every event whose BlockID is the
// block's name take that band.
void NumberBlocksByKursart(TVELPlan& APlan);
// Every event's BlockNext nil; then every event with a block id, in list
// order, leaves and joins its block again: its lessons without a block
// prefix are numbered "<id>.<position>", and its events form one ring.
void RebuildBlockRings(TVELPlan& APlan);
// Sorts a student list by the students' names (surname, ", ", first names,
// the class code in parentheses; German collation, ascending).
void SortSchuelerNachNamen(TVELSchuelerliste& AList);
// Removes the blocks without a class; the others take their class's level
// when it has one (above 0), else 11, 12 or 13 when the class code contains
// that number (tested in this order), else keep theirs.
void SetBlockStufen(TVELPlan& APlan);
// The appointment mark (TerminTag) 0 on every lesson of every event.
void ResetTerminTags(TVELPlan& APlan);
// The lesson itself first, then every other lesson with exactly its block
// id (none without one); empty for a lesson without event. The walk follows
// the block ring of the lesson's event when the id's prefix is the event's
// block id (at most as many events as the plan has), else all events.
std::vector<TVELTermin*> GetBlockTermine(TVELTermin& ATermin);

} // namespace velora
