# bench/sound_parts: a whole source's sound measured in parts against one whole run: the same
# track, and the time of each (see bench/README.md).
add_executable(sound_parts EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/sound_parts.cpp)
target_link_libraries(sound_parts PRIVATE tarvoni_worker_lib)
target_compile_features(sound_parts PRIVATE cxx_std_23)
