# The Debian package for Linux (CPack, DEB generator). The programs find their port mapping
# (dosdevices/comN) and sserver.ini beside their own executable, read through /proc/self/exe, so
# they live together in a folder of their own, /usr/lib/cardwedge; /usr/bin holds symbolic links
# to them, which resolve to that folder. The administrator's state is not kept there, in space
# the package manager owns: dosdevices and sserver.ini in the program folder are links into
# /etc/cardwedge, which the package's configuration step makes (packaging/linux/postinst).
# The Windows programs are packed as zips by scripts/package-windows.
if(WIN32)
  function(cardwedge_install_program target)
  endfunction()
  return()
endif()

set(CARDWEDGE_PROGRAM_DIR lib/cardwedge)

# Installs a program into the program folder and links it from bin.
function(cardwedge_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CARDWEDGE_PROGRAM_DIR})
  set(link ${PROJECT_BINARY_DIR}/packaging/bin/${target})
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging/bin)
  file(CREATE_LINK ../${CARDWEDGE_PROGRAM_DIR}/${target} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION bin)
endfunction()

# Links installed as they are: made in the build folder, installed as files.
function(cardwedge_install_link target name destination)
  set(link ${PROJECT_BINARY_DIR}/packaging/links/${name})
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging/links)
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${destination})
endfunction()

# The port mapping, the USB serial ports' numbers and the port setting, where the administrator
# keeps them.
cardwedge_install_link(/etc/cardwedge/dosdevices dosdevices ${CARDWEDGE_PROGRAM_DIR})
cardwedge_install_link(/etc/cardwedge/usbports usbports ${CARDWEDGE_PROGRAM_DIR})
cardwedge_install_link(/etc/cardwedge/sserver.ini sserver.ini ${CARDWEDGE_PROGRAM_DIR})

install(FILES packaging/linux/cardwedge.desktop DESTINATION share/applications)
foreach(size 16 32 48 64 128)
  install(FILES resources/cardwedge-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME cardwedge.png)
endforeach()
install(FILES resources/cardwedge.svg DESTINATION share/icons/hicolor/scalable/apps)

# Manual pages, compressed as Debian wants them.
find_program(GZIP gzip REQUIRED)
foreach(page cardwedge cardwedge-cli cardwedge-sim)
  set(compressed ${PROJECT_BINARY_DIR}/packaging/man/${page}.1.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/man
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1)
  list(APPEND manual_pages ${compressed})
endforeach()
add_custom_target(cardwedge_manual_pages ALL DEPENDS ${manual_pages})
install(FILES ${manual_pages} DESTINATION share/man/man1)

# The package's own documents: the copyright file and the changelog (compressed).
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/linux/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/linux/changelog)
add_custom_target(cardwedge_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} packaging/linux/copyright DESTINATION share/doc/cardwedge)
install(FILES packaging/linux/lintian-overrides DESTINATION share/lintian/overrides
        RENAME cardwedge)
# Sample cards for cardwedge-sim, to try the program out without a reader.
install(FILES
  sim/cards/chinese.card
  sim/cards/commas.card
  sim/cards/full-blocks.card
  sim/cards/goods-receipt.card
  sim/cards/high-bytes.card
  DESTINATION share/cardwedge/cards)
install(FILES packaging/linux/README.Debian DESTINATION share/doc/cardwedge)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME cardwedge)
set(CPACK_PACKAGE_VENDOR "cardwedge maintainers")
set(CPACK_PACKAGE_CONTACT
    "cardwedge maintainers <maintainers@users.noreply.c-seed-4510ef2f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "contactless card reader on a serial port as a keyboard")
set(CPACK_PACKAGE_DESCRIPTION
    "cardwedge polls a contactless card reader on a serial port. When a card lies\n"
    "on it, it reads the card's text, puts it on the clipboard and types Ctrl+V and\n"
    "Enter into the application in front (X11 and Wayland desktops).\n"
    "The package holds the program, cardwedge-cli for diagnosis and scripting, and\n"
    "cardwedge-sim, a simulated reader with sample cards.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# A package built on one Debian release depends on that release's libraries: the release goes
# into its version (0.1.0+deb12, 0.1.0+deb13; scripts/package-linux names it), so that the two
# cannot be confused and the newer release's package replaces the older's on an upgrade.
set(CARDWEDGE_PACKAGE_RELEASE "" CACHE STRING "the Debian release the package is built on (deb13)")
if(CARDWEDGE_PACKAGE_RELEASE)
  set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION}+${CARDWEDGE_PACKAGE_RELEASE})
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's captions are Chinese, and the help window's text is laid out for this font. Without
# Qt's Wayland plugin the window runs under Xwayland on a Wayland desktop, where GNOME's window
# manager may refuse to minimise it and the focus is not ours to see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/linux/postinst
                                       ${PROJECT_SOURCE_DIR}/packaging/linux/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
