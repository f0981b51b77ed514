// The share-info file: writing it for the main program (lshare 1), reading it back,
// and the record operations.
#include "datafiles/share_info.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "datafiles/amatrix.h"

namespace {

// Stores the parameter and result layout of a model as four matrices in a text file and loads it
// back into a record. Writing wraps the caller's arrays in matrix headers without copying them.
// Reading fills requests, checks both parameter matrices against the counts in "dim", and only
// then moves the arrays into the record. Until that move the requests own what was read,
// afterwards the record does, and its counts tell the release how many texts to free.
const char* const className = "UtrShare";
const char* const classVersion = "1.0";

// The row comments of "dim": what each of its five elements counts.
const char* const dimComments[5] = {
    "                        # ndp      number of double  parameters",
    "                        # nip      number of integer parameters",
    "                        # nlp      number of logical parameters",
    "                        # nres     number of result  variables",
    "                        # memkey   key of shared memory",
};

// Offset of the parameter names as row comments of "param".
constexpr int paramCommentOffset = 7;

// A charMatrix on borrowed texts: its column count is the longest text.
Amatrix textMatrix(const char* name, const char** rows, int count) {
  // Null rows count as length 0, so rows "J", null and "phi0" give 4 columns.
  int longest = 0;
  for (int i = 0; i < count; ++i) {
    const int length = rows[i] != nullptr ? static_cast<int>(std::strlen(rows[i])) : 0;
    if (length > longest) longest = length;
  }
  Amatrix m{};
  m.name = const_cast<char*>(name);
  m.nrow = count;
  m.ncol = longest;
  m.type = charMatrix;
  // The cast only fits the field type; the matrix borrows the rows, so it must not be passed to
  // amatFree.
  m.data = const_cast<char**>(rows);
  return m;
}

// A request of the read list: name, dimensions (0 any) and type.
Amatrix request(const char* name, int nrow, int ncol, int type) {
  Amatrix m{};
  m.name = const_cast<char*>(name);
  m.nrow = nrow;
  m.ncol = ncol;
  m.type = type;
  return m;
}

// Releases what a read stored in a request (its values; the name is the caller's).
void releaseRequest(Amatrix* m) {
  // The name is detached first because the requests are named by string literals, which must not
  // be freed.
  m->name = nullptr;
  amatFree(m);
}

}  // namespace

int writeShareInfo(const char* path, int ndp, int nip, int nlp, int nres, int memkey,
                   const char** paramNames, const char** resNames, const double* param,
                   const char* description) {
  const int np = ndp + nip + nlp;
  // The order is shared with dimComments and with the indices used in readShareInfo; change all
  // three together.
  int dims[5] = {ndp, nip, nlp, nres, memkey};
  Amatrix dim{};
  dim.name = const_cast<char*>("dim");
  dim.nrow = 5;
  dim.ncol = 1;
  dim.type = integerMatrix;
  dim.data = dims;
  Amatrix names = textMatrix("param_names", paramNames, np);
  Amatrix values{};
  values.name = const_cast<char*>("param");
  values.nrow = np;
  values.ncol = 1;
  values.type = doubleMatrix;
  values.data = const_cast<double*>(param);
  Amatrix results = textMatrix("res_names", resNames, nres);
  const AmatPutItem items[] = {
      {&dim, 0, dimComments, "\n#    Dimensions of vectors"},
      {&names, 0, nullptr, "\n#    Names of model parameters"},
      {&values, paramCommentOffset, paramNames, "\n#    dp/ip/lp  actual values of model parameters"},
      {&results, 0, nullptr, "\n#    Names of result variables"},
  };
  if (amatPutAll(path, 0, className, classVersion, description, items, 4) != 0) {
    printMessage(messageError, LastErrorText);
    return 1;
  }
  return 0;
}

int readShareInfo(const char* path, UtrShare* record) {
  // Clearing does not free, so a record that still owns names from an earlier read must go through
  // freeShareInfo first.
  clearShareInfo(record);
  int dims[5] = {0, 0, 0, 0, 0};
  Amatrix dim = request("dim", 5, 1, integerMatrix);
  // The five counts are read straight into this local array, which is why the pointer has to be
  // dropped before dim is released.
  dim.data = dims;
  Amatrix names = request("param_names", 0, 0, charMatrix);
  Amatrix values = request("param", 0, 1, doubleMatrix);
  Amatrix results = request("res_names", 0, 0, charMatrix);
  // A model without parameters writes empty parameter matrices: they may be missing.
  AmatReadItem items[] = {
      {&dim, 1, 0, 0, 0, 0, 0},
      {&names, 0, 0, 0, 0, 0, 0},
      {&values, 0, 1, 0, 1, 0, 0},
      {&results, 1, 0, 0, 0, 0, 0},
  };
  int failed = amatReadFile(path, className, classVersion, items, 4) != 0;
  if (!failed) {
    // With counts 3, 1 and 2 both matrices need 6 rows. A matrix left at zero rows passes only
    // when the model has no parameters.
    const long np = static_cast<long>(dims[0]) + dims[1] + dims[2];
    const Amatrix* checked[] = {&names, &values};
    for (const Amatrix* m : checked) {
      // Once one matrix has failed the other is not tested, so the message names the first
      // mismatch.
      if (!failed && m->nrow != np) {
        setLastErrorText("Length of array \"%s\" (= %ld) on file \"%.400s\"\n"
                         "does not correspond to the required dimension = %ld\n",
                         m->name, static_cast<long>(m->nrow), path, np);
        failed = 1;
      }
    }
  }
  dim.data = nullptr;   // the caller's storage
  if (failed) {
    releaseRequest(&dim);
    releaseRequest(&names);
    releaseRequest(&values);
    releaseRequest(&results);
    printMessage(messageError, LastErrorText);
    return 1;
  }
  // The check above makes these three counts add up to the number of names, which freeShareInfo
  // relies on.
  record->ndp = dims[0];
  record->nip = dims[1];
  record->nlp = dims[2];
  record->memkey = dims[4];
  // Taken from the rows really read rather than from dims[3], so that the count matches the array
  // to be freed.
  record->nres = results.nrow;
  record->paramNames = const_cast<const char**>(static_cast<char**>(names.data));
  record->resNames = const_cast<const char**>(static_cast<char**>(results.data));
  record->param = static_cast<double*>(values.data);
  // The record owns the arrays now; without this the releases below would free them under it.
  names.data = results.data = values.data = nullptr;
  releaseRequest(&dim);
  releaseRequest(&names);
  releaseRequest(&values);
  releaseRequest(&results);
  return 0;
}

UtrShare* newShareInfo() {
  // The record comes from calloc, so it is released with free and not with delete.
  UtrShare* record = static_cast<UtrShare*>(std::calloc(1, sizeof(UtrShare)));
  if (record == nullptr)
    printMessageFormat(messageError,
                       "Not possible to allocate enough storage for UtrShare object:\n%.400s\n",
                       std::strerror(errno));
  return record;
}

UtrShare* clearShareInfo(UtrShare* record) {
  if (record != nullptr) *record = UtrShare{};
  return record;
}

void freeShareInfo(UtrShare* record) {
  if (record == nullptr) return;
  // The counts must still be intact here, so the record is zeroed last. The record itself stays
  // with the caller.
  amatFreeText(const_cast<char**>(record->paramNames), record->ndp + record->nip + record->nlp);
  amatFreeText(const_cast<char**>(record->resNames), record->nres);
  std::free(record->param);
  clearShareInfo(record);
}
