# Installing the Linux program and packing it as a .deb (scripts/package):
# the executable, its menu entry and its icons at the icon theme's sizes. The
# package's dependencies are the Debian packages of the libraries the
# executable links (dpkg-shlibdeps).
if(NOT TARGET kelvarine)
  return()
endif()

include(GNUInstallDirs)
install(TARGETS kelvarine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/kelvarine.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/app/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/kelvarine.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kelvarine)
# Debian keeps manual pages compressed.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/kelvarine.1.gz
                   COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/linux/kelvarine.1 > ${CMAKE_CURRENT_BINARY_DIR}/kelvarine.1.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/linux/kelvarine.1)
add_custom_target(kelvarine_man ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/kelvarine.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kelvarine.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvarine)
set(CPACK_PACKAGE_VENDOR Kelvarine)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Clipboard manager with FIFO paste queue")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelvarine developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Records every text copied on the desktop into a searchable local history\n and pastes entries back, one by one from a paste queue if wanted.")
include(CPack)
