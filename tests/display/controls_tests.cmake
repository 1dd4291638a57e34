# The status bar and the editable list, driven through QtTest.
if(TARGET veltra_display)
  veltra_widget_test(status_bar_ex_tests ${CMAKE_CURRENT_LIST_DIR}/status_bar_ex_test.cpp)
  target_link_libraries(status_bar_ex_tests PRIVATE veltra_display)
  veltra_widget_test(edit_list_ctrl_tests ${CMAKE_CURRENT_LIST_DIR}/edit_list_ctrl_test.cpp)
  target_link_libraries(edit_list_ctrl_tests PRIVATE veltra_display)
endif()
