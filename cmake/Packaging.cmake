# How vesk reaches users, all from the one version number of the project: on Windows the file
# properties and application manifest compiled into vesk.exe, on Linux the install rules and the
# Debian package (cpack -G DEB).
if(WIN32)
  enable_language(RC)
  set(VESK_VERSION_QUAD ${PROJECT_VERSION}.0)
  set(VESK_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/vesk.manifest)
  configure_file(windows/vesk.manifest ${VESK_MANIFEST} @ONLY)
  configure_file(windows/vesk.rc.in ${CMAKE_CURRENT_BINARY_DIR}/vesk.rc @ONLY)
  target_sources(vesk PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/vesk.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/vesk.rc APPEND PROPERTY OBJECT_DEPENDS
    ${VESK_MANIFEST})
  # The same sources give the same bytes (no link time stamp), and the link map names every
  # archive member taken in, which the third-party notices are checked against.
  target_link_options(vesk PRIVATE LINKER:--no-insert-timestamp
    LINKER:-Map=${CMAKE_CURRENT_BINARY_DIR}/vesk.map)
  return()
endif()

include(GNUInstallDirs)
# No public address exists yet: the .invalid domain marks the placeholder until one does.
set(VESK_MAINTAINER "The vesk authors <maintainers@vesk.invalid>")
install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants the manual and the changelog compressed, without a time stamp in the gzip header.
find_program(VESK_GZIP gzip REQUIRED)
set(VESK_MAN_GZ ${CMAKE_CURRENT_BINARY_DIR}/vesk.1.gz)
add_custom_command(OUTPUT ${VESK_MAN_GZ}
  COMMAND ${VESK_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/vesk.1 > ${VESK_MAN_GZ}
  DEPENDS packaging/vesk.1 VERBATIM)
# The changelog entry carries the version and the time of the commit it is built from
# (SOURCE_DATE_EPOCH, which string(TIMESTAMP) honours).
string(TIMESTAMP VESK_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
set(VESK_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${VESK_CHANGELOG_GZ}
  COMMAND ${VESK_GZIP} -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${VESK_CHANGELOG_GZ}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(vesk_docs ALL DEPENDS ${VESK_MAN_GZ} ${VESK_CHANGELOG_GZ})

install(FILES ${VESK_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(VESK_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vesk)
install(FILES packaging/copyright ${VESK_CHANGELOG_GZ} DESTINATION ${VESK_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT ${VESK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console SSH connection manager")
set(CPACK_PACKAGE_DESCRIPTION
  "vesk keeps a list of saved SSH connections, shows it grouped on a full-screen\n\
text interface and opens an interactive remote shell on any of them in the same\n\
terminal. Passwords and key passphrases go to the desktop keyring (Secret\n\
Service) or to a file encrypted under a master password, never into the\n\
settings file.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded only when a session bus is there, so dpkg-shlibdeps cannot see it; without it secrets
# go to the encrypted file.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libsecret-1-0)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
