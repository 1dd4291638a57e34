# The bar grid (CColorBar): geometry, look and the per-paint judgement in the
# core; fonts, renderers and the widget on Qt.
list(APPEND VELTRA_DISPLAY_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/color_bar_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid_look.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid_scene.cpp
)
list(APPEND VELTRA_DISPLAY_WIDGET_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/gdi_font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_painter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_sprite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid_raster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid_renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid_reference_renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/color_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/color_bar.h
)
