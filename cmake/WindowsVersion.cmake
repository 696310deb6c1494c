# The oldest Windows the programs run on: Windows 7 (6.1), for both builds. Windows XP is out of
# reach: the thread support that mingw-w64 links in statically (winpthreads) calls GetTickCount64,
# which only Windows Vista brought. The headers offer no call newer than that version, and the
# programs' headers name it, so that an older Windows refuses them with a message of its own
# instead of failing on a missing function. scripts/check-windows-programs holds each program to
# this version and to the list of calls that it has.
set(CARDWEDGE_WINDOWS_VERSION 6.1)

string(REPLACE "." ";" cardwedge_windows_parts ${CARDWEDGE_WINDOWS_VERSION})
list(GET cardwedge_windows_parts 0 cardwedge_windows_major)
list(GET cardwedge_windows_parts 1 cardwedge_windows_minor)
math(EXPR cardwedge_windows_code "(${cardwedge_windows_major} << 8) | ${cardwedge_windows_minor}"
     OUTPUT_FORMAT HEXADECIMAL)
add_compile_definitions(_WIN32_WINNT=${cardwedge_windows_code} WINVER=${cardwedge_windows_code})
add_link_options(LINKER:--major-os-version,${cardwedge_windows_major}
                 LINKER:--minor-os-version,${cardwedge_windows_minor}
                 LINKER:--major-subsystem-version,${cardwedge_windows_major}
                 LINKER:--minor-subsystem-version,${cardwedge_windows_minor})
