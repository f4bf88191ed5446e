# Zonalyze installed like any Linux program: `cmake --install` puts the programs, the desktop
# entry, the icon theme's pictures, the AppStream metainfo, the manual pages and the package
# documentation under the prefix, and CPack makes the same into a Debian package
# (scripts/package.sh). The packaging tests come last.
include(GNUInstallDirs)

# The day PROJECT_VERSION was released: the manual pages carry it, the metainfo lists it.
set(ZONALYZE_RELEASE_DATE 2026-12-18)
# The AppStream id: software centres know the program by it, so it never changes once published.
set(ZONALYZE_APP_ID org.zonalyze.zonalyze)
set(ZONALYZE_HOME_PAGE "https://github.com/zonalyze/zonalyze" CACHE STRING
  "The program's home page, named in the metainfo and the package")
# The pictures of the README, as the project's repository serves them.
set(ZONALYZE_SCREENSHOT_BASE "https://raw.githubusercontent.com/zonalyze/zonalyze/main/docs" CACHE STRING
  "Where software centres fetch the metainfo's screenshots (the files of docs/)")
set(ZONALYZE_PACKAGE_MAINTAINER "Zonalyze developers <developers@zonalyze.org>" CACHE STRING
  "The Debian package's maintainer")
# The icon theme's fixed sizes; src/res/icons holds a PNG of each, rendered from the SVG.
set(ZONALYZE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(ZONALYZE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zonalyze)

# The About box names the program's version and the capture library it was built against.
set_property(SOURCE src/app/AboutDlg.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  ZONALYZE_VERSION="${PROJECT_VERSION}" ZONALYZE_LIBV4L2_VERSION="${LIBV4L2_VERSION}")

# Manual pages and the Debian changelog, compressed as Debian keeps them (gzip -9n: no name
# and no time stamp in the file, so a rebuild gives the same bytes).
set(ZONALYZE_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(ZONALYZE_MAN_PAGES zonalyze-cli)
if(TARGET zonalyze)
  list(APPEND ZONALYZE_MAN_PAGES zonalyze)
endif()
set(ZONALYZE_COMPRESSED)
foreach(page ${ZONALYZE_MAN_PAGES})
  configure_file(docs/man/${page}.1.in ${ZONALYZE_MAN_DIR}/${page}.1 @ONLY)
  list(APPEND ZONALYZE_COMPRESSED ${ZONALYZE_MAN_DIR}/${page}.1)
endforeach()
configure_file(packaging/changelog.Debian ${CMAKE_BINARY_DIR}/packaging/changelog.Debian COPYONLY)
list(APPEND ZONALYZE_COMPRESSED ${CMAKE_BINARY_DIR}/packaging/changelog.Debian)
set(ZONALYZE_COMPRESSED_GZ)
foreach(file ${ZONALYZE_COMPRESSED})
  add_custom_command(OUTPUT ${file}.gz
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$0.gz\"" ${file}
    DEPENDS ${file}
    VERBATIM)
  list(APPEND ZONALYZE_COMPRESSED_GZ ${file}.gz)
endforeach()
add_custom_target(zonalyze-install-data ALL DEPENDS ${ZONALYZE_COMPRESSED_GZ})

install(TARGETS zonalyze-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ZONALYZE_MAN_DIR}/zonalyze-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  DESTINATION ${ZONALYZE_DOC_DIR})
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME zonalyze)

if(TARGET zonalyze)
  configure_file(packaging/zonalyze.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/packaging/${ZONALYZE_APP_ID}.metainfo.xml @ONLY)
  install(TARGETS zonalyze RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${ZONALYZE_MAN_DIR}/zonalyze.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The program, and the program on its virtual test stand for a first try.
  install(FILES packaging/zonalyze.desktop packaging/zonalyze-simulate.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${ZONALYZE_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  foreach(size ${ZONALYZE_ICON_SIZES})
    install(FILES src/res/icons/zonalyze-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
      RENAME zonalyze.png)
  endforeach()
  install(FILES src/res/icons/zonalyze.svg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
endif()

# The PNGs are rendered once and kept in the sources, so that neither a build nor the package
# needs an SVG renderer; after a change to the SVG this target renders them again.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(icon_commands)
  foreach(size ${ZONALYZE_ICON_SIZES})
    list(APPEND icon_commands COMMAND ${RSVG_CONVERT} -w ${size} -h ${size}
      -o zonalyze-${size}.png zonalyze.svg)
  endforeach()
  add_custom_target(zonalyze-icons ${icon_commands}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/src/res/icons
    COMMENT "Rendering src/res/icons/zonalyze-*.png from zonalyze.svg"
    VERBATIM)
endif()

# The Debian package: scripts/package.sh builds it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zonalyze)
set(CPACK_PACKAGE_VENDOR "The Zonalyze developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "automated knife-edge (Foucault) test of telescope mirrors")
# Read here, not through CPACK_PACKAGE_DESCRIPTION_FILE: cpack would escape its quotes as XML.
file(READ ${CMAKE_SOURCE_DIR}/packaging/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/packaging/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZONALYZE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZONALYZE_HOME_PAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# INDI's server and drivers (cameras, DSLRs, focusers, the simulators) run beside the program;
# it works without them, with V4L2 cameras and serial stands.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS indi-bin)
include(CPack)

# The packaging tests check what a plain build installs; the sanitizer build leaves them out.
if(NOT ZONALYZE_SANITIZE)
  include(${CMAKE_SOURCE_DIR}/tests/package/PackageTests.cmake)
endif()
