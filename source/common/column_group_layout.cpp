// Checking the layout of a column-group table.
#include "common/column_group_layout.h"

#include <cstddef>
#include <vector>

const char* columnGroupLayoutFault(const int* table, int length, int nx, int* where) {
  *where = 0;
  if (table == nullptr || nx < 0) return "no table";
  // A length of 0 or less becomes -1, which switches off the length tests below together; the
  // table's own counts are then all that bounds the reading.
  const long known = length > 0 ? length : -1;
  const int nGroups = table[0];
  if (nGroups == 0) return known < 0 || known == 1 ? nullptr : "length of a table without groups";
  if (nGroups < 0 || nGroups > nx) return "number of groups outside 0 to the number of states";

  // the group lists: in range, each state in exactly one group
  std::vector<int> groupOf(static_cast<std::size_t>(nx) + 1, 0);
  long pos = 1;
  for (int g = 1; g <= nGroups; ++g) {
    *where = g;
    if (known >= 0 && pos >= known) return "table ends inside the group lists";
    const int count = table[pos];
    if (count < 1 || count > nx) return "group column count outside 1 to the number of states";
    // pos + count is the index of the group's last state, so it has to lie below the length before
    // the loop reads that far.
    if (known >= 0 && pos + count >= known) return "table ends inside the group lists";
    for (int k = 1; k <= count; ++k) {
      const int c = table[pos + k];
      if (c < 1 || c > nx) return "group column outside the states";
      if (groupOf[static_cast<std::size_t>(c)] != 0) {
        *where = c;
        return "state in two groups";
      }
      groupOf[static_cast<std::size_t>(c)] = g;
    }
    pos += 1 + count;
  }
  for (int c = 1; c <= nx; ++c) {
    if (groupOf[static_cast<std::size_t>(c)] == 0) {
      *where = c;
      return "state in no group";
    }
  }
  *where = 0;
  // pos is now the index just past the group lists. For nx = 3 with groups {1, 3} and {2}, the
  // words 2, 2, 1, 3, 1, 2 give pos 6, and the row map adds 2 * 3 words, 12 in all.
  if (known >= 0 && known != pos + static_cast<long>(nGroups) * nx)
    return "table length does not match its groups";

  // the row map: every entry 0 or a column of its own group
  const int* rowMap = table + pos;
  for (int g = 1; g <= nGroups; ++g) {
    for (int i = 0; i < nx; ++i) {
      const int c = rowMap[static_cast<long>(g - 1) * nx + i];
      if (c == 0) continue;
      if (c < 1 || c > nx || groupOf[static_cast<std::size_t>(c)] != g) {
        *where = g;
        return "row-map entry names a column outside its group";
      }
    }
  }
  return nullptr;
}
