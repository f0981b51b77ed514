// The derivative level's links of the walls and surfaces: a link runs its scalar equation
// block, its surface system, its wall derivatives, its stratification weights and its
// fixed-coefficient convection block, those it has, in this order.
#pragma once

#include "model/builtin/equation_chain.h"
#include "model/builtin/fixed_convection.h"

// The convection elements k = 1..14 and 16..20 and their links.
struct ConvectionLinkRow {
  int k;
  int link;
};
constexpr int convectionLinkCount = 19;
extern const ConvectionLinkRow convectionLinkTable[convectionLinkCount];

// The element's variables, resolved once (k != 15).
const FixedConvectionMember& convectionMemberOf(int k);

// Whether link holds any of these bodies, and the statement run of such a link.
bool isWallAlgebraLink(int link);
int runWallAlgebraLink(ChainPass& p);

// Start-up checks of the member tables of these links (and the names they use). 0, or 1.
int checkWallAlgebraTables();

// The ChainTemporaries entries these blocks own, as ranges for the slot map.
struct SlotRange;
int wallAlgebraSlotRanges(SlotRange* ranges, int capacity);
