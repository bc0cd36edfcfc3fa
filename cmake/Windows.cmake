# What the native Windows build needs beyond the common settings: the Win32
# headers in their wide form, the system libraries the platform layer calls,
# and Boost's headers found without the host's own headers coming along.
if(NOT WIN32)
  return()
endif()

target_compile_definitions(foldweb_options INTERFACE
  UNICODE _UNICODE
  _WIN32_WINNT=0x0601          # Windows 7 and later
  WIN32_LEAN_AND_MEAN NOMINMAX)

# The cross compiler looks only below its own root. Boost is header-only for
# what foldweb uses, so a folder holding just a link to the host's boost/
# gives it those headers and nothing else of /usr/include.
if(NOT Boost_INCLUDE_DIR)
  set(foldweb_boost_root ${PROJECT_BINARY_DIR}/boost-headers)
  file(MAKE_DIRECTORY ${foldweb_boost_root})
  file(CREATE_LINK /usr/include/boost ${foldweb_boost_root}/boost SYMBOLIC)
  set(Boost_INCLUDE_DIR ${foldweb_boost_root} CACHE PATH "Boost headers for the Windows build")
endif()

set(FOLDWEB_WIN32_LIBRARIES ws2_32 mswsock shell32 ole32 comdlg32 version mpr advapi32)

# The program's icon and application manifest, compiled into TARGET from
# resources made here: a multi-size .ico drawn from dist/foldweb.svg (the
# sizes Explorer asks for, from the small list view to the large icons; the
# largest kept as PNG, as the system reads it) and the manifest with the
# project's version.
function(foldweb_add_program_resources target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/program-resources)
  set(FOLDWEB_ICON ${dir}/foldweb.ico)
  foldweb_draw_icon(OUTPUT ${FOLDWEB_ICON} SIZES 16 24 32 48 64 256 PNG_FROM 256
    COMMENT "Drawing the program's icon")

  set(FOLDWEB_MANIFEST ${dir}/foldweb.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/dist/windows/foldweb.manifest.in ${FOLDWEB_MANIFEST} @ONLY)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/program_resources.rc)
  configure_file(${PROJECT_SOURCE_DIR}/platform/program_resources_win.rc.in ${rc} @ONLY)
  # The resource compiler's dependency scan does not follow ICON and
  # manifest file names.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${FOLDWEB_ICON};${FOLDWEB_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
  # For the installer, which shows the same icon.
  set_target_properties(${target} PROPERTIES FOLDWEB_ICON ${FOLDWEB_ICON})
endfunction()
