# Installing foldweb as a desktop program, and its Debian package.
#   cmake --install BUILD [--prefix ~/.local]   the program, its manual, its
#                                               desktop entry, its icon, and
#                                               its licence and changelog
#   cpack -G DEB (in BUILD)                     foldweb_VERSION_ARCH.deb
include(GNUInstallDirs)

# On Windows, in the build folder:
#   foldweb-VERSION-win64-setup.exe   an installer for the current user,
#                                     built with the program (makensis)
#   cpack -G ZIP                      foldweb-VERSION-win64.zip, for those who
#                                     want no installer
# Both hold foldweb.exe, the licence and a short README for Windows users
# (text with CRLF line ends, which every Windows editor shows as lines).
if(WIN32)
  set(foldweb_win_readme ${PROJECT_BINARY_DIR}/dist/windows/README.txt)
  configure_file(${PROJECT_SOURCE_DIR}/dist/windows/README.txt.in ${foldweb_win_readme}
    @ONLY NEWLINE_STYLE CRLF)

  install(TARGETS foldweb RUNTIME DESTINATION .)
  install(FILES ${foldweb_win_readme} ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME foldweb)
  set(CPACK_PACKAGE_VENDOR "The foldweb developers")
  set(CPACK_PACKAGE_FILE_NAME foldweb-${PROJECT_VERSION}-win64)
  # Unpacked, it makes one folder of that name, not loose files.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)

  # makensis with a script of our own rather than CPack's NSIS generator:
  # its script asks for administrator rights, writes to the machine's part
  # of the registry and gets the 32-bit stub, which a 64-bit-only system
  # (or Wine) cannot run.
  find_program(FOLDWEB_MAKENSIS makensis)
  if(NOT FOLDWEB_MAKENSIS)
    message(FATAL_ERROR "The Windows installer needs makensis (nsis): scripts/install-deps win installs it")
  endif()
  set(stage ${PROJECT_BINARY_DIR}/dist/windows/stage)
  set(script ${PROJECT_SOURCE_DIR}/dist/windows/foldweb.nsi)
  set(setup ${PROJECT_BINARY_DIR}/foldweb-${PROJECT_VERSION}-win64-setup.exe)
  set(werror)
  if(FOLDWEB_WERROR)
    set(werror -WX)
  endif()
  add_custom_command(OUTPUT ${setup}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_STRIP} -o ${stage}/foldweb.exe $<TARGET_FILE:foldweb>
    COMMAND ${CMAKE_COMMAND} -E copy ${foldweb_win_readme} ${PROJECT_SOURCE_DIR}/LICENSE ${stage}
    COMMAND ${FOLDWEB_MAKENSIS} -V2 ${werror} -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage}
      -DICON=$<TARGET_PROPERTY:foldweb,FOLDWEB_ICON> -DOUTFILE=${setup} ${script}
    DEPENDS foldweb ${script} ${foldweb_win_readme} ${PROJECT_SOURCE_DIR}/LICENSE
    COMMENT "Building the installer foldweb-${PROJECT_VERSION}-win64-setup.exe"
    VERBATIM)
  add_custom_target(foldweb_installer ALL DEPENDS ${setup})
  return()
endif()

install(TARGETS foldweb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual carries the project's version; it and the changelog are
# installed compressed, as Debian does (-n keeps the time stamp out, so
# builds match).
set(foldweb_manual ${PROJECT_BINARY_DIR}/dist/foldweb.1)
set(foldweb_changelog ${PROJECT_BINARY_DIR}/dist/changelog)
configure_file(${PROJECT_SOURCE_DIR}/dist/foldweb.1 ${foldweb_manual} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/changelog ${foldweb_changelog} COPYONLY)
foreach(file ${foldweb_manual} ${foldweb_changelog})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND gzip -9nkf ${file}
    DEPENDS ${file}
    COMMENT "Compressing ${name}"
    VERBATIM)
endforeach()
add_custom_target(foldweb_docs ALL DEPENDS ${foldweb_manual}.gz ${foldweb_changelog}.gz)
# Whatever builds the program builds these too, so an install after
# building only the program (as scripts/serve does) still finds them.
add_dependencies(foldweb foldweb_docs)
install(FILES ${foldweb_manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright ${foldweb_changelog}.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Install-time steps, which need the prefix of this install: cpack's /usr,
# or wherever `cmake --install --prefix` is told.
#  - A stripped program (cpack, --strip) also loses the compiler's notes, as
#    Debian's own packages do; the version record section stays.
#  - The file manager's "Open with" for folders: the desktop entry names the
#    program by its full path, quoted as the entry's syntax asks when the
#    path holds a character that syntax would split on or expand.
set(foldweb_install_code [[
  set(bindir "@CMAKE_INSTALL_BINDIR@")
  if(NOT IS_ABSOLUTE "${bindir}")
    set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
  endif()
  if(CMAKE_INSTALL_DO_STRIP AND NOT "@CMAKE_OBJCOPY@" STREQUAL "")
    execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment "$ENV{DESTDIR}${bindir}/foldweb"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()

  set(FOLDWEB_EXEC "${bindir}/foldweb")
  if(NOT FOLDWEB_EXEC MATCHES "^[A-Za-z0-9/._+,:=@-]+$")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" FOLDWEB_EXEC "${FOLDWEB_EXEC}")
    set(FOLDWEB_EXEC "\"${FOLDWEB_EXEC}\"")
    # Then the escapes of any string value of the entry.
    string(REPLACE "\\" "\\\\" FOLDWEB_EXEC "${FOLDWEB_EXEC}")
    string(REPLACE "%" "%%" FOLDWEB_EXEC "${FOLDWEB_EXEC}")
  endif()
  set(stage "@PROJECT_BINARY_DIR@/dist/desktop-entry")
  configure_file("@PROJECT_SOURCE_DIR@/dist/foldweb.desktop.in" "${stage}/foldweb.desktop" @ONLY)
  file(INSTALL "${stage}/foldweb.desktop"
    DESTINATION "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@/applications")
  file(REMOVE_RECURSE "${stage}")
]])
string(CONFIGURE "${foldweb_install_code}" foldweb_install_code @ONLY)
install(CODE "${foldweb_install_code}")
install(FILES ${PROJECT_SOURCE_DIR}/dist/foldweb.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME foldweb)
set(CPACK_PACKAGE_VENDOR "foldweb developers")
set(CPACK_PACKAGE_CONTACT "foldweb developers <dev@foldweb.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show a folder of HTML pages in your own browser")
set(CPACK_PACKAGE_DESCRIPTION
  "foldweb serves one folder on http://127.0.0.1:PORT/ and opens the default
browser on it. Files come back with a content type from their extension;
every other address gets a generated index page that links the parent
folder, the sub-folders and the HTML pages. It listens on the loopback
address only and keeps every index page it generated in the user's
temporary folder.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# xdg-open opens the browser, zenity asks for a folder when none is given;
# without them foldweb still serves. The desktop entry runs foldweb in a
# terminal, and without one installed it does not start at all. Any terminal
# emulator will do; when there is none, xterm, which provides the virtual
# package and which desktop launchers also look for by its own name.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, zenity, xterm | x-terminal-emulator")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The run-time libraries as the system's own tool reads them from the
# binary (dpkg-dev); without it, the ones a g++ build links.
find_program(FOLDWEB_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(FOLDWEB_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)

if(FOLDWEB_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME package.test_package
    COMMAND ${Python3_EXECUTABLE} -m unittest -v test_package
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/package)
  set_tests_properties(package.test_package PROPERTIES
    ENVIRONMENT "FOLDWEB_BUILD_DIR=${PROJECT_BINARY_DIR};FOLDWEB_CMAKE=${CMAKE_COMMAND};FOLDWEB_CPACK=${CMAKE_CPACK_COMMAND};FOLDWEB_VERSION=${PROJECT_VERSION};FOLDWEB_FULLY_HARDENED=${FOLDWEB_FULLY_HARDENED}"
    # It starts the installed program on a port of the shared range.
    RESOURCE_LOCK foldweb_ports
    TIMEOUT 600)
endif()
