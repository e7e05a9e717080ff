# Native unit tests of the tools: the TS generator and checker, the
# simulated driver (its exports through libtarvio.so), the helper library and
# the probe's option parsing and verdict. Included from tools/CMakeLists.txt.
# Tests in subfolders build programs of their own.
find_package(GTest REQUIRED)
file(GLOB TOOLS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(tools_tests ${TOOLS_TEST_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/sim_receiver.cpp
  $<TARGET_OBJECTS:tarvio_sim_core> $<TARGET_OBJECTS:probe_helper_core>
  ${PROBE}/run/probe_options.cpp ${PROBE}/run/channel_file.cpp ${PROBE}/run/retune_policy.cpp
  ${PROBE}/run/alarm_watch.cpp
  ${PROBE_METRICS_SOURCES}
  ${PROBE_REPORT_SOURCES}
  ${PROBE}/run/tr101290_capture.cpp ${PROBE_OS}/probe_os_${QUORVEL_OS}.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_volume.cpp)
target_include_directories(tools_tests PRIVATE ${CMAKE_SOURCE_DIR} ${TOOLS_PLATFORM_INCLUDE})
target_link_libraries(tools_tests PRIVATE tarvio_sim Quorvel_SourceHelper ts_tools text_tools
  GTest::gtest GTest::gtest_main pthread)
set_target_properties(tools_tests PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}")
gtest_discover_tests(tools_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "TARVIO_SIM_CONFIG=;TARVIO_SIM_REPORT=;TARVIO_SIM_GATE=")

# The driver replaying files, through its exports: a program of its own,
# since the driver reads the configuration it writes once per process.
add_executable(sim_replay_tests ${CMAKE_CURRENT_LIST_DIR}/replay/sim_replay_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim_receiver.cpp)
target_include_directories(sim_replay_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(sim_replay_tests PRIVATE tarvio_sim ts_tools GTest::gtest GTest::gtest_main
  pthread)
set_target_properties(sim_replay_tests PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}")
gtest_discover_tests(sim_replay_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "TARVIO_SIM_REPORT=")

# The driver's faults through its exports: a program of its own for the
# same reason.
add_executable(sim_fault_driver_tests ${CMAKE_CURRENT_LIST_DIR}/faults/sim_fault_driver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim_receiver.cpp)
target_include_directories(sim_fault_driver_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(sim_fault_driver_tests PRIVATE tarvio_sim ts_tools GTest::gtest
  GTest::gtest_main pthread)
set_target_properties(sim_fault_driver_tests PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}")
gtest_discover_tests(sim_fault_driver_tests DISCOVERY_MODE PRE_TEST)
