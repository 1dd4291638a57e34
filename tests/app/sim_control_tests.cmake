# The simulated tester's control window (QtTest, offscreen). Its source is built
# into the test so the test does not need the whole program library.
veltra_widget_test(sim_control_window_tests
  ${CMAKE_CURRENT_LIST_DIR}/sim_control_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../app/sim_control_window.cpp
)
if(TARGET sim_control_window_tests)
  target_include_directories(sim_control_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../app)
  target_link_libraries(sim_control_window_tests PRIVATE Qt6::Widgets veltra_sim veltra_engine)
endif()
