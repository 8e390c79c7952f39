# The OpenCV modules the worker links: core, imgproc and objdetect; its tests also imgcodecs (the
# worker writes its pictures with libpng and libjpeg: imgcodecs alone would bring some hundred
# further libraries into every start of the worker). Debian ships the
# CMake package of OpenCV only in libopencv-dev, which pulls in every module (VTK among them);
# scripts/install-deps installs just these modules' -dev packages, so without that package the
# headers and libraries are found directly. Sets OpenCV_LIBS (the worker's),
# OpenCV_IMGCODECS_LIBS (the tests') and OpenCV_INCLUDE_DIRS.
set(worker_opencv_modules core imgproc imgcodecs objdetect)

find_package(OpenCV QUIET COMPONENTS ${worker_opencv_modules})
if(OpenCV_FOUND)
  set(OpenCV_IMGCODECS_LIBS opencv_imgcodecs)
  list(REMOVE_ITEM OpenCV_LIBS opencv_imgcodecs)
  return()
endif()

find_path(OpenCV_INCLUDE_DIRS opencv2/core.hpp PATH_SUFFIXES opencv4)
set(OpenCV_LIBS)
foreach(module IN LISTS worker_opencv_modules)
  find_library(OpenCV_${module}_LIBRARY opencv_${module})
  if(NOT OpenCV_${module}_LIBRARY OR NOT EXISTS "${OpenCV_INCLUDE_DIRS}/opencv2/${module}.hpp")
    message(FATAL_ERROR "OpenCV's ${module} module is missing: run scripts/install-deps "
                        "(libopencv-${module}-dev).")
  endif()
  if(module STREQUAL imgcodecs)
    set(OpenCV_IMGCODECS_LIBS ${OpenCV_${module}_LIBRARY})
  else()
    list(APPEND OpenCV_LIBS ${OpenCV_${module}_LIBRARY})
  endif()
endforeach()
message(STATUS "OpenCV modules found without its CMake package: ${OpenCV_LIBS}")
