# bench/face_search: one face search of a whole sampled picture, the worker's detector against
# cheaper forms (see bench/README.md).
add_executable(face_search EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/face_search.cpp)
target_link_libraries(face_search PRIVATE tarvoni_worker_lib)
target_compile_features(face_search PRIVATE cxx_std_23)
