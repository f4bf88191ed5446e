# Tools of the virtual test stand.

# The sample picture the view loads without a camera, rendered by the shadowgram renderer.
add_executable(zonalyze-render-sample src/sim/tool/RenderSample.cpp)
target_link_libraries(zonalyze-render-sample PRIVATE zonalyze_sim)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/Lumetry.bmp
  COMMAND zonalyze-render-sample ${CMAKE_BINARY_DIR}/Lumetry.bmp
  DEPENDS zonalyze-render-sample
  COMMENT "Rendering the sample picture Lumetry.bmp"
  VERBATIM)
add_custom_target(zonalyze-sample-picture ALL DEPENDS ${CMAKE_BINARY_DIR}/Lumetry.bmp)
