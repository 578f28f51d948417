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
