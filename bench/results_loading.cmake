# bench/results_loading: loading 1,000 result folders through the command against a bare
# read-and-parse loop (see bench/README.md).
add_executable(results_loading EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/results_loading.cpp)
target_link_libraries(results_loading PRIVATE tarvoni_commands tarvoni_results tarvoni_shell)
target_compile_features(results_loading PRIVATE cxx_std_23)
