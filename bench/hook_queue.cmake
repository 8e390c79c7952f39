# bench/hook_queue: queue-file saves and dispatcher throughput (see bench/README.md).
if(TARGET tarvoni_hook_queue)
  add_executable(hook_queue_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/hook_queue.cpp)
  target_link_libraries(hook_queue_bench PRIVATE tarvoni_hook_queue)
  target_compile_features(hook_queue_bench PRIVATE cxx_std_23)
endif()
