# What users install, made by CPack (`make dist` puts them in dist/): from
# the Windows tree a zip with the DLL, the host, a readme and the licences;
# from the native tree three Debian packages, on Debian's libmpeg2: the
# plug-in alone (for a media application, which needs no host), the host
# with its media libraries and man page, and the boundary headers.
set(CPACK_PACKAGE_NAME mpegvideo)
set(CPACK_PACKAGE_VENDOR mpegvideo)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Not for the Debian packages: CPack would put it before each one's own
  # summary line.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MPEG-1/MPEG-2 video decoder plug-in and its command-line host")
  install(TARGETS mpegvideo mpegvideo-host RUNTIME DESTINATION .)
  # Text files as Windows users open them.
  configure_file(packaging/windows/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(packaging/windows/LIBMPEG2.txt LIBMPEG2.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LIBMPEG2.txt
                ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  install(FILES ${MPEGVIDEO_LIBMPEG2_TARBALL} DESTINATION . RENAME libmpeg2-0.5.1.tar.gz)
  # For those who write a host: the boundary headers, as the .deb has them,
  # and a host in C that the Windows tree builds and tests.
  install(FILES include/mpegvideo/records.h include/mpegvideo/decoder_info.h
          DESTINATION include/mpegvideo)
  install(FILES tests/plugin/c_host.c DESTINATION example RENAME example_host.c)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME mpegvideo-${PROJECT_VERSION}-win32)
else()
  set(MPEGVIDEO_MAINTAINER "mpegvideo developers <mpegvideo@example.org>" CACHE STRING
      "Maintainer of the Debian packages, as Name <address>")

  # The latest changelog entry is the packages' version: the project's, and
  # the revision of its packaging.
  file(STRINGS packaging/debian/changelog latest LIMIT_COUNT 1)
  if(NOT latest MATCHES "^mpegvideo \\(([^)]+)-([^)-]+)\\) ")
    message(FATAL_ERROR "packaging/debian/changelog: no version in its first line")
  elseif(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/debian/changelog: its latest entry is ${CMAKE_MATCH_1}, "
                        "the project ${PROJECT_VERSION}: add an entry for this version")
  endif()
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
  configure_file(packaging/debian/changelog changelog.Debian @ONLY)
  execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/changelog.Debian
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)

  install(TARGETS mpegvideo LIBRARY DESTINATION ${MPEGVIDEO_PLUGIN_DIR} COMPONENT plugin)
  install(TARGETS mpegvideo-host RUNTIME DESTINATION bin COMPONENT host)
  install(FILES include/mpegvideo/records.h include/mpegvideo/decoder_info.h
          DESTINATION include/mpegvideo COMPONENT dev)
  # Each package has its own copyright file and changelog. Lintian asks a
  # first package of revision 1 to close the bug that asked Debian for it;
  # these packages are not Debian's, so there is none.
  foreach(component plugin host dev)
    install(FILES packaging/debian/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
            DESTINATION share/doc/mpegvideo-${component} COMPONENT ${component})
    file(WRITE ${PROJECT_BINARY_DIR}/lintian/mpegvideo-${component}
         "mpegvideo-${component}: initial-upload-closes-no-bugs\n")
    install(FILES ${PROJECT_BINARY_DIR}/lintian/mpegvideo-${component}
            DESTINATION share/lintian/overrides COMPONENT ${component})
  endforeach()
  install(FILES README.md DESTINATION share/doc/mpegvideo-plugin COMPONENT plugin)
  install(FILES README.md docs/threads-and-bands.md DESTINATION share/doc/mpegvideo-dev COMPONENT dev)
  install(FILES docs/host.md DESTINATION share/doc/mpegvideo-host COMPONENT host)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MPEGVIDEO_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  # Each package depends on the libraries of its own files (dpkg-shlibdeps),
  # the host's on the plug-in's of the same version too.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_COMPONENT_HOST_DEPENDS plugin)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_DEV_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS mpegvideo-plugin)

  # Debian's descriptions: a summary line, then lines of at most 80
  # characters, which CPack indents (and whose double quotes it would drop).
  set(CPACK_DEBIAN_PLUGIN_DESCRIPTION [[MPEG-1/MPEG-2 video decoder plug-in for media applications
A media application loads the plug-in, mpegvideo.so, by path and finds two
decoders in it: 'Mpeg2 Video Decoder' (FourCC MP2V) and 'Mpeg1 Video
Decoder' (MP1V). It pushes samples of a video elementary stream with 64-bit
time codes and pulls back decoded 4:2:0 pictures in display order, each with
its size, key-frame mark, presentation time and duration, including the
second output after a picture that repeats its first field. A probe reports
the picture size, frame rate, aspect ratio and bit rate of a sequence header.

The decoding of the bit stream is libmpeg2's. This package holds the
plug-in alone; mpegvideo-host runs it on files from the command line.]])
  set(CPACK_DEBIAN_HOST_DESCRIPTION [[command-line host for the mpegvideo decoder plug-in
mpegvideo-host runs the mpegvideo plug-in on files as a media application
does: it lists the plug-in's decoders, probes the video of a file, and
decodes MPEG-1/MPEG-2 elementary streams, program streams and transport
streams into Y4M video, framemd5 checksums as ffmpeg prints them, PNG
pictures or a contact sheet of thumbnails with their times.

Containers are demuxed with libavformat and pictures drawn with libswscale,
libpng and cairo, in a module the host loads only when it needs them.]])
  set(CPACK_DEBIAN_DEV_DESCRIPTION [[boundary headers of the mpegvideo decoder plug-in
The C headers of what crosses the boundary between a host and the mpegvideo
plug-in: the table of decoders that its one export, GetDecoderInfoArray,
returns (mpegvideo/decoder_info.h) and the records passed through the entry
points (mpegvideo/records.h), for developers who write a host. A host
includes them as <mpegvideo/decoder_info.h>, from /usr/include.]])
endif()
include(CPack)
