# The icon foldweb answers /favicon.ico with when the served folder has
# none: dist/foldweb.svg drawn at the sizes a browser tab asks for (16, and
# 32 for a high-density screen), packed as an .ico and compiled into TARGET
# as bytes, on every system.
function(foldweb_add_builtin_icon target)
  find_program(FOLDWEB_RSVG_CONVERT rsvg-convert)
  find_program(FOLDWEB_ICOTOOL icotool)
  if(NOT FOLDWEB_RSVG_CONVERT OR NOT FOLDWEB_ICOTOOL)
    message(FATAL_ERROR "The built-in icon needs rsvg-convert (librsvg2-bin) and icotool (icoutils): "
      "scripts/install-deps build installs them")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/builtin-icon)
  set(svg ${PROJECT_SOURCE_DIR}/dist/foldweb.svg)
  # Kept as PNG inside the .ico (-r): a third of the size of bitmaps, and
  # every browser reads it.
  set(pngs)
  foreach(size 16 32)
    set(png ${dir}/tab-${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${FOLDWEB_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
      DEPENDS ${svg}
      VERBATIM)
    list(APPEND pngs -r ${png})
  endforeach()
  set(ico ${dir}/tab.ico)
  set(source ${dir}/builtin_icon.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${FOLDWEB_ICOTOOL} -c -o ${ico} ${pngs}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${ico} -DOUTPUT=${source} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedIcon.cmake
    DEPENDS ${dir}/tab-16.png ${dir}/tab-32.png ${PROJECT_SOURCE_DIR}/cmake/EmbedIcon.cmake
    COMMENT "Drawing the built-in tab icon"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
