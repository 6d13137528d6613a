# 32-bit Windows (PE32) with Debian's MinGW-w64 cross compiler, POSIX threads
# (winpthreads gives std::thread and a real std::call_once), everything linked
# statically: the DLL and the host import only KERNEL32 and msvcrt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MPEGVIDEO_TARGET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MPEGVIDEO_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MPEGVIDEO_TARGET}-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/${MPEGVIDEO_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# IEEE double arithmetic (SSE2), not x87 extended precision: frame durations
# come out the same as on every other target, whatever x87 precision the
# host process has set.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# libmpeg2 is built from its source package for this target and linked in.
# libmpeg2's config.h redefines inline, which turns MinGW's inline helpers
# into duplicate definitions.
set(MPEGVIDEO_LIBMPEG2_FROM_SOURCE ON CACHE BOOL "")
set(MPEGVIDEO_LIBMPEG2_CFLAGS "-O3 -D__CRT__NO_INLINE" CACHE STRING "")
