#include "ThreadHeaps.h"

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void SeparateThreadHeaps()
{
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_ARENA_MAX") || (tunables && std::strstr(tunables, "arena_max")))
        return;
    // Far above the threads of any batch; arenas of ended threads are reused.
    constexpr int kArenas = 4096;
    mallopt(M_ARENA_MAX, kArenas);
#endif
}
