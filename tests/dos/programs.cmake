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

# EATMEM.COM  leaves a given amount of conventional memory free and stays resident
add_library(dos_mem_eater OBJECT ${CMAKE_CURRENT_LIST_DIR}/mem_eater.cpp)
target_link_libraries(dos_mem_eater PUBLIC dos_core)
dos_program(mem_eater EATMEM.COM dos_mem_eater)
