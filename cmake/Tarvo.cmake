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
#   millions of pointers (under the sanitizers this halves the start-up of a large test
#   executable). Its objects stay position independent, as Qt wants.
function(tarvo_test_executable target)
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

# A test file spends much of its compile on the GoogleTest, Qt and standard headers it includes:
# each test executable compiles them once into a precompiled header that its files start from.
# The compiler cache keeps working with it when it is run with the sloppiness
# "pch_defines,time_macros" (scripts/test sets it); -fpch-preprocess lets it look a file up
# through the preprocessor otherwise. TARVO_PCH=OFF compiles every test file from the headers.
option(TARVO_PCH "Precompile the GoogleTest, Qt and standard headers of each test executable" ON)
set(TARVO_TEST_PCH <gmock/gmock.h> <gtest/gtest.h> <QtTest> <QtWidgets> <functional> <map>
                   <memory> <optional> <string> <vector>)

# tarvo_test(<name> [DEPS <targets>...])
#   Builds every .cpp of the calling test folder into the test executable test_<name>.
function(tarvo_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} tarvo_testsupport GTest::gtest GTest::gmock Qt6::Test)
  tarvo_test_executable(test_${name})
  if(TARVO_PCH)
    target_precompile_headers(test_${name} PRIVATE ${TARVO_TEST_PCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
      target_compile_options(test_${name} PRIVATE -fpch-preprocess)
    endif()
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
