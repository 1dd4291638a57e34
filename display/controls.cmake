# The status bar and the editable list (Qt widgets).
list(APPEND VELTRA_DISPLAY_WIDGET_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/status_bar_ex.h
  ${CMAKE_CURRENT_LIST_DIR}/status_bar_ex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_edit.h
  ${CMAKE_CURRENT_LIST_DIR}/item_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit_list_ctrl.h
  ${CMAKE_CURRENT_LIST_DIR}/edit_list_ctrl.cpp
)
