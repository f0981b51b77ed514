// The chain's statics and the check of its slot map.
#include "model/builtin/chain_statics.h"

#include <vector>

#include "common/messages.h"
#include "model/builtin/wall_algebra_links.h"

// Holds the chain's single static record and describes which owner uses which of its slots.
// chainSlotRanges writes that map into the caller's array, and checkSlotRanges then marks every
// slot with the index of its range to find overlaps. The check sees only what the map lists, so a
// new slot owner needs an entry here too.
ChainStatics Chain;

// BlockCondition keeps its value. Cached property records and the burner's flame tangent are lost
// and have to be computed again before they are read.
void resetChainStatics() {
  for (double& v : Chain.ChainTemporaries) v = 0;
  for (double& v : Chain.SavedInitialValues) v = 0;
}

int chainSlotRanges(SlotRange* ranges, int capacity) {
  int n = 0;
  auto add = [&](const char* owner, int array, int first, int length) {
    // Entries beyond capacity are counted but not written, so a result above capacity tells the
    // caller that the list is incomplete.
    if (n < capacity) ranges[n] = SlotRange{owner, array, first, length};
    ++n;
  };
  // These single slots interleave with the layer records added further down: volume 2 has slot 17,
  // its layer record 18 to 33, and volume 3 starts at 34.
  for (int k = 1; k <= 20; ++k)
    add("volume nominal mass flow", slotsOfTemporaries, chainSlot::volumeFlowNominal(k), 1);
  add("default state (draw-off)", slotsOfTemporaries, chainSlot::drawOffDefaultState, if97RecordSlots);
  for (int k = 1; k <= 20; ++k)
    add("source inflow record", slotsOfTemporaries, chainSlot::inflowRecord(k), if97RecordSlots);
  add("default state (tank)", slotsOfTemporaries, chainSlot::tankDefaultState, if97RecordSlots);
  for (int k = 1; k <= 20; ++k) {
    const int b = chainSlot::mediumFirst(k);
    add("source boiling curve", slotsOfTemporaries, b + chainSlot::mediumBoilingCurve, curveRecordSlots);
    add("source liquid enthalpy", slotsOfTemporaries, b + chainSlot::mediumLiquidEnthalpy, 1);
    add("source dew curve", slotsOfTemporaries, b + chainSlot::mediumDewCurve, curveRecordSlots);
    add("source vapour enthalpy", slotsOfTemporaries, b + chainSlot::mediumVapourEnthalpy, 1);
    add("source medium record", slotsOfTemporaries, b + chainSlot::mediumRecord, if97RecordSlots);
  }
  add("sensor temperature record", slotsOfTemporaries, chainSlot::sensorRecord, if97RecordSlots);
  for (int k = 1; k <= 20; ++k)
    add("source outflow enthalpy", slotsOfSavedValues, savedSlot::sourceOutflowEnthalpy(k), 1);
  add("controller start value", slotsOfSavedValues, savedSlot::controllerStart, 1);
  for (int m = 1; m <= chainSlot::surfaceLossSystems; ++m)
    add("initial surface system", slotsOfTemporaries, chainSlot::surfaceLossFirst(m),
        chainSlot::surfaceLossStride);
  add("controller and burner", slotsOfTemporaries, chainSlot::burnerFirst, chainSlot::burnerSlots);
  for (int k = 1; k <= 20; ++k) {
    add("layer property record", slotsOfTemporaries, chainSlot::layerRecord(k), if97RecordSlots);
    add("volume system scratch", slotsOfTemporaries, chainSlot::volumeScratch(k),
        chainSlot::volumeScratchStride);
  }
  // The wall ranges are appended after those written so far; once the array is full, the offset
  // stops at its end and the remaining capacity passed is 0.
  n += wallAlgebraSlotRanges(ranges + (n < capacity ? n : capacity),
                             n < capacity ? capacity - n : 0);
  return n;
}

int checkSlotRanges(const SlotRange* ranges, int count) {
  const int sizes[2] = {chainTemporarySlots, savedInitialValueSlots};
  std::vector<int> owner[2] = {std::vector<int>(chainTemporarySlots, -1),
                               std::vector<int>(savedInitialValueSlots, -1)};
  for (int i = 0; i < count; ++i) {
    const SlotRange& r = ranges[i];
    const bool known = r.array == slotsOfTemporaries || r.array == slotsOfSavedValues;
    // The array number is tested first because it indexes sizes. Subtracting the length also
    // rejects a range longer than its array: 16 slots in ChainTemporaries may start at 2987 at the
    // latest.
    if (!known || r.length < 1 || r.first < 0 || r.first > sizes[r.array] - r.length) {
      printMessageFormat(messageError, "Chain slots: %.200s (%d, %d) outside its array.\n",
                         r.owner, r.first, r.length);
      return 1;
    }
    std::vector<int>& taken = owner[r.array];
    for (int s = r.first; s < r.first + r.length; ++s) {
      // A slot still at -1 is free; otherwise the stored index names the earlier owner in the
      // message.
      if (taken[s] >= 0) {
        printMessageFormat(messageError, "Chain slots: %.200s and %.200s share slot %d.\n",
                           ranges[taken[s]].owner, r.owner, s);
        return 1;
      }
      taken[s] = i;
    }
  }
  return 0;
}
