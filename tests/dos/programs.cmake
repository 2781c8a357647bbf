# The DOS test programs, built by the DOS project (platform/dos/CMakeLists.txt):
#   SCENARIO.COM  tests/dos/scenario.cpp with the core (the host build makes the same
#                 program from the same source, for the comparison)
#   MODEPROB.COM  writes the BIOS video mode to MODE.TXT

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
