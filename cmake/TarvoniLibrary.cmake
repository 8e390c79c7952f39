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
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      PROPERTIES ENVIRONMENT "TARVONI_SOURCE_DIR=${CMAKE_SOURCE_DIR};TARVONI_BUILD_DIR=${CMAKE_BINARY_DIR}"
      DISCOVERY_TIMEOUT 30)
  endforeach()
endfunction()
