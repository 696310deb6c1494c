# What both Windows cross builds share, for Debian's mingw-w64 (posix thread model): the toolchain
# of the triplet the including file names, programs linked with a static runtime so that they need
# nothing beside them, and headers and libraries looked for in the target's root only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${CARDWEDGE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CARDWEDGE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CARDWEDGE_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CARDWEDGE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
