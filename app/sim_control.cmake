# The simulated tester's control window (--simulate).
set(VELTRA_SIM_CONTROL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_control_window.cpp)
