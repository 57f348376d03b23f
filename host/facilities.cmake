# Facilities of the page besides the commands: HTTP client, SQL over SQLite, window operations.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl>=7.85)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
find_package(SQLite3 REQUIRED)
find_package(Threads REQUIRED)

# Platform-neutral engines: no window, testable on their own.
add_library(kelvora_facility_engines STATIC
  src/facilities/curl_handles.cpp
  src/facilities/url_scope.cpp
  src/facilities/http_client.cpp
  src/facilities/sql_values.cpp
  src/facilities/sql_engine.cpp
)
target_link_libraries(kelvora_facility_engines PUBLIC kelvora_core PkgConfig::CURL PkgConfig::IDN2 SQLite::SQLite3 Threads::Threads)

# GTK glue: registration on the bridge, answers on the main thread, the main window's operations.
add_library(kelvora_facilities STATIC
  platform/linux/facilities_linux.cpp
  platform/linux/window_ops_linux.cpp
)
target_link_libraries(kelvora_facilities PUBLIC kelvora_mainloop kelvora_facility_engines)

include(tests/facilities/tests.cmake)
