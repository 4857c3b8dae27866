# What `cmake --install` puts beside the programs (their targets install
# themselves): manual pages, the desktop entry and MIME types, the JSON Schema
# of quillet-dump, the package's documentation; and the Debian package that
# CPack builds from the same install tree (`cpack -G DEB` in the build tree).
find_program(QUILLET_GZIP gzip REQUIRED)

# Manual pages, compressed as Debian keeps them (-n: no name or time stamp, so
# that builds are reproducible).
set(_man_pages quillet-dump.1 quillet-addsection.1)
if(QUILLET_GUI)
  list(APPEND _man_pages quillet.1)
endif()
set(_compressed)
foreach(page IN LISTS _man_pages)
  set(_gz ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${QUILLET_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/man/${page} > ${_gz}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}
    VERBATIM)
  list(APPEND _compressed ${_gz})
endforeach()
set(_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
  COMMAND ${QUILLET_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${_changelog}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(quillet_install_files ALL DEPENDS ${_compressed} ${_changelog})

install(FILES ${_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/quillet-dump.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/quillet)
install(FILES packaging/copyright ${_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillet)
if(QUILLET_GUI)
  install(FILES res/quillet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES res/quillet-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME quillet.xml)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillet developers <quillet@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dependencies from the libraries the programs link (dpkg-shlibdeps)
# The programs link libcrypto (SHA-1 and SHA-256, the signature checks), which
# dpkg-shlibdeps declares; its package is named here too, by either Debian name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3 | libssl3t64")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei")  # the viewer's Chinese texts
# The synopsis comes from the summary; CPack indents the long description and
# writes its empty line as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quillet shows the DOS, file and optional headers, the section table, the
data directories, the imports and the exports of a Windows executable or
DLL, with hex dumps of the headers, an address converter and the file's MD5.

quillet-dump prints the same as text or as JSON for scripts, for one file or
whole folders (JSON Lines on worker threads, with MD5, SHA-1, SHA-256 and
the import hash); quillet-addsection appends a zero-filled section.")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for Windows PE32 and PE64 executables")
include(CPack)
