# Cross build for 32-bit Windows, the form the operators' machines run; its tests run under Wine's
# 32-bit loader, skipped where this machine runs no 32-bit programs (run-under-wine).
set(CARDWEDGE_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-under-wine /usr/lib/wine/wine)
