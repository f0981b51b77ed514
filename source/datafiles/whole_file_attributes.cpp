// Extended attributes compared by name and value, as listxattr and getxattr give them.
#include "datafiles/whole_file_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/whole_file_calls.h"

namespace {

// The names of the attributes of fd, each ended by a zero byte, as flistxattr gives them
// (empty where the file system has none). Returns false where they cannot be read, with
// the refusal in *error (ERANGE where the list kept growing).
bool attributeNames(int fd, std::vector<char>* names, int* error) {
  *error = ERANGE;
  for (int attempt = 0; attempt < 4; attempt++) {
    const ssize_t size = wholeFileListAttributes(fd, nullptr, 0);
    if (size < 0) {
      names->clear();
      *error = errno;
      return errno == ENOTSUP || errno == ENOSYS;
    }
    names->resize(static_cast<size_t>(size));
    if (size == 0) return true;
    const ssize_t got = wholeFileListAttributes(fd, names->data(), names->size());
    if (got >= 0) {
      names->resize(static_cast<size_t>(got));
      if (!names->empty() && names->back() != '\0') names->push_back('\0');
      return true;
    }
    *error = errno;
    if (errno != ERANGE) return false;   // ERANGE: the list grew meanwhile
  }
  return false;
}

// The value of the attribute name of fd. Returns false where it has none or it cannot be
// read.
bool attributeValue(int fd, const char* name, std::string* value) {
  for (int attempt = 0; attempt < 4; attempt++) {
    const ssize_t size = wholeFileGetAttribute(fd, name, nullptr, 0);
    if (size < 0) return false;
    value->assign(static_cast<size_t>(size), '\0');
    if (size == 0) return true;
    const ssize_t got = wholeFileGetAttribute(fd, name, value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The attribute name in the words of the warning.
std::string describe(const char* name) {
  if (std::strcmp(name, "system.posix_acl_access") == 0 ||
      std::strcmp(name, "system.posix_acl_default") == 0)
    return "an access control list";
  if (std::strcmp(name, "security.selinux") == 0 ||
      std::strncmp(name, "security.SMACK64", 16) == 0 ||
      std::strcmp(name, "security.apparmor") == 0)
    return "a security label";
  return name;
}

// Adds what to the description in text (size bytes), once; where it no longer fits, the
// description ends with ", ..." (or "..." alone), dropping the last items named whole
// until that fits: a cut list always ends so, and no name is cut.
void addDifference(const std::string& what, char* text, size_t size) {
  constexpr char ellipsis[] = "...";
  constexpr char separator[] = ", ";
  if (size < sizeof ellipsis) return;
  size_t used = std::strlen(text);
  const size_t cut = std::strlen(ellipsis);
  if (used >= cut && std::strcmp(text + used - cut, ellipsis) == 0) return;
  for (const char* at = std::strstr(text, what.c_str()); at != nullptr;
       at = std::strstr(at + 1, what.c_str())) {
    const char end = at[what.size()];
    if ((at == text || at[-1] == ' ') && (end == '\0' || end == ',')) return;
  }
  const size_t gap = used > 0 ? std::strlen(separator) : 0;
  if (used + gap + what.size() < size) {
    if (gap > 0) std::strcat(text, separator);
    std::strcat(text, what.c_str());
    return;
  }
  // The list is cut: the items before that leave no room for ", ..." go.
  while (used > 0 && used + std::strlen(separator) + cut >= size) {
    const char* last = nullptr;
    for (const char* at = std::strstr(text, separator); at != nullptr;
         at = std::strstr(at + 1, separator))
      last = at;
    used = last != nullptr ? static_cast<size_t>(last - text) : 0;
    text[used] = '\0';
  }
  if (used > 0) std::strcat(text, separator);
  std::strcat(text, ellipsis);
}

// Adds to the description each attribute of one whose value on other differs or that
// other does not carry.
bool compareFrom(int one, const std::vector<char>& names, int other, char* text, size_t size) {
  bool same = true;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    std::string mine, theirs;
    const bool readable = attributeValue(one, name, &mine);
    if (readable && attributeValue(other, name, &theirs) && mine == theirs) continue;
    same = false;
    addDifference(describe(name), text, size);
  }
  return same;
}

}  // namespace

bool sameAttributes(int a, int b, char* differing, size_t size) {
  if (size > 0) differing[0] = '\0';
  std::vector<char> namesA, namesB;
  int errorA = 0, errorB = 0;
  const bool listedA = attributeNames(a, &namesA, &errorA);
  const bool listedB = attributeNames(b, &namesB, &errorB);
  // Both lists refused alike (not a list that grew while read): the file system shows
  // neither file's attributes, so one file stands in for the other as far as it shows.
  if (!listedA && !listedB && errorA == errorB && errorA != ERANGE) return true;
  if (!listedA || !listedB) {
    addDifference("extended attributes that cannot be read", differing, size);
    return false;
  }
  const bool fromA = compareFrom(a, namesA, b, differing, size);
  const bool fromB = compareFrom(b, namesB, a, differing, size);
  return fromA && fromB;
}
