// The growth step of a cell's colour group, shared by every cell of the board.
//
// A cell's growth takes the group it holds (its direct neighbours, or whatever list it
// holds when the step runs) and adds ring after ring: around every member it finds the
// colliders within the cell's reach, and every cell of the cell's colour among them that is
// not yet listed joins, in the order found. Passes repeat until nothing joins.
//
// Done literally, each pass queries around every member again, old members included, so a
// board of one colour costs every cell members x rings queries. Two facts make that work
// unnecessary while keeping the result identical, entry for entry:
//  * Within one growth step nothing in the world changes, so a member that was queried in
//    an earlier pass gives only cells that are listed already. Querying each member once,
//    in list order (breadth first), lists the same cells in the same order.
//  * Growth steps are routine steps. When a cell's step is resumed right after another
//    cell's step of the same frame, with no routine started between them (consecutive
//    routine ids), no other code has run in between, so the world is still the one the
//    earlier step queried: the query results around each member are shared by all the
//    growth steps of such a run (a rescan of the board makes one run of every cell).
// Colours are read once per run for the same reason. Anything else that runs between two
// growth steps (another routine, a later frame) starts a new run with fresh queries.
#pragma once

#include "engine/time/routine.h"

namespace pieces {

class HexaTile;

// Grows cell's group in place. step is the id of the routine whose step runs the growth,
// or none when it is called outside a routine step (then nothing is shared).
void GrowColourGroup(HexaTile& cell, RoutineId step);

}  // namespace pieces
