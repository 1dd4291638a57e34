# The bar grid: geometry, look and per-paint judgement (core, gtest); renderers
# and the widget (QtTest, offscreen).
veltra_core_test(color_bar_core_tests
  color_bar_geometry_test.cpp
  grid_look_test.cpp
  grid_scene_test.cpp
)
target_link_libraries(color_bar_core_tests PRIVATE veltra_display_core)

if(VELTRA_BUILD_GUI)
  veltra_widget_test(color_bar_render_tests color_bar_render_test.cpp)
  target_link_libraries(color_bar_render_tests PRIVATE veltra_display)
  veltra_widget_test(color_bar_widget_tests color_bar_widget_test.cpp)
  target_link_libraries(color_bar_widget_tests PRIVATE veltra_display)
endif()
