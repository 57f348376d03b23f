# Tests of the facilities. Included from host/facilities.cmake.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
find_package(OpenSSL REQUIRED)

set(KELVORA_FAC_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/facilities)

# Child process of the durability test.
add_executable(sql_probe ${KELVORA_FAC_TESTS}/sql_probe.cpp)
target_link_libraries(sql_probe PRIVATE kelvora_facility_engines)
set_target_properties(sql_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# Faults on the facilities' own threads, for the crash recorder's test (host_tests).
add_executable(worker_crash_probe ${KELVORA_FAC_TESTS}/worker_crash_probe.cpp)
target_include_directories(worker_crash_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(worker_crash_probe PRIVATE kelvora_facility_engines)
set_target_properties(worker_crash_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# The engines on their own: no window, no display.
add_executable(facility_tests
  ${KELVORA_FAC_TESTS}/url_scope_test.cpp
  ${KELVORA_FAC_TESTS}/http_client_test.cpp
  ${KELVORA_FAC_TESTS}/sql_engine_test.cpp
)
target_include_directories(facility_tests PRIVATE ${KELVORA_FAC_TESTS})
target_link_libraries(facility_tests PRIVATE kelvora_facility_engines PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto
                      GTest::gtest_main)
target_compile_definitions(facility_tests PRIVATE SQL_PROBE="$<TARGET_FILE:sql_probe>")
add_dependencies(facility_tests sql_probe)
set_target_properties(facility_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
include(GoogleTest)
gtest_discover_tests(facility_tests DISCOVERY_TIMEOUT 30)

# Through the bridge, with a real window under Xvfb and openbox.
add_executable(facility_window_tests ${KELVORA_FAC_TESTS}/facilities_bridge_test.cpp)
target_include_directories(facility_window_tests PRIVATE ${KELVORA_FAC_TESTS})
target_link_libraries(facility_window_tests PRIVATE kelvora_facilities PkgConfig::HTTPLIB PkgConfig::X11 OpenSSL::SSL
                      OpenSSL::Crypto GTest::gtest)
set_target_properties(facility_window_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME facilities.window_and_bridge
         COMMAND ${KELVORA_FAC_TESTS}/run_with_wm.sh $<TARGET_FILE:facility_window_tests>)
