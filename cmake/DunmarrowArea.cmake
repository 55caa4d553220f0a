# One static library per source area. Sources are picked up by glob so that a new file
# in an area needs no edit here; an area without sources yet is an interface target.
# Areas are found beside the list file that declares them, so the fuzzing build can
# declare the core areas from its own project.
function(dunmarrow_area name)
  cmake_parse_arguments(AREA "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  set(target dunmarrow_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(${target} PUBLIC ${AREA_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(${target} INTERFACE ${AREA_DEPS})
  endif()
  add_library(dunmarrow::${name} ALIAS ${target})
endfunction()

# One GoogleTest binary per test area, linked with the area's library and the shared
# test support and fixture writers.
function(dunmarrow_test_area name)
  cmake_parse_arguments(AREA "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${name}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE dunmarrow::${name} dunmarrow_fixtures ${AREA_DEPS}
    GTest::gtest GTest::gmock GTest::gtest_main)
  # Committed fixture files are found from here: __FILE__ can be relative to the build folder.
  target_compile_definitions(${target} PRIVATE
    DUNMARROW_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_RENDER_DRIVER=software")
endfunction()
