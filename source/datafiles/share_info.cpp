// The share-info record, and the share-info file in its least form: writing the file
// is not built yet, so a run that asks for it (lshare 1) fails with that message.
#include "datafiles/share_info.h"

#include <cstring>

#include "common/messages.h"

UtrShare* clearShareInfo(UtrShare* record) {
  if (record) memset(record, 0, sizeof *record);
  return record;
}

int writeShareInfo(const char* path, int, int, int, int, int, const char**, const char**,
                   const double*, const char*) {
  printMessageFormat(messageError,
                     "Writing the share-info file \"%.400s\" is not available in this program.\n",
                     path ? path : "");
  return 1;
}
