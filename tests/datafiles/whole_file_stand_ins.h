// The stand-ins of the writer (whole_file_calls.h, and the row writes of amatrix.h) that
// a test changes, saved when a SavedStandIns is made and given back when it goes: a
// fixture that holds one leaves every stand-in as it found it, whatever its tests set
// and however they end. A new stand-in is one more line in standIns().
#pragma once

#include <tuple>
#include <type_traits>

#include "datafiles/amatrix.h"
#include "datafiles/whole_file_calls.h"

namespace wholefiletest {

// Every stand-in, by reference.
inline auto standIns() {
  return std::tie(wholeFileOpenName,
                  wholeFileCreate,
                  wholeFileRename,
                  wholeFileLink,
                  wholeFileFlush,
                  wholeFileReserve,
                  wholeFileWriteInPlace,
                  wholeFileReservePrivate,
                  wholeFileFillPrivate,
                  wholeFileClose,
                  wholeFileTruncate,
                  wholeFileOpenForReading,
                  wholeFileOwnDescriptors,
                  wholeFileListAttributes,
                  wholeFileGetAttribute,
                  wholeFileRead,
                  wholeFileWrite,
                  wholeFileStatus,
                  wholeFileLookUp,
                  wholeFileRemove,
                  wholeFileDuplicate,
                  wholeFileChangeOwner,
                  wholeFileChangeMode,
                  amatRowsWriteAt);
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
