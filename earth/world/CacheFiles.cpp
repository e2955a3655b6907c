// The terrain cache's file system calls: the platform's own implementation.
#include "earth/world/CacheFiles.h"

#ifdef _WIN32
#include "Windows/CacheFiles.inc"
#else
#include "Unix/CacheFiles.inc"
#endif
