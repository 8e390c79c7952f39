# tarvoni_unity_build(<targets...>)
# Compiles the sources of each target in batches (a unity build): the heavy common headers (JSON,
# the standard library) are then read once per batch instead of once per file, which cuts a cold
# build's CPU time. Off with -DTARVONI_UNITY_BUILD=OFF, e.g. for quick rebuilds while editing one
# file of a large library. A file whose file-local names clash with another's in its batch is left
# out of the batches with the SKIP_UNITY_BUILD_INCLUSION source property.
option(TARVONI_UNITY_BUILD "Compile the libraries in batches of files (unity build)" ON)
set(TARVONI_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch of a unity build")
function(tarvoni_unity_build)
  set_target_properties(${ARGN} PROPERTIES
    UNITY_BUILD ${TARVONI_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${TARVONI_UNITY_BATCH_SIZE})
endfunction()

# tarvoni_library(<target> <folder> <link libraries...>)
# A static library made of every .cpp below <folder>; headers are included as "folder/file.hpp"
# relative to src/.
function(tarvoni_library target folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  # A subfolder with a CMakeLists.txt of its own is its own target.
  file(GLOB_RECURSE own_lists ${CMAKE_SOURCE_DIR}/${folder}/*/CMakeLists.txt)
  foreach(list ${own_lists})
    get_filename_component(sub ${list} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${sub}/")
  endforeach()
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  tarvoni_unity_build(${target})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# tarvoni_tests(<folder under tests/> <link libraries...>)
# Each <name>_test.cpp in the folder becomes its own test executable, so one broken test file
# never stops the others from building.
function(tarvoni_tests folder)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  foreach(source ${test_sources})
    get_filename_component(name ${source} NAME_WE)
    set(target "${folder}_${name}")
    string(REPLACE "/" "_" target "${target}")
    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE tarvoni_test_support ${ARGN} GTest::gtest_main GTest::gmock)
    target_precompile_headers(${target} REUSE_FROM tarvoni_test_support)
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      PROPERTIES ENVIRONMENT "TARVONI_SOURCE_DIR=${CMAKE_SOURCE_DIR};TARVONI_BUILD_DIR=${CMAKE_BINARY_DIR}"
      DISCOVERY_TIMEOUT 30)
  endforeach()
endfunction()
