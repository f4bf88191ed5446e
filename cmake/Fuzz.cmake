# libFuzzer targets for the readers of outside input: BMP pictures, .lum files, the command
# formats, the parameter form and other programs' files; and for what comes after them: a .lum
# file through the report, the exports and the reduction, a reading table through the
# reduction, a picture through sampling, mirror finding and zone scanning. libFuzzer comes with
# clang, so they are built in a build folder of their own:
#   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DZONALYZE_FUZZ=ON \
#         -DZONALYZE_GUI=OFF -DZONALYZE_BENCH=OFF
#   cmake --build build-fuzz --target zonalyze-fuzz
#   fuzz/run.sh build-fuzz 60
# or in a clang sanitizer build beside the tests (-DZONALYZE_SANITIZE=ON -DZONALYZE_FUZZ=ON), as
# .ci/run builds them.
if(NOT ZONALYZE_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ZONALYZE_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(ZONALYZE_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
if(ZONALYZE_SANITIZE)
  # A sanitizer build with the fuzz targets in it (what .ci/run builds): its objects are already
  # checked by the sanitizers, so the fuzz targets link the tree's own libraries, which carry
  # libFuzzer's coverage as well (the tests that link them too find its hooks in the sanitizers'
  # runtime), and nothing is compiled twice.
  foreach(library zonalyze_core zonalyze_reduce zonalyze_formats)
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  add_library(zonalyze_fuzz_core INTERFACE)
  target_link_libraries(zonalyze_fuzz_core INTERFACE zonalyze_core Threads::Threads)
else()
  # The core is built once more, instrumented for coverage and checked by the sanitizers; an
  # overflow or a read past a buffer stops the run like a crash.
  add_library(zonalyze_fuzz_core STATIC ${CORE_SOURCES})
  target_include_directories(zonalyze_fuzz_core PUBLIC src)
  target_compile_options(zonalyze_fuzz_core PUBLIC ${ZONALYZE_FUZZ_FLAGS}
    PRIVATE -fsanitize=fuzzer-no-link)
  # Whatever the core links (Eigen, zlib, libutil), this copy links too.
  get_target_property(ZONALYZE_CORE_LIBRARIES zonalyze_core LINK_LIBRARIES)
  target_link_libraries(zonalyze_fuzz_core PUBLIC ${ZONALYZE_CORE_LIBRARIES} Threads::Threads)
endif()

set(ZONALYZE_FUZZ_TARGETS)
# One libFuzzer target for each fuzz/Fuzz<target>.cpp, linked with the library it fuzzes.
function(zonalyze_fuzz_targets library)
  foreach(target ${ARGN})
    set(name fuzz-${target})
    add_executable(${name} fuzz/Fuzz${target}.cpp)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${name} PRIVATE ${library})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer ${ZONALYZE_FUZZ_FLAGS})
    list(APPEND ZONALYZE_FUZZ_TARGETS ${name})
  endforeach()
  set(ZONALYZE_FUZZ_TARGETS ${ZONALYZE_FUZZ_TARGETS} PARENT_SCOPE)
endfunction()
zonalyze_fuzz_targets(zonalyze_fuzz_core Bmp LumFile CommandFormat ParametersForm)
# The readers of other programs' files sit on the reduction: both built once more, instrumented
# (or, in a sanitizer build, the tree's own).
if(ZONALYZE_SANITIZE)
  add_library(zonalyze_fuzz_formats INTERFACE)
  target_link_libraries(zonalyze_fuzz_formats INTERFACE zonalyze_formats zonalyze_fuzz_core)
else()
  add_library(zonalyze_fuzz_formats STATIC ${REDUCE_SOURCES} ${FORMATS_SOURCES})
  target_compile_options(zonalyze_fuzz_formats PRIVATE -fsanitize=fuzzer-no-link)
  target_link_libraries(zonalyze_fuzz_formats PUBLIC zonalyze_fuzz_core PRIVATE Eigen3::Eigen ZLIB::ZLIB)
endif()
zonalyze_fuzz_targets(zonalyze_fuzz_formats Formats)
# What comes after the readers, through the reduction and its JSON: on the same instrumented
# copy of the reduction.
if(ZONALYZE_SANITIZE)
  target_link_libraries(zonalyze_fuzz_formats INTERFACE nlohmann_json::nlohmann_json)
else()
  target_link_libraries(zonalyze_fuzz_formats PUBLIC nlohmann_json::nlohmann_json)
endif()
zonalyze_fuzz_targets(zonalyze_fuzz_formats LumReduce TableReduce Picture)
add_custom_target(zonalyze-fuzz DEPENDS ${ZONALYZE_FUZZ_TARGETS})
