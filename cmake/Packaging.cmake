# The Debian package for Linux (CPack, DEB generator). The programs find their port mapping
# (dosdevices/comN) and sserver.ini beside their own executable, read through /proc/self/exe, so
# they live together in a folder of their own, /usr/lib/cardwedge, which the administrator sets up;
# /usr/bin holds symbolic links to them, which resolve to that folder.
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

# An empty mapping folder, ready for the administrator's links (dosdevices/com3 -> /dev/ttyUSB0).
install(DIRECTORY DESTINATION ${CARDWEDGE_PROGRAM_DIR}/dosdevices)
install(FILES packaging/linux/cardwedge.desktop DESTINATION share/applications)
install(FILES resources/cardwedge-32.png DESTINATION share/icons/hicolor/32x32/apps
        RENAME cardwedge.png)
install(FILES resources/cardwedge-16.png DESTINATION share/icons/hicolor/16x16/apps
        RENAME cardwedge.png)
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
    "cardwedge polls a contactless card reader on a serial port. When a card lies on it, it\n"
    "reads the card's text, puts it on the clipboard and types Ctrl+V and Enter into the\n"
    "application in front (X11). The package holds the program, cardwedge-cli for diagnosis\n"
    "and scripting, and cardwedge-sim, a simulated reader with sample cards.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's captions are Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/linux/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
