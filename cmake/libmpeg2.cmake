# libmpeg2 as the target `libmpeg2`: the system's (Debian's libmpeg2-4-dev,
# through pkg-config), or built by scripts/build-libmpeg2 from Debian's
# source package and linked statically: the Windows DLL carries its own, and
# the instrumented trees build it with their own flags.
option(MPEGVIDEO_LIBMPEG2_FROM_SOURCE "Build libmpeg2 from its source package" OFF)
set(MPEGVIDEO_LIBMPEG2_CFLAGS "-O3" CACHE STRING "Compiler flags for libmpeg2 built from source")

if(NOT MPEGVIDEO_LIBMPEG2_FROM_SOURCE)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBMPEG2 REQUIRED IMPORTED_TARGET libmpeg2)
  add_library(libmpeg2 INTERFACE)
  target_link_libraries(libmpeg2 INTERFACE PkgConfig::LIBMPEG2)
  set(MPEGVIDEO_LIBMPEG2_VERSION ${LIBMPEG2_VERSION})
  return()
endif()

# In a sanitizer or fuzzing tree libmpeg2 gets the same instrumentation as
# the rest: its out-of-bounds accesses are caught where they happen, and the
# fuzzer's coverage reaches into it.
set(libmpeg2_cflags ${MPEGVIDEO_LIBMPEG2_CFLAGS})
if(NOT WIN32)
  # It goes into the plug-in, a shared object.
  string(APPEND libmpeg2_cflags " -fPIC")
endif()
if(MPEGVIDEO_SANITIZE)
  string(APPEND libmpeg2_cflags
    " -g -fsanitize=${MPEGVIDEO_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer")
  if(MPEGVIDEO_SANITIZE MATCHES "undefined")
    # Shifts are not checked in it: its bit reader and inverse transform
    # left-shift negative values throughout, on purpose (gcc and clang define
    # the result), and a forbidden f_code of 0 makes it shift by -1 when it
    # reads a motion vector, which the processor takes as a shift by 31 (the
    # vector is garbage, and is clamped to the picture like any other).
    # Nor signed overflow: its dual-prime motion vectors are not bounded
    # (the bound is commented out in its source), so on damaged input they
    # grow from macroblock to macroblock until their arithmetic wraps; the
    # positions made from them are clamped to the picture all the same.
    string(APPEND libmpeg2_cflags " -fno-sanitize=shift,signed-integer-overflow")
  endif()
  if(MPEGVIDEO_SANITIZE MATCHES "fuzzer")
    set(libmpeg2_coverage_ignore ${PROJECT_SOURCE_DIR}/fuzz/libmpeg2-coverage-ignore.txt)
    string(APPEND libmpeg2_cflags " -fsanitize-coverage-ignorelist=${libmpeg2_coverage_ignore}")
  endif()
endif()

set(libmpeg2_dir ${PROJECT_BINARY_DIR}/libmpeg2)
set(libmpeg2_prefix ${libmpeg2_dir}/prefix)
set(libmpeg2_archive ${libmpeg2_prefix}/lib/libmpeg2.a)
# The source it was built from, which binaries that contain it ship beside them.
set(MPEGVIDEO_LIBMPEG2_VERSION 0.5.1)
set(MPEGVIDEO_LIBMPEG2_TARBALL ${libmpeg2_dir}/mpeg2dec_${MPEGVIDEO_LIBMPEG2_VERSION}.orig.tar.gz)
if(DEFINED MPEGVIDEO_TARGET)
  set(libmpeg2_host ${MPEGVIDEO_TARGET})
else()
  set(libmpeg2_host native)
endif()
# Rebuilt when the compiler or its flags change.
file(CONFIGURE OUTPUT ${libmpeg2_dir}/settings
  CONTENT "${CMAKE_C_COMPILER} ${libmpeg2_host} ${libmpeg2_cflags}\n")
add_custom_command(OUTPUT ${libmpeg2_archive}
  COMMAND ${CMAKE_COMMAND} -E env CC=${CMAKE_C_COMPILER}
          ${PROJECT_SOURCE_DIR}/scripts/build-libmpeg2 ${libmpeg2_dir} ${libmpeg2_prefix}
          ${libmpeg2_host} ${libmpeg2_cflags}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/build-libmpeg2 ${libmpeg2_dir}/settings ${libmpeg2_coverage_ignore}
  COMMENT "Building libmpeg2 from its source package"
  VERBATIM)
add_custom_target(libmpeg2_build DEPENDS ${libmpeg2_archive})
file(MAKE_DIRECTORY ${libmpeg2_prefix}/include/mpeg2dec)
add_library(libmpeg2 STATIC IMPORTED GLOBAL)
set_target_properties(libmpeg2 PROPERTIES
  IMPORTED_LOCATION ${libmpeg2_archive}
  INTERFACE_INCLUDE_DIRECTORIES ${libmpeg2_prefix}/include/mpeg2dec)
add_dependencies(libmpeg2 libmpeg2_build)
