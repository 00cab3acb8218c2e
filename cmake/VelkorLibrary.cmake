# One library per folder: every .cc beside the CMakeLists.txt or in its
# internal/ folder (what the library keeps to itself) belongs to it, every
# tests/*_test.cc to its one test executable.

set(VELKOR_WARNINGS -Wall -Wextra)
# GCC 12 reports -Wrestrict on plain std::string concatenation at -O2
# ("text" + std::string), a false positive inside libstdc++'s own memcpy.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VELKOR_WARNINGS -Wno-restrict)
endif()

# velkor_library(<name> [PUBLIC deps...] [PRIVATE deps...])
function(velkor_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cc" "${CMAKE_CURRENT_SOURCE_DIR}/internal/*.cc")
  list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/main.cc")
  set(sources "${sources}" PARENT_SCOPE)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_compile_options(${name} PRIVATE ${VELKOR_WARNINGS})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  endif()
endfunction()

# velkor_tests(<library> [deps...]): builds tests/*_test.cc into <library>_tests.
function(velkor_tests library)
  if(NOT VELKOR_BUILD_TESTS)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cc")
  if(NOT sources)
    return()
  endif()
  add_executable(${library}_tests ${sources})
  target_compile_options(${library}_tests PRIVATE ${VELKOR_WARNINGS})
  target_link_libraries(${library}_tests PRIVATE ${library} ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${library}_tests PRIVATE
    VELKOR_FIXTURES="${VELKOR_FIXTURES}"
    VELKOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${library}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
