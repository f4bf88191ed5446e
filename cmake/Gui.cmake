# The desktop program and its widget tests.
find_package(Qt6 REQUIRED COMPONENTS Widgets Charts Test)
set(CMAKE_AUTOMOC ON)

# Everything of the program but main(), so the widget tests can link the same windows and dialogs.
file(GLOB GUI_APP_SOURCES CONFIGURE_DEPENDS src/app/*.cpp)
list(FILTER GUI_APP_SOURCES EXCLUDE REGEX "/src/app/main\\.cpp$")
file(GLOB GUI_VIEW_SOURCES CONFIGURE_DEPENDS src/view/*.cpp)
set(GUI_SOURCES ${GUI_APP_SOURCES} ${GUI_VIEW_SOURCES})
# The Qt headers the windows and their tests include, precompiled once for each (ZONALYZE_PCH):
# they are most of what such a file costs to compile.
set(ZONALYZE_QT_PCH <QString> <QStringList> <QObject> <QWidget> <QDialog> <QDialogButtonBox>
  <QLabel> <QPushButton> <QCheckBox> <QComboBox> <QSpinBox> <QDoubleSpinBox> <QLineEdit>
  <QGroupBox> <QVBoxLayout> <QHBoxLayout> <QFormLayout> <QMessageBox> <QFileDialog> <QFileInfo>
  <QDir> <QTimer> <QPainter> <QPen> <QImage> <QFontMetrics> <QMenu> <QAction> <QApplication>
  <QChart> <QChartView> <QLineSeries> <QScatterSeries> <QValueAxis>)
if(GUI_SOURCES)
  add_library(zonalyze_gui STATIC ${GUI_SOURCES})
  target_include_directories(zonalyze_gui PUBLIC src)
  target_link_libraries(zonalyze_gui PUBLIC zonalyze_core zonalyze_reduce zonalyze_formats zonalyze_mirror zonalyze_sim zonalyze_capture
    zonalyze_focuser
    Qt6::Widgets Qt6::Charts)
  if(ZONALYZE_PCH)
    target_precompile_headers(zonalyze_gui PRIVATE ${ZONALYZE_QT_PCH})
  endif()
else()
  add_library(zonalyze_gui INTERFACE)
  target_include_directories(zonalyze_gui INTERFACE src)
  target_link_libraries(zonalyze_gui INTERFACE zonalyze_core zonalyze_reduce zonalyze_formats zonalyze_mirror zonalyze_sim zonalyze_capture
    Qt6::Widgets Qt6::Charts)
endif()

file(GLOB GUI_RESOURCES CONFIGURE_DEPENDS src/res/*.qrc)
if(EXISTS ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
  add_executable(zonalyze src/app/main.cpp)
  if(GUI_RESOURCES)
    qt_add_resources(ZONALYZE_RCC ${GUI_RESOURCES})
    target_sources(zonalyze PRIVATE ${ZONALYZE_RCC})
  endif()
  target_link_libraries(zonalyze PRIVATE zonalyze_gui)
endif()

# One Qt Test executable per file: each has its own QTEST_MAIN. The first one's precompiled
# headers serve them all.
file(GLOB GUI_TEST_SOURCES CONFIGURE_DEPENDS tests/app/test_*.cpp)
set(gui_test_pch)
foreach(test_source ${GUI_TEST_SOURCES})
  get_filename_component(test_name ${test_source} NAME_WE)
  add_executable(${test_name} ${test_source})
  target_link_libraries(${test_name} PRIVATE zonalyze_gui Qt6::Test Threads::Threads)
  target_include_directories(${test_name} PRIVATE tests tests/app)
  target_compile_definitions(${test_name} PRIVATE
    ZONALYZE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZONALYZE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(ZONALYZE_PCH AND NOT gui_test_pch)
    target_precompile_headers(${test_name} PRIVATE <QtTest> ${ZONALYZE_QT_PCH})
    set(gui_test_pch ${test_name})
  elseif(ZONALYZE_PCH)
    target_precompile_headers(${test_name} REUSE_FROM ${gui_test_pch})
  endif()
  add_test(NAME ${test_name} COMMAND ${test_name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${test_name} PROPERTIES
    ENVIRONMENT QT_QPA_PLATFORM=offscreen
    TIMEOUT 120)
endforeach()

# The signal test runs the program itself.
if(TARGET test_port_signals AND TARGET zonalyze)
  add_dependencies(test_port_signals zonalyze)
endif()

# The README's screenshot: the program on the virtual stand after Collect Samples, Find Mirror,
# Collect Samples and Scan Zones, as a user sees it. Needs a display; a virtual one will do.
if(TARGET zonalyze)
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    set(SCREENSHOT_RUNNER ${XVFB_RUN} -a)
    # A laptop's screen, 1280 x 800: the window must fit it whatever the camera.
    set(SCREENSHOT_RUNNER_1280 ${XVFB_RUN} -a -s "-screen 0 1280x800x24")
  else()
    set(SCREENSHOT_RUNNER ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen)
    set(SCREENSHOT_RUNNER_1280 ${SCREENSHOT_RUNNER})
  endif()
  add_custom_target(zonalyze-screenshot
    COMMAND ${SCREENSHOT_RUNNER} $<TARGET_FILE:zonalyze> --simulate --port none
            --screenshot ${CMAKE_SOURCE_DIR}/docs/screenshot.png
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS zonalyze
    COMMENT "Writing docs/screenshot.png"
    VERBATIM)
  # The README's pictures on a 1280 x 800 screen: the window with a 1920 x 1080 camera, the
  # picture scaled to fit; and a test worked by hand, the knife's prompt with its meter.
  add_custom_target(zonalyze-screenshot-1080p
    COMMAND ${SCREENSHOT_RUNNER_1280} $<TARGET_FILE:zonalyze> --simulate --port none
            --camera 1920x1080 --screenshot ${CMAKE_SOURCE_DIR}/docs/screenshot-1080p.png
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS zonalyze
    COMMENT "Writing docs/screenshot-1080p.png"
    VERBATIM)
  add_custom_target(zonalyze-screenshot-manual
    COMMAND ${SCREENSHOT_RUNNER_1280} $<TARGET_FILE:zonalyze> --simulate
            --screenshot-manual ${CMAKE_SOURCE_DIR}/docs/manual-test.png
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS zonalyze
    COMMENT "Writing docs/manual-test.png"
    VERBATIM)
  # The README's picture of the results window: a whole test on the virtual stand, half a
  # minute at a tick of 20 ms.
  add_custom_target(zonalyze-screenshot-results
    COMMAND ${SCREENSHOT_RUNNER} $<TARGET_FILE:zonalyze> --simulate --tick-ms 20
            --screenshot-results ${CMAKE_SOURCE_DIR}/docs/results.png
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS zonalyze
    COMMENT "Writing docs/results.png"
    VERBATIM)
  # The README's picture of the readings editor: a Couder-mask session typed in, with its verdict.
  add_custom_target(zonalyze-screenshot-readings
    COMMAND ${SCREENSHOT_RUNNER} $<TARGET_FILE:zonalyze> --screenshot-readings ${CMAKE_SOURCE_DIR}/docs/readings.png
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS zonalyze
    COMMENT "Writing docs/readings.png"
    VERBATIM)
  # The README's picture of the mirror window: three turned tests made by zonalyze-cli.
  add_custom_target(zonalyze-screenshot-mirror
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/mirror-screenshot.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR}/docs/mirror.png
    DEPENDS zonalyze zonalyze-cli
    COMMENT "Writing docs/mirror.png"
    VERBATIM)
endif()
