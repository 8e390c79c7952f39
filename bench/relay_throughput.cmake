# bench/relay_throughput: worker-event relay against a raw pipe read (see bench/README.md).
add_executable(relay_throughput EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/relay_throughput.cpp)
target_link_libraries(relay_throughput PRIVATE tarvoni_processing)
target_compile_features(relay_throughput PRIVATE cxx_std_23)
