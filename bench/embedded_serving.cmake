# bench/embedded_serving: page-scheme answers from the embedded table against a memory copy and a
# disk read of the same bytes (see bench/README.md).
if(TARGET tarvoni_context)
  add_executable(embedded_serving EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/embedded_serving.cpp)
  target_link_libraries(embedded_serving PRIVATE tarvoni_context)
  target_compile_features(embedded_serving PRIVATE cxx_std_23)
  if(TARVONI_WEB_DIST)
    set(bench_web_dist ${TARVONI_WEB_DIST})
  else()
    set(bench_web_dist ${CMAKE_SOURCE_DIR}/web/dist)
  endif()
  target_compile_definitions(embedded_serving PRIVATE TARVONI_WEB_DIST_DIR="${bench_web_dist}")
endif()
