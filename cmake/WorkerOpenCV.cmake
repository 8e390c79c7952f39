# The OpenCV modules the worker links: core, imgproc, imgcodecs and objdetect. Debian ships the
# CMake package of OpenCV only in libopencv-dev, which pulls in every module (VTK among them);
# scripts/install-deps installs just these modules' -dev packages, so without that package the
# headers and libraries are found directly. Sets OpenCV_LIBS and OpenCV_INCLUDE_DIRS.
set(worker_opencv_modules core imgproc imgcodecs objdetect)

find_package(OpenCV QUIET COMPONENTS ${worker_opencv_modules})
if(OpenCV_FOUND)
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
  list(APPEND OpenCV_LIBS ${OpenCV_${module}_LIBRARY})
endforeach()
message(STATUS "OpenCV modules found without its CMake package: ${OpenCV_LIBS}")
