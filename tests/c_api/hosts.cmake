# Hosts of the C interface that share nothing with the library but the header and the shared
# library built with g++: a C program (C11, pedantic) and a C++ program on libc++.
set(KESTRIX_SAMPLE_FOLIO ${PROJECT_SOURCE_DIR}/examples/folio.xml)

include(CheckLanguage)
check_language(C)
if(CMAKE_C_COMPILER)
  enable_language(C)
  add_executable(test_c_host c_api/host.c)
  set_target_properties(test_c_host PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  if(NOT MSVC)
    target_compile_options(test_c_host PRIVATE -pedantic -Wall -Wextra -Werror)
  endif()
  target_include_directories(test_c_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(test_c_host PRIVATE kestrix)
  add_test(NAME c_api.host.c
    COMMAND test_c_host ${KESTRIX_SAMPLE_FOLIO} ${CMAKE_CURRENT_BINARY_DIR}/c_api_host_c.xml)
  set_tests_properties(c_api.host.c PROPERTIES LABELS c_api)

  # The C example, run on a fresh copy of the sample as a user would.
  add_executable(example_c_folio_title ${PROJECT_SOURCE_DIR}/examples/c/folio_title.c)
  set_target_properties(example_c_folio_title PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  if(NOT MSVC)
    target_compile_options(example_c_folio_title PRIVATE -pedantic -Wall -Wextra -Werror)
  endif()
  target_link_libraries(example_c_folio_title PRIVATE kestrix)
  set(example_copy ${CMAKE_CURRENT_BINARY_DIR}/c_api_example_folio.xml)
  add_test(NAME c_api.example.c.copy COMMAND ${CMAKE_COMMAND} -E copy ${KESTRIX_SAMPLE_FOLIO} ${example_copy})
  add_test(NAME c_api.example.c COMMAND example_c_folio_title ${example_copy})
  set_tests_properties(c_api.example.c.copy PROPERTIES LABELS c_api FIXTURES_SETUP c_api_example)
  set_tests_properties(c_api.example.c PROPERTIES LABELS c_api FIXTURES_REQUIRED c_api_example
    PASS_REGULAR_EXPRESSION "title after:  总平面布置图")
endif()

# The libc++ host is compiled and linked by the test itself, outside this build's flags (a
# sanitized library would need its runtime in the host too).
if(NOT KESTRIX_SANITIZE AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  find_program(KESTRIX_CLANGXX_LIBCXX NAMES clang++)
  add_test(NAME c_api.host.libcxx
    COMMAND ${CMAKE_COMMAND}
      -DCXX=${KESTRIX_CLANGXX_LIBCXX}
      -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/c_api/host.cpp
      -DINCLUDE_DIR=${PROJECT_SOURCE_DIR}/include
      -DLIBRARY=$<TARGET_FILE:kestrix>
      -DSAMPLE=${KESTRIX_SAMPLE_FOLIO}
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/c_api_libcxx
      -P ${CMAKE_CURRENT_SOURCE_DIR}/c_api/libcxx_host.cmake)
  set_tests_properties(c_api.host.libcxx PROPERTIES LABELS c_api TIMEOUT 300)
endif()
