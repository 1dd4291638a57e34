# Acquisition overhead: one cycle of each family on the simulated tester, timed
# against the pauses the protocol prescribes. Included from bench/CMakeLists.txt
# (after find_package(benchmark)).
add_executable(acquisition_cycle ${CMAKE_CURRENT_LIST_DIR}/acquisition_cycle.cpp)
target_link_libraries(acquisition_cycle PRIVATE veltra_engine veltra_sim benchmark::benchmark)
