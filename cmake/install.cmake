# What `cmake --install` puts where (GNUInstallDirs under CMAKE_INSTALL_PREFIX, or the
# --prefix given to it; DESTDIR as usual), the man pages made from each program's --help,
# and the bash completions, in two components, one for each of the release's Debian
# packages (scripts/release.sh installs each with `cmake --install --component NAME`):
#
#   player  bin/vgaplayer
#           share/vgaplayer/gameres/vkr.lib    the sample: `cd share/vgaplayer && vgaplayer`
#                                              plays it
#           share/doc/vgaplayer/               README.md, LICENSE
#   tools   bin/flicmake, bin/flicdump, bin/flicview (with BUILD_TOOLS)
#   both    share/man/man1/                    a page for each of its programs
#           share/bash-completion/completions/ a file for each of its programs
#
# No test, benchmark or helper program is installed. The tools need nothing of the
# player's component: they link FFmpeg's libraries and libimagequant, the player does not.
#
# The man pages are made by help2man from `PROGRAM --help` and `--version`, so they follow
# the options as the programs give them, with the sections --help has no room for from
# packaging/man/PROGRAM.h2m (cmake/manpage.cmake). Without help2man, or in a sanitizer or
# fuzzing build (whose programs may report at exit), none are made or installed.
include(GNUInstallDirs)

set(INSTALLED_PROGRAMS vgaplayer)
set(COMPONENT_vgaplayer player)
if(BUILD_TOOLS)
  foreach(program flicmake flicdump flicview)
    list(APPEND INSTALLED_PROGRAMS ${program})
    set(COMPONENT_${program} tools)
  endforeach()
endif()

foreach(program IN LISTS INSTALLED_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT ${COMPONENT_${program}})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/bash-completion/vgaplayer
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program}
    COMPONENT ${COMPONENT_${program}})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/gameres/vkr.lib
  DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/gameres COMPONENT player)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT player)

# One line of each program's NAME section.
set(MANPAGE_NAME_vgaplayer "play the animation gameres/vkr.lib on a VGA screen in a window")
set(MANPAGE_NAME_flicmake "make an FLI/FLC animation the player plays from videos or pictures")
set(MANPAGE_NAME_flicdump "list, export, describe and check FLI/FLC animations")
set(MANPAGE_NAME_flicview "play any FLI/FLC animation in the player's window")

find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(STATUS "help2man not found: no man pages are made (apt-get install help2man)")
elseif(SANITIZE OR FUZZ)
  message(STATUS "Sanitizer or fuzzing build: no man pages are made")
else()
  set(pages "")
  foreach(program IN LISTS INSTALLED_PROGRAMS)
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    set(include ${PROJECT_SOURCE_DIR}/packaging/man/${program}.h2m)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} -DPROGRAM=$<TARGET_FILE:${program}>
        "-DNAME=${MANPAGE_NAME_${program}}" -DINCLUDE=${include}
        "-DSOURCE=${PROJECT_NAME} ${PROJECT_VERSION}" -DOUT=${page}
        -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
      DEPENDS ${program} ${include} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
      COMMENT "Making the man page of ${program}"
      VERBATIM)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
      COMPONENT ${COMPONENT_${program}})
    list(APPEND pages ${page})
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${pages})
endif()
