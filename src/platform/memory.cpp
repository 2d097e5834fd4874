/*
 * Copies small runs of bytes, searches a sorted name table, and measures free memory and native
 * stack. The copies and the search keep no state, and free memory is read afresh on each call. The
 * stack part does keep state: EnsureStackRoom sets nativeStackFloor from the calling thread's
 * stack, while NativeStackLeft remembers a low end of its own.
 */
#include "platform/memory.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int CopyTail(void* destination, std::string_view s, int n) {
  int len = static_cast<int>(s.size() > 0x7FFFFFFF ? 0x7FFFFFFF : s.size());
  // With "ABCDE" and n = 2 this copies "DE" and returns 3; a negative n copies nothing and returns
  // the whole length.
  if (n < 0) n = 0;
  if (n > len) n = len;
  if (n > 0) std::memcpy(destination, s.data() + (len - n), static_cast<size_t>(n));
  return len - n;
}

void Copy2(void* destination, const void* source) { std::memcpy(destination, source, 2); }
void Copy4(void* destination, const void* source) { std::memcpy(destination, source, 4); }
void Copy8(void* destination, const void* source) { std::memcpy(destination, source, 8); }

namespace {
// Compares 32-byte names as unsigned bytes, eight at a time.
inline int CompareNames(const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 32; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    // On a little-endian machine the first byte loads as the lowest, so 00 01 would rank above 01
    // 00. Swapping makes the first byte the most significant, which gives byte order.
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
  }
  return 0;
}
}  // namespace

int SortedNameSearch(const uint8_t* table, int n) {
  if (n <= 0 || !table) return 0;
  const uint8_t* key = table;
  int pos = n / 2 + 1;
  int step = pos;
  for (;;) {
    // With n = 5 the probes can go 3, then 5, then 4, with the step falling from 3 to 2, 1 and 0.
    // The step is cut before the compare, so the probe reached by the last move is still tested.
    step = step == 1 ? 0 : (step + 1) / 2;
    int c = CompareNames(key, table + static_cast<size_t>(pos) * 32);
    if (c == 0) return pos;
    if (step == 0) return 0;
    if (c > 0) {
      pos += step;
      if (pos > n) pos = n;
    } else {
      pos -= step;
      if (pos < 1) pos = 1;
    }
  }
}

int64_t FreeMemoryBytes() {
  int64_t available = -1;
  if (FILE* f = fopen("/proc/meminfo", "r")) {
    char line[256];
    while (fgets(line, sizeof line, f)) {
      long long kb;
      if (sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
        available = kb * 1024;
        break;
      }
    }
    fclose(f);
  }
  if (available < 0) {
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    available = pages > 0 && size > 0 ? static_cast<int64_t>(pages) * size : 0;
  }
  struct rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    int64_t used = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
      long long pages;
      if (fscanf(f, "%lld", &pages) == 1) used = pages * sysconf(_SC_PAGESIZE);
      fclose(f);
    }
    // The first statm field is the address space in use, in pages. A process already over its
    // limit gets 0, not a negative figure.
    int64_t room = static_cast<int64_t>(rl.rlim_cur) - used;
    if (room < available) available = room > 0 ? room : 0;
  }
  return available;
}

int64_t NativeStackLeft() {
  static uintptr_t low = 0;
  if (low == 0) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr;
      size_t size;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0) low = reinterpret_cast<uintptr_t>(addr);
      pthread_attr_destroy(&attr);
    }
    if (low == 0) return 0;
  }
  char here;
  uintptr_t at = reinterpret_cast<uintptr_t>(&here);
  return at > low ? static_cast<int64_t>(at - low) : 0;
}

uintptr_t nativeStackFloor = 0;

namespace {
void RaiseStackLimit() {
  // The nesting limit of the token loop needs about a megabyte; a smaller
  // stack limit would turn deep nesting into a crash instead of its message.
  constexpr rlim_t kWanted = 8 << 20;
  struct rlimit rl;
  if (getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= kWanted)
    return;
  const rlim_t room = rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= kWanted ? kWanted : rl.rlim_max;
  if (room <= rl.rlim_cur) return;
  rl.rlim_cur = room;
  setrlimit(RLIMIT_STACK, &rl);
}
}  // namespace

void EnsureStackRoom() {
  // Must come before the measuring, since the main thread's reported stack size follows the soft
  // limit.
  RaiseStackLimit();
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr;
  size_t size;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0 && size > 0) {
    // A quarter of the stack, at most 256 KB, stays for the abort report.
    const size_t margin = size / 4 < (256u << 10) ? size / 4 : (256u << 10);
    nativeStackFloor = reinterpret_cast<uintptr_t>(addr) + margin;
  }
  pthread_attr_destroy(&attr);
}
