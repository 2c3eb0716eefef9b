# Installs the build into a scratch prefix, then builds outside programs against it with the
# compiler CXX, setting no C++ standard of their own, and runs them:
#   MODE find_package: the projects tests/package/consumer and examples/, found with CMake;
#   MODE pkg_config:   the same sources, compiled with `pkg-config --cflags --libs kestrix`.
# Every program runs on copies of examples/folio.xml in the scratch folder.
if(NOT CXX)
  message(FATAL_ERROR "no C++ compiler for this test was found (g++ and clang++ are both needed)")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix} OUTPUT_QUIET
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "install failed")
endif()

# The package carries what a host reads: the guide and the examples beside the licence.
foreach(doc host-guide.md LICENSE examples/stamp.cpp examples/read.cpp examples/add_drawing.cpp examples/folio.xml)
  if(NOT EXISTS ${prefix}/share/doc/Kestrix/${doc})
    message(FATAL_ERROR "the install lacks share/doc/Kestrix/${doc}")
  endif()
endforeach()

# check(<what> COMMAND ...): runs the command, fails the test with its output when it fails.
function(check what)
  execute_process(${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

set(programs consumer example)
if(MODE STREQUAL "find_package")
  foreach(project consumer example)
    if(project STREQUAL "consumer")
      set(src ${SOURCE_DIR}/tests/package/consumer)
    else()
      set(src ${SOURCE_DIR}/examples)
    endif()
    check("configuring ${project}" COMMAND ${CMAKE_COMMAND} -S ${src} -B ${WORK_DIR}/${project}-build
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
    check("building ${project}" COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/${project}-build)
  endforeach()
  set(consumer ${WORK_DIR}/consumer-build/consumer)
  set(first_hour ${WORK_DIR}/consumer-build/first_hour)
  set(example ${WORK_DIR}/example-build/stamp)
  set(read_example ${WORK_DIR}/example-build/read)
  set(add_example ${WORK_DIR}/example-build/add_drawing)
elseif(MODE STREQUAL "pkg_config")
  if(NOT PKG_CONFIG)
    message(FATAL_ERROR "no pkg-config was found")
  endif()
  file(GLOB pc_dirs ${prefix}/lib*/pkgconfig ${prefix}/lib/*/pkgconfig)
  if(NOT pc_dirs)
    message(FATAL_ERROR "the install holds no pkgconfig folder")
  endif()
  set(ENV{PKG_CONFIG_PATH} "${pc_dirs}")
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs kestrix RESULT_VARIABLE rc
    OUTPUT_VARIABLE flags ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc)
    message(FATAL_ERROR "pkg-config --cflags --libs kestrix failed:\n${err}")
  endif()
  message(STATUS "pkg-config --cflags --libs kestrix: ${flags}")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  execute_process(COMMAND ${PKG_CONFIG} --modversion kestrix OUTPUT_VARIABLE version
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT version STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config says version '${version}', the build is ${VERSION}")
  endif()
  set(consumer ${WORK_DIR}/consumer)
  set(first_hour ${WORK_DIR}/first_hour)
  set(example ${WORK_DIR}/stamp)
  check("compiling consumer" COMMAND ${CXX} -Wall -Wextra -Werror ${SOURCE_DIR}/tests/package/consumer/main.cpp
    -o ${consumer} ${flags})
  check("compiling first_hour" COMMAND ${CXX} -Wall -Wextra -Werror -pthread
    ${SOURCE_DIR}/tests/package/consumer/first_hour.cpp -o ${first_hour} ${flags})
  check("compiling example" COMMAND ${CXX} -Wall -Wextra -Werror ${SOURCE_DIR}/examples/stamp.cpp
    -o ${example} ${flags})
  set(read_example ${WORK_DIR}/read)
  set(add_example ${WORK_DIR}/add_drawing)
  check("compiling read" COMMAND ${CXX} -Wall -Wextra -Werror ${SOURCE_DIR}/examples/read.cpp -o ${read_example} ${flags})
  check("compiling add_drawing" COMMAND ${CXX} -Wall -Wextra -Werror ${SOURCE_DIR}/examples/add_drawing.cpp
    -o ${add_example} ${flags})
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()

# The programs find the installed libraries through the loader's path, as a host that did not
# bake one in would.
file(GLOB lib_dirs ${prefix}/lib ${prefix}/lib/*-linux-*)
string(REPLACE ";" ":" lib_path "${lib_dirs}")
set(ENV{LD_LIBRARY_PATH} "${lib_path}")
check("running consumer" COMMAND ${consumer} ${WORK_DIR}/out.xml)
file(MAKE_DIRECTORY ${WORK_DIR}/first-hour)
check("running first_hour" COMMAND ${first_hour} ${WORK_DIR}/first-hour)
configure_file(${SOURCE_DIR}/examples/folio.xml ${WORK_DIR}/folio.xml COPYONLY)
# The sample data file has drawings to show, and the installed tool shows one in full.
if(EXISTS ${prefix}/bin/kestrix)
  check("installed kestrix show --drawing ABC-1" COMMAND ${prefix}/bin/kestrix show ${WORK_DIR}/folio.xml --drawing ABC-1)
endif()
check("running example" COMMAND ${example} ${WORK_DIR}/folio.xml)
check("running read" COMMAND ${read_example} ${WORK_DIR}/folio.xml)
check("running add_drawing" COMMAND ${add_example} ${WORK_DIR}/folio.xml ABC-9 新图)
check("reading the added drawing" COMMAND ${read_example} ${WORK_DIR}/folio.xml)
