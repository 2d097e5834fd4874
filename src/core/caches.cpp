/*
 * Sets the cache switch once during static initialisation and holds the change counters.
 */
#include "core/caches.h"

#include <cstdlib>
#include <cstring>

namespace {
bool CachesWanted() {
  const char* v = std::getenv("QZ_NOCACHE");
  return v == nullptr || *v == '\0' || std::strcmp(v, "0") == 0;
}
}  // namespace

bool cachesEnabled = CachesWanted();
// Starts at 1, so a fresh SiteKey, whose epoch is 0, does not match.
uint64_t textEpoch = 1;
unsigned tableGeneration[kVarTypeCount];
