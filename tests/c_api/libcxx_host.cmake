# Builds the C++ host with clang++ on libc++ against the g++-built library and runs it; the
# host must not reach libstdc++ at all, which ldd shows.
if(NOT CXX)
  message(FATAL_ERROR "clang++ is missing (scripts/deps installs it)")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(lib_dir ${LIBRARY} DIRECTORY)
execute_process(
  COMMAND ${CXX} -std=c++17 -stdlib=libc++ -Wall -Wextra -Werror -I${INCLUDE_DIR} ${SOURCE}
          ${LIBRARY} -Wl,-rpath,${lib_dir} -o ${WORK_DIR}/host_libcxx
  RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the libc++ host failed (libc++-dev and libc++abi-dev installed?):\n${out}")
endif()
execute_process(COMMAND readelf -d ${WORK_DIR}/host_libcxx OUTPUT_VARIABLE needed RESULT_VARIABLE read)
if(read EQUAL 0)
  if(needed MATCHES "libstdc\\+\\+")
    message(FATAL_ERROR "the libc++ host links libstdc++ directly:\n${needed}")
  endif()
  if(NOT needed MATCHES "libc\\+\\+")
    message(FATAL_ERROR "the host does not link libc++:\n${needed}")
  endif()
endif()
execute_process(COMMAND ${WORK_DIR}/host_libcxx ${SAMPLE} ${WORK_DIR}/folio.xml RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the libc++ host failed (${ran})")
endif()
