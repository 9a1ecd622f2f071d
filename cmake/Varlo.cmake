# Shared build settings and helper functions for every varlo target.

# A switch over an enum that misses one of its values (and has no default) does not build.
set(VARLO_WARNINGS -Wall -Wextra -Werror=switch)
set(VARLO_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

if(VARLO_SANITIZE)
  string(REPLACE ";" "," varlo_san "${VARLO_SANITIZE}")
  # -fno-sanitize-recover: undefined behaviour fails the test that hits it, not just a report.
  add_compile_options(-fsanitize=${varlo_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${varlo_san})
  if("undefined" IN_LIST VARLO_SANITIZE)
    add_compile_definitions(VARLO_UNDEFINED_SANITIZER=1)
  endif()
endif()
if(VARLO_FUZZ)
  # Undefined behaviour stops the run like a memory error does, rather than being reported and
  # passed over.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# varlo_library(NAME <target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose public headers live in <dir>/include.
function(varlo_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(${A_NAME} STATIC ${A_SOURCES})
    target_include_directories(${A_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_compile_options(${A_NAME} PRIVATE ${VARLO_WARNINGS})
    target_link_libraries(${A_NAME} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  else()
    add_library(${A_NAME} INTERFACE)
    target_include_directories(${A_NAME} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${A_NAME} INTERFACE ${A_DEPS})
  endif()
endfunction()

# varlo_gtest(NAME <target> SOURCES ... LIBS ... [CONCURRENCY])
# CONCURRENCY marks a suite that the ThreadSanitizer run executes; its suite names contain
# "Concurrency" so that run can select them.
function(varlo_gtest)
  if(NOT VARLO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "CONCURRENCY" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  # g++ 12 warns falsely about overlapping copies in `"text" + std::string` (GCC bug 105329),
  # which the tests use to build paths.
  target_compile_options(${A_NAME} PRIVATE ${VARLO_WARNINGS}
                         $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${A_NAME} PRIVATE
    VARLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VARLO_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${A_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  if(A_CONCURRENCY)
    set_property(GLOBAL APPEND PROPERTY VARLO_CONCURRENCY_TESTS ${A_NAME})
  endif()
endfunction()

# varlo_fuzzer(NAME <target> SOURCES ... LIBS ...)
function(varlo_fuzzer)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
  target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY VARLO_FUZZERS ${A_NAME})
endfunction()

# varlo_benchmark(NAME <target> SOURCES ... LIBS ...)
function(varlo_benchmark)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_compile_options(${A_NAME} PRIVATE ${VARLO_WARNINGS})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_compile_definitions(${A_NAME} PRIVATE VARLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# varlo_libs_from_header(<out-var> <source> <kind>)
# Reads the libraries a fuzz or bench program links from its "// <kind>-libs:" first line, and
# sets <out-var> to them, or to the empty list when one of them is not part of this build.
function(varlo_libs_from_header out src kind)
  file(STRINGS ${src} first LIMIT_COUNT 1)
  string(REGEX REPLACE "^// ${kind}-libs:[ ]*" "" libs "${first}")
  separate_arguments(libs)
  foreach(lib ${libs})
    if(NOT TARGET ${lib})
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# varlo_library_tests(NAME <target prefix> LIBS ...)
# The suites in test/*_test.cc of the current library folder. Suites whose names contain
# "Concurrency" live in *_concurrency_test.cc and get a target of their own, which the
# ThreadSanitizer run builds and executes.
function(varlo_library_tests)
  cmake_parse_arguments(A "" "NAME" "LIBS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test/*_test.cc)
  file(GLOB_RECURSE concurrency CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test/*_concurrency_test.cc)
  if(concurrency)
    list(REMOVE_ITEM tests ${concurrency})
  endif()
  if(tests)
    varlo_gtest(NAME ${A_NAME}_tests SOURCES ${tests} LIBS ${A_LIBS})
  endif()
  if(concurrency)
    varlo_gtest(NAME ${A_NAME}_concurrency_tests SOURCES ${concurrency} LIBS ${A_LIBS} CONCURRENCY)
  endif()
endfunction()

# varlo_portable_module(<target>)
# Makes a shared module need nothing beyond glibc: the C++ runtime (libstdc++, libgcc) is linked
# in statically, every symbol of a static archive (the runtime's and our libraries') stays
# hidden, and the version script exports only the Node-API entry points, so the module cannot
# clash with another copy of the C++ runtime in the same process. Sanitizer builds
# keep the shared runtime, which the sanitizers' own runtime needs.
function(varlo_portable_module target)
  if(VARLO_SANITIZE OR VARLO_FUZZ)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL
                      -Wl,--as-needed -Wl,--version-script=${VARLO_CMAKE_DIR}/addon-exports.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VARLO_CMAKE_DIR}/addon-exports.map)
endfunction()
