set(TARVO_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# tarvo_batch(<target> <sources>...)   (the test executables, from tarvo_test)
#   With TARVO_BATCH set to N above 1, compiles the given .cpp files of <target> N at a time: a
#   generated file includes N of them and is compiled in their place. Most of a file's compile is
#   the Qt, GoogleTest and standard headers it includes, so a batch of six compiles in well under
#   half the time of six files. The batch includes each file by its path in the checkout, so the
#   compiler cache still finds it compiled in another clone. A file that includes the X11 headers
#   (whose macros break the Qt headers after them) is compiled alone.
set(TARVO_BATCH 6 CACHE STRING "Test source files compiled together in one batch (0 or 1: each alone)")
function(tarvo_batch target)
  if(TARVO_BATCH LESS 2)
    return()
  endif()
  set(batched "")
  foreach(src IN LISTS ARGN)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    file(STRINGS "${src}" x11 REGEX "^#include <(X11|xcb)/")
    if(NOT x11)
      list(APPEND batched "${src}")
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(index 0)
  set(content "")
  set(in_batch 0)
  foreach(src IN LISTS batched)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${src}")
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    math(EXPR count "${count} - 1")
    if(in_batch EQUAL TARVO_BATCH OR count EQUAL 0)
      set(batch_file "${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${index}.cpp")
      file(CONFIGURE OUTPUT "${batch_file}" CONTENT "${content}" @ONLY)
      target_sources(${target} PRIVATE "${batch_file}")
      math(EXPR index "${index} + 1")
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# tarvo_library(<name> [DEPS <targets>...] [PKG <pkg-config modules>...])
#   Builds every .cpp/.h of the calling folder into the static library tarvo_<name>.
function(tarvo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PKG" ${ARGN})
  file(GLOB cpp CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(cpp)
    add_library(tarvo_${name} STATIC ${cpp} ${headers})
    set(scope PUBLIC)
  else()
    # A folder of headers only (or not written yet) still gives a target others can link.
    add_library(tarvo_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(tarvo_${name} ${scope} ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tarvo_${name} ${scope} ${ARG_DEPS})
  foreach(pkg IN LISTS ARG_PKG)
    string(MAKE_C_IDENTIFIER ${pkg} id)
    if(NOT TARGET PkgConfig::PKG_${id})
      pkg_check_modules(PKG_${id} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
    endif()
    target_link_libraries(tarvo_${name} ${scope} PkgConfig::PKG_${id})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TARVO_LIBRARIES tarvo_${name})
endfunction()

# tarvo_test_executable(<target>)
#   Settings every test executable shares. CTest starts a test executable once for each test
#   case, so its start-up counts well over a thousand times in a run: it is linked as a
#   position-dependent executable, which the loader maps without first relocating each of its
#   millions of pointers (under the sanitizers a large test executable starts in a third less
#   time). Its objects stay position independent, as Qt wants.
function(tarvo_test_executable target)
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

# tarvo_test(<name> [DEPS <targets>...])
#   Builds every .cpp of the calling test folder into the test executable test_<name>.
function(tarvo_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  tarvo_batch(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} tarvo_testsupport GTest::gtest GTest::gmock Qt6::Test)
  tarvo_test_executable(test_${name})
  tarvo_test_suites(test_${name})
endfunction()

# tarvo_test_suites(<target>)
#   Adds a test for each test suite of the GoogleTest executable <target>, listed when CTest
#   starts (TarvoSuites.cmake): each runs the cases of its suite in one process.
function(tarvo_test_suites target)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(TARVO_SUITES_EXE [==[$<TARGET_FILE:${target}>]==])
set(TARVO_SUITES_OUT [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(TARVO_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${TARVO_CMAKE_DIR}/TarvoSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
