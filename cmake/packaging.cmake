# What users install, made by CPack (`make dist` puts both in dist/): from
# the Windows tree a zip with the DLL, the host, a readme and the licences;
# from the native tree a Debian package with the plug-in, the host and the
# boundary headers, on Debian's libmpeg2.
set(CPACK_PACKAGE_NAME mpegvideo)
set(CPACK_PACKAGE_VENDOR mpegvideo)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MPEG-1/MPEG-2 video decoder plug-in and its command-line host")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS mpegvideo mpegvideo-host RUNTIME DESTINATION .)
  # Text files as Windows users open them.
  configure_file(packaging/windows/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(packaging/windows/LIBMPEG2.txt LIBMPEG2.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LIBMPEG2.txt
                ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  install(FILES ${MPEGVIDEO_LIBMPEG2_TARBALL} DESTINATION . RENAME libmpeg2-0.5.1.tar.gz)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME mpegvideo-${PROJECT_VERSION}-win32)
else()
  # The host finds the plug-in in ../${MPEGVIDEO_PLUGIN_DIR} beside its bin/.
  install(TARGETS mpegvideo LIBRARY DESTINATION ${MPEGVIDEO_PLUGIN_DIR})
  install(TARGETS mpegvideo-host RUNTIME DESTINATION bin)
  install(FILES plugin/records.h plugin/decoder_info.h DESTINATION include/mpegvideo/plugin)
  install(FILES README.md DESTINATION share/doc/mpegvideo)
  install(FILES LICENSE DESTINATION share/doc/mpegvideo RENAME copyright)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "mpegvideo developers <mpegvideo@localhost>")
endif()
include(CPack)
