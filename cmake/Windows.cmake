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

set(FOLDWEB_WIN32_LIBRARIES ws2_32 mswsock shell32 ole32 comdlg32 version advapi32)
