# Packaging tests: the manual pages against the programs' --help, the program's icon and About
# box, the desktop entry and the metainfo against their validators, an install into a scratch
# prefix, the Debian package's control data and lintian's verdict on it. Included from
# cmake/Install.cmake, whose variables they use.
set(PKG_TESTS ${CMAKE_SOURCE_DIR}/tests/package)
set(PKG_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(PKG_DEB_DIR ${CMAKE_BINARY_DIR}/package-test)
if(TARGET zonalyze)
  set(PKG_GUI_PATH $<TARGET_FILE:zonalyze>)
  set(PKG_WITH_GUI ON)
else()
  set(PKG_GUI_PATH "")
  set(PKG_WITH_GUI OFF)
endif()

add_executable(test_package_manpages ${PKG_TESTS}/test_manpages.cpp)
target_link_libraries(test_package_manpages PRIVATE GTest::gtest GTest::gtest_main)
target_compile_definitions(test_package_manpages PRIVATE
  ZONALYZE_MAN_DIR="${ZONALYZE_MAN_DIR}"
  ZONALYZE_CLI_PATH="$<TARGET_FILE:zonalyze-cli>"
  ZONALYZE_GUI_PATH="${PKG_GUI_PATH}")
add_dependencies(test_package_manpages zonalyze-cli)
if(TARGET zonalyze)
  add_dependencies(test_package_manpages zonalyze)
endif()
gtest_discover_tests(test_package_manpages
  TEST_PREFIX package.
  PROPERTIES TIMEOUT 60
  DISCOVERY_TIMEOUT 60)

if(TARGET zonalyze_gui)
  qt_add_resources(PKG_ABOUT_RCC ${CMAKE_SOURCE_DIR}/src/res/zonalyze.qrc)
  add_executable(test_package_about ${PKG_TESTS}/test_about_box.cpp ${PKG_ABOUT_RCC})
  target_link_libraries(test_package_about PRIVATE zonalyze_gui Qt6::Test)
  target_compile_definitions(test_package_about PRIVATE
    ZONALYZE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZONALYZE_VERSION="${PROJECT_VERSION}"
    ZONALYZE_LIBV4L2_VERSION="${LIBV4L2_VERSION}")
  add_test(NAME package.about_box COMMAND test_package_about)
  set_tests_properties(package.about_box PROPERTIES
    ENVIRONMENT QT_QPA_PLATFORM=offscreen
    TIMEOUT 60)
endif()

# The shell checks exit 77 with the reason when a tool they need is missing.
function(zonalyze_package_test name script)
  add_test(NAME package.${name} COMMAND bash ${PKG_TESTS}/${script} ${ARGN})
  set_tests_properties(package.${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endfunction()

foreach(tool desktop-file-validate appstreamcli lintian dpkg-shlibdeps)
  find_program(PKG_HAVE_${tool} ${tool})
  if(NOT PKG_HAVE_${tool})
    message(STATUS "${tool} not found: the packaging tests that need it will be skipped "
                   "(scripts/install-deps.sh installs it)")
  endif()
endforeach()

if(TARGET zonalyze)
  zonalyze_package_test(desktop_entry validate.sh desktop
    ${CMAKE_SOURCE_DIR}/packaging/zonalyze.desktop)
  zonalyze_package_test(desktop_entry_simulate validate.sh desktop
    ${CMAKE_SOURCE_DIR}/packaging/zonalyze-simulate.desktop)
  zonalyze_package_test(metainfo validate.sh metainfo
    ${CMAKE_BINARY_DIR}/packaging/${ZONALYZE_APP_ID}.metainfo.xml ${PROJECT_VERSION})
  zonalyze_package_test(identity validate.sh identity ${CMAKE_SOURCE_DIR}
    ${CMAKE_BINARY_DIR}/packaging/${ZONALYZE_APP_ID}.metainfo.xml)
endif()
zonalyze_package_test(install_prefix check-install.sh ${CMAKE_BINARY_DIR} ${PKG_WITH_GUI})
zonalyze_package_test(deb build-deb.sh ${CMAKE_BINARY_DIR} ${PKG_DEB_DIR} ${PKG_DEB_VERSION}
  ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian ${PKG_WITH_GUI})
zonalyze_package_test(lintian lintian.sh ${PKG_DEB_DIR} ${PKG_DEB_VERSION})
# lintian reads the package the deb test builds.
set_tests_properties(package.deb PROPERTIES FIXTURES_SETUP zonalyze_deb)
set_tests_properties(package.lintian PROPERTIES FIXTURES_REQUIRED zonalyze_deb)
# Both install the build tree, and cmake --install writes its manifest into it.
set_tests_properties(package.install_prefix package.deb PROPERTIES RESOURCE_LOCK zonalyze_install)
