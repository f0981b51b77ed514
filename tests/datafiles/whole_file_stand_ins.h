// The stand-ins of the writer (whole_file_calls.h, and the row writes of amatrix.h) that
// a test changes, saved when a SavedStandIns is made and given back when it goes: a
// fixture that holds one leaves every stand-in as it found it, whatever its tests set
// and however they end. A new stand-in of the writer is in it through its list.
#pragma once

#include <tuple>
#include <type_traits>

#include "datafiles/amatrix.h"
#include "datafiles/whole_file_calls.h"

namespace wholefiletest {

// Every stand-in that is a call: the writer's list and the row writes of a result file,
// each with its system function and whether its first argument is the descriptor of the
// file it acts on (see WHOLE_FILE_STAND_INS). The sweep fails each of them, so a new
// stand-in of the writer reaches it without a line of its own.
#define STAND_IN_CALLS(X) \
  WHOLE_FILE_STAND_INS(X) \
  X(amatRowsWriteAt, pwrite, true)

// Every stand-in, by reference.
inline auto standIns() {
#define STAND_IN_REFERENCE(standIn, system, descriptor) standIn,
  return std::tie(STAND_IN_CALLS(STAND_IN_REFERENCE) wholeFileOwnDescriptors);
#undef STAND_IN_REFERENCE
}

// The values of a tuple of references (declared only: its type is what counts).
template <class... T>
std::tuple<T...> valuesOf(const std::tuple<T&...>&);

class SavedStandIns {
 public:
  SavedStandIns() : saved_(standIns()) {}
  ~SavedStandIns() { standIns() = saved_; }
  SavedStandIns(const SavedStandIns&) = delete;
  SavedStandIns& operator=(const SavedStandIns&) = delete;

  // Gives every stand-in back as it was when the record was made.
  void restore() const { standIns() = saved_; }

  // The value that standIn (one of standIns()) had when the record was made: the
  // system's own call, for a test that stands in another for some cases only.
  template <class T>
  T of(const T& standIn) const {
    T value{};
    std::apply(
        [&](const auto&... live) {
          std::apply([&](const auto&... kept) { (pick(live, kept, standIn, value), ...); },
                     saved_);
        },
        standIns());
    return value;
  }

 private:
  template <class U, class T>
  static void pick(const U& live, const U& kept, const T& standIn, T& value) {
    if constexpr (std::is_same_v<U, T>)
      if (&live == &standIn) value = kept;
  }

  decltype(valuesOf(standIns())) saved_;
};

}  // namespace wholefiletest
