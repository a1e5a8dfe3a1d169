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
install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants the manual and the changelog compressed, without a time stamp in the gzip header.
find_program(VESK_GZIP gzip REQUIRED)
set(VESK_MAN_GZ ${CMAKE_CURRENT_BINARY_DIR}/vesk.1.gz)
add_custom_command(OUTPUT ${VESK_MAN_GZ}
  COMMAND ${VESK_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/vesk.1 > ${VESK_MAN_GZ}
  DEPENDS packaging/vesk.1 VERBATIM)
# The changelog entry carries the version and the time of the commit it is built from.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VESK_RELEASE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP VESK_RELEASE_EPOCH "%s" UTC)
endif()
execute_process(COMMAND date -u -R -d @${VESK_RELEASE_EPOCH}
  OUTPUT_VARIABLE VESK_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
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
set(CPACK_PACKAGE_CONTACT "The vesk authors <vesk@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console SSH connection manager")
set(CPACK_PACKAGE_DESCRIPTION
  "vesk keeps a list of saved SSH connections, shows it grouped on a full-screen text\n\
interface and opens an interactive remote shell on any of them in the same terminal.\n\
Passwords and key passphrases go to the desktop keyring (Secret Service) or to a\n\
file encrypted under a master password, never into the settings file.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/vesk/vesk")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
