# foldweb's icons, drawn at build time from dist/foldweb.svg.

# Draws dist/foldweb.svg at each of SIZES and packs the drawings into the
# .ico OUTPUT (a custom command's output, beside its drawings). Sizes from
# PNG_FROM up stay PNG inside it (-r), which every reader of icons takes at
# those sizes; the smaller ones become bitmaps.
function(foldweb_draw_icon)
  cmake_parse_arguments(arg "" "OUTPUT;PNG_FROM;COMMENT" "SIZES" ${ARGN})
  find_program(FOLDWEB_RSVG_CONVERT rsvg-convert)
  find_program(FOLDWEB_ICOTOOL icotool)
  if(NOT FOLDWEB_RSVG_CONVERT OR NOT FOLDWEB_ICOTOOL)
    message(FATAL_ERROR "foldweb's icons need rsvg-convert (librsvg2-bin) and icotool (icoutils): "
      "scripts/install-deps build installs them")
  endif()
  get_filename_component(dir ${arg_OUTPUT} DIRECTORY)
  get_filename_component(stem ${arg_OUTPUT} NAME_WE)
  set(svg ${PROJECT_SOURCE_DIR}/dist/foldweb.svg)
  set(pngs)
  set(inputs)
  foreach(size ${arg_SIZES})
    set(png ${dir}/${stem}-${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${FOLDWEB_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
      DEPENDS ${svg}
      VERBATIM)
    list(APPEND pngs ${png})
    if(size GREATER_EQUAL arg_PNG_FROM)
      list(APPEND inputs -r)
    endif()
    list(APPEND inputs ${png})
  endforeach()
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${FOLDWEB_ICOTOOL} -c -o ${arg_OUTPUT} ${inputs}
    DEPENDS ${pngs}
    COMMENT ${arg_COMMENT}
    VERBATIM)
endfunction()

# The icon foldweb answers /favicon.ico with when the served folder has
# none: drawn at the sizes a browser tab asks for (16, and 32 for a
# high-density screen), and compiled into TARGET as bytes, on every system.
# Both sizes stay PNG: a third of the size of bitmaps, and every browser
# reads it.
function(foldweb_add_builtin_icon target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/builtin-icon)
  set(ico ${dir}/tab.ico)
  foldweb_draw_icon(OUTPUT ${ico} SIZES 16 32 PNG_FROM 16 COMMENT "Drawing the built-in tab icon")
  set(source ${dir}/builtin_icon.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${ico} -DOUTPUT=${source} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedIcon.cmake
    DEPENDS ${ico} ${PROJECT_SOURCE_DIR}/cmake/EmbedIcon.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
