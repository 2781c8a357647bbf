# The DOS test programs, built by the DOS project (platform/dos/CMakeLists.txt):
#   SCENARIO.COM  tests/dos/scenario.cpp with the core (the host build makes the same
#                 program from the same source, for the comparison)
#   MODEPROB.COM  writes the BIOS video mode to MODE.TXT
#   EATMEM.COM    leaves a given amount of conventional memory free (mem_eater.cpp)

add_library(dos_scenario OBJECT ${CMAKE_CURRENT_LIST_DIR}/scenario.cpp)
target_link_libraries(dos_scenario PUBLIC dos_core)
dos_program(scenario SCENARIO.COM dos_scenario)

add_library(dos_mode_probe OBJECT ${CMAKE_CURRENT_LIST_DIR}/mode_probe.cpp)
target_link_libraries(dos_mode_probe PUBLIC dos_core)
dos_program(mode_probe MODEPROB.COM dos_mode_probe)

# XMSPROBE.COM  appends the free extended memory to XMSFREE.TXT
add_library(dos_xms_probe OBJECT ${CMAKE_CURRENT_LIST_DIR}/xms_probe.cpp)
target_link_libraries(dos_xms_probe PUBLIC dos_core)
dos_program(xms_probe XMSPROBE.COM dos_xms_probe)

# PACING.COM: the player with a record of its showings (tests/dos/pacing.cpp); the core's
# calls of vga::PictureWritten reach the record first.
add_library(dos_pacing OBJECT ${CMAKE_CURRENT_LIST_DIR}/pacing.cpp)
target_link_libraries(dos_pacing PUBLIC dos_core)
set(DOS_LINK_OPTIONS --wrap=_ZN3vga14PictureWrittenEv)
dos_program(pacing PACING.COM dos_pacing)
unset(DOS_LINK_OPTIONS)

# EATMEM.COM  leaves a given amount of conventional memory free and stays resident
add_library(dos_mem_eater OBJECT ${CMAKE_CURRENT_LIST_DIR}/mem_eater.cpp)
target_link_libraries(dos_mem_eater PUBLIC dos_core)
dos_program(mem_eater EATMEM.COM dos_mem_eater)
