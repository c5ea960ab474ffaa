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
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} tarvo_testsupport GTest::gtest GTest::gmock Qt6::Test)
  tarvo_test_executable(test_${name})
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
