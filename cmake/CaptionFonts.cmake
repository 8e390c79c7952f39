# The caption fonts of the worker's burn-in: TrueType files made from the woff2 files the page
# ships (web/common/style/fonts.css, from web/node_modules/@fontsource*), with their licences, in
# the "fonts" folder beside the program. The host hands that folder to the worker
# (ZEDODAVIVIR_FONTS_DIR = <resource folder>/fonts), in the build tree and in an installed layout
# alike. Needs python3 with fontTools and brotli (Debian: python3-fonttools, python3-brotli).

# The first python3 that can read woff2 and instance variable fonts: the system's before one of a
# user's own environments, which seldom carries fontTools.
set(caption_font_python "")
find_program(system_python3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(path_python3 python3)
foreach(candidate ${system_python3} ${path_python3})
  execute_process(COMMAND ${candidate} -c "import brotli, fontTools.varLib.instancer"
    RESULT_VARIABLE probe OUTPUT_QUIET ERROR_QUIET)
  if(probe EQUAL 0)
    set(caption_font_python ${candidate})
    break()
  endif()
endforeach()
if(NOT caption_font_python)
  message(FATAL_ERROR "The caption fonts need python3 with fontTools and brotli "
    "(Debian packages python3-fonttools and python3-brotli; scripts/install-deps installs them).")
endif()

set(TARVONI_CAPTION_FONTS_DIR ${CMAKE_BINARY_DIR}/fonts)
set(caption_fonts_css ${CMAKE_SOURCE_DIR}/web/common/style/fonts.css)
set(caption_fonts_stamp ${CMAKE_BINARY_DIR}/caption-fonts.stamp)
add_custom_command(
  OUTPUT ${caption_fonts_stamp}
  COMMAND ${caption_font_python} ${CMAKE_SOURCE_DIR}/cmake/caption_fonts.py ${caption_fonts_css}
    ${CMAKE_SOURCE_DIR}/web/node_modules ${TARVONI_CAPTION_FONTS_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${caption_fonts_stamp}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/caption_fonts.py ${caption_fonts_css} ${CMAKE_SOURCE_DIR}/web/package-lock.json
  COMMENT "Making the caption fonts"
  VERBATIM)
add_custom_target(tarvoni_caption_fonts ALL DEPENDS ${caption_fonts_stamp})

# Installed, the fonts sit beside the program, as in the build tree.
set(TARVONI_INSTALL_RESOURCE_DIR "lib/tarvoni" CACHE STRING
  "The installed program's folder (its resource folder), relative to the install prefix")
install(DIRECTORY ${TARVONI_CAPTION_FONTS_DIR}/ DESTINATION ${TARVONI_INSTALL_RESOURCE_DIR}/fonts)
# The program and its worker in the same layout: the host finds the worker as <folder>/bin/worker
# and its fonts as <folder>/fonts, the folder being the one the program runs from.
install(TARGETS tarvoni RUNTIME DESTINATION ${TARVONI_INSTALL_RESOURCE_DIR})
if(TARGET worker)
  install(TARGETS worker RUNTIME DESTINATION ${TARVONI_INSTALL_RESOURCE_DIR}/bin)
endif()
# Whatever needs the worker needs its fonts: a render without them draws the fallback face.
if(TARGET worker)
  add_dependencies(worker tarvoni_caption_fonts)
endif()
