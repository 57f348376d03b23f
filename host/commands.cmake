# The eight native commands: platform-neutral logic in src/commands, Linux bodies in platform/linux.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

# Pure logic: Base64, media size, page text, print arguments, provisioning places, text helpers.
add_library(kelvora_command_logic STATIC
  src/commands/base64.cpp
  src/commands/label_print.cpp
  src/commands/provisioning.cpp
  src/commands/text.cpp
)
target_link_libraries(kelvora_command_logic PUBLIC kelvora_core)

add_library(kelvora_commands STATIC
  platform/linux/files_posix.cpp
  src/commands/system_provisioning.cpp
  platform/linux/native_commands_linux.cpp
  platform/linux/printers_cups.cpp
  platform/linux/process_gio.cpp
  platform/linux/secrets_libsecret.cpp
)
target_link_libraries(kelvora_commands PUBLIC kelvora_mainloop kelvora_command_logic PkgConfig::LIBSECRET)

# --- tests ---------------------------------------------------------------------------------
include(GoogleTest)
set(KELVORA_COMMAND_TESTS_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/commands)

# Logic and the commands that need no service (outside programs replaced by scripts in PATH).
add_executable(commands_tests
  tests/commands/logic_test.cpp
  tests/commands/local_commands_test.cpp
)
target_link_libraries(commands_tests PRIVATE kelvora_commands GTest::gtest_main)
target_compile_definitions(commands_tests PRIVATE TEST_BINARY_DIR="${CMAKE_BINARY_DIR}/tests")
set_target_properties(commands_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
gtest_discover_tests(commands_tests DISCOVERY_TIMEOUT 30 TEST_PREFIX "commands.")

# Printing against a private CUPS scheduler that with_cups.sh starts and stops.
find_package(Cups REQUIRED)
add_executable(commands_cups_tests tests/commands/cups_commands_test.cpp)
target_link_libraries(commands_cups_tests PRIVATE kelvora_commands Cups::Cups GTest::gtest_main)
set_target_properties(commands_cups_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME commands.cups COMMAND ${KELVORA_COMMAND_TESTS_DIR}/with_cups.sh $<TARGET_FILE:commands_cups_tests>)
set_tests_properties(commands.cups PROPERTIES TIMEOUT 120)

# Credentials against a real keyring, no Secret Service, no bus, and a service that never
# answers; with_secret_service.sh provides each situation and stops what it started.
add_executable(commands_secret_tests tests/commands/secrets_test.cpp)
target_link_libraries(commands_secret_tests PRIVATE kelvora_commands GTest::gtest_main)
set_target_properties(commands_secret_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
foreach(situation IN ITEMS keyring:Keyring none:NoSecretService bare:NoSecretService bare:SilentSecretService)
  string(REPLACE ":" ";" parts ${situation})
  list(GET parts 0 mode)
  list(GET parts 1 suite)
  add_test(NAME commands.secrets.${mode}.${suite}
           COMMAND timeout 120 ${KELVORA_COMMAND_TESTS_DIR}/with_secret_service.sh ${mode}
                   $<TARGET_FILE:commands_secret_tests> --gtest_filter=${suite}.*)
  set_tests_properties(commands.secrets.${mode}.${suite} PROPERTIES TIMEOUT 150)
endforeach()

# Fuzzing of the input decoders (see tests/commands/fuzz_commands.cpp for longer runs). With
# clang's libFuzzer the target is built by clang with ASan and UBSan beside this build;
# otherwise a seeded random driver runs the same checks.
pkg_check_modules(GLIB2 REQUIRED IMPORTED_TARGET glib-2.0)
set(KELVORA_FUZZ_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/src/commands/base64.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/commands/label_print.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/commands/text.cpp
  ${KELVORA_COMMAND_TESTS_DIR}/fuzz_commands.cpp
)
find_program(KELVORA_CLANGXX NAMES clang++ clang++-14)
if(KELVORA_CLANGXX AND NOT DEFINED KELVORA_LIBFUZZER)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/libfuzzer_probe.cpp
       "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${KELVORA_CLANGXX} -fsanitize=fuzzer,address,undefined ${CMAKE_CURRENT_BINARY_DIR}/libfuzzer_probe.cpp
            -o ${CMAKE_CURRENT_BINARY_DIR}/libfuzzer_probe
    RESULT_VARIABLE probe OUTPUT_QUIET ERROR_QUIET)
  if(probe EQUAL 0)
    set(KELVORA_LIBFUZZER ON CACHE BOOL "Fuzz the command decoders with clang's libFuzzer")
  else()
    set(KELVORA_LIBFUZZER OFF CACHE BOOL "Fuzz the command decoders with clang's libFuzzer")
  endif()
endif()
set(KELVORA_FUZZ_BINARY ${CMAKE_BINARY_DIR}/tests/commands_fuzz)
if(KELVORA_LIBFUZZER)
  file(GLOB KELVORA_FUZZ_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/src/commands/*.h ${CMAKE_CURRENT_SOURCE_DIR}/src/bridge/result.h)
  add_custom_command(
    OUTPUT ${KELVORA_FUZZ_BINARY}
    COMMAND ${KELVORA_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
            -I${CMAKE_CURRENT_SOURCE_DIR}/src ${GLIB2_CFLAGS} ${KELVORA_FUZZ_SOURCES} ${GLIB2_LDFLAGS}
            -o ${KELVORA_FUZZ_BINARY}
    DEPENDS ${KELVORA_FUZZ_SOURCES} ${KELVORA_FUZZ_HEADERS}
    COMMENT "Building the command fuzzer with clang (libFuzzer, ASan, UBSan)"
    VERBATIM)
  add_custom_target(commands_fuzz ALL DEPENDS ${KELVORA_FUZZ_BINARY})
  add_test(NAME commands.fuzz COMMAND ${KELVORA_FUZZ_BINARY} -seed=1 -runs=100000 -max_len=256)
else()
  add_executable(commands_fuzz ${KELVORA_FUZZ_SOURCES} ${KELVORA_COMMAND_TESTS_DIR}/fuzz_driver.cpp)
  target_include_directories(commands_fuzz PRIVATE src)
  target_link_libraries(commands_fuzz PRIVATE kelvora_core PkgConfig::GLIB2)
  set_target_properties(commands_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME commands.fuzz COMMAND commands_fuzz 100000 1)
endif()
