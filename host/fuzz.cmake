# Fuzz targets for what the page sends beyond the command decoders: the bridge's request
# decoding, argument decoding, URL normalisation with the HTTP allow-list, and SQL parameter
# binding (sources and properties in tests/fuzz/). With clang's libFuzzer (the probe in
# commands.cmake) each target is built by clang with ASan and UBSan beside this build; otherwise
# this build's compiler links the same target with tests/fuzz/driver.cpp, which takes the same
# command line. CTest runs each briefly over its corpus (fuzz.<target>, read only);
# scripts/fuzz.sh runs them for long and merges what they find into the corpus.
set(KELVORA_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz)

# <target>|<sources under src/, comma-separated>|<runs of the short run>
set(KELVORA_FUZZ_TARGETS
  "bridge_request|bridge/args.cpp,bridge/dispatcher.cpp,bridge/commands.cpp|10000"
  "args|bridge/args.cpp|30000"
  "url_scope|facilities/url_scope.cpp,facilities/curl_handles.cpp|10000"
  "sql_binding|facilities/sql_values.cpp|6000"
)

if(KELVORA_LIBFUZZER)
  file(GLOB_RECURSE KELVORA_FUZZ_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h ${KELVORA_FUZZ_DIR}/*.h)
  set(KELVORA_FUZZ_LIBS ${CURL_LDFLAGS} ${IDN2_LDFLAGS} ${SQLite3_LIBRARIES})
endif()

foreach(entry IN LISTS KELVORA_FUZZ_TARGETS)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 target)
  list(GET parts 1 sources)
  list(GET parts 2 runs)
  string(REPLACE "," ";" sources "${sources}")
  list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/src/)
  list(APPEND sources ${KELVORA_FUZZ_DIR}/${target}.cpp)
  set(binary ${CMAKE_BINARY_DIR}/tests/fuzz_${target})

  if(KELVORA_LIBFUZZER)
    add_custom_command(
      OUTPUT ${binary}
      COMMAND ${KELVORA_CLANGXX} -std=c++20 -gline-tables-only -O1 -fsanitize=fuzzer,address,undefined
              -fno-sanitize-recover=all -I${CMAKE_CURRENT_SOURCE_DIR}/src -I${KELVORA_FUZZ_DIR}
              "-I$<JOIN:$<TARGET_PROPERTY:nlohmann_json::nlohmann_json,INTERFACE_INCLUDE_DIRECTORIES>,;-I>"
              ${sources} ${KELVORA_FUZZ_LIBS} -o ${binary}
      DEPENDS ${sources} ${KELVORA_FUZZ_HEADERS}
      COMMENT "Building the ${target} fuzzer with clang (libFuzzer, ASan, UBSan)"
      COMMAND_EXPAND_LISTS
      VERBATIM)
    add_custom_target(fuzz_${target} ALL DEPENDS ${binary})
  else()
    add_executable(fuzz_${target} ${sources} ${KELVORA_FUZZ_DIR}/driver.cpp)
    target_include_directories(fuzz_${target} PRIVATE src ${KELVORA_FUZZ_DIR})
    target_link_libraries(fuzz_${target} PRIVATE kelvora_facility_engines)
    set_target_properties(fuzz_${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endif()

  set(dict)
  if(EXISTS ${KELVORA_FUZZ_DIR}/${target}.dict)
    set(dict -dict=${KELVORA_FUZZ_DIR}/${target}.dict)
  endif()
  add_test(NAME fuzz.${target}
           COMMAND ${KELVORA_FUZZ_DIR}/short_run.sh ${binary} ${KELVORA_FUZZ_DIR}/corpus/${target}
                   ${CMAKE_BINARY_DIR}/fuzz-crashes/${target} ${runs} ${dict})
  set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT 120)
endforeach()
