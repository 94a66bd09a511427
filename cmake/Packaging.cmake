# What `cmake --install` puts beside the programs so that a desktop finds the window (desktop
# entry, icons, AppStream metadata), the command line's manual page and bash completion, the
# licence, and the Debian package CPack makes of that install.

include(GNUInstallDirs)

set(KESTRAWL_APP_ID org.example.kestrawl)
set(KESTRAWL_DATA ${PROJECT_SOURCE_DIR}/data)

install(FILES ${KESTRAWL_DATA}/${KESTRAWL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KESTRAWL_DATA}/${KESTRAWL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${KESTRAWL_DATA}/icons/hicolor/${size}x${size}/apps/kestrawl.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${KESTRAWL_DATA}/icons/hicolor/scalable/apps/kestrawl.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The command line's manual page, compressed as Debian keeps manual pages, and its bash
# completion; each is made from its one file in data/.
find_program(KESTRAWL_GZIP gzip REQUIRED)
set(KESTRAWL_CLI_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/kestrawl-cli.1.gz)
add_custom_command(
  OUTPUT ${KESTRAWL_CLI_MAN_PAGE}
  COMMAND sh -c "'${KESTRAWL_GZIP}' -9 -n -c '${KESTRAWL_DATA}/man/kestrawl-cli.1' > '${KESTRAWL_CLI_MAN_PAGE}'"
  DEPENDS ${KESTRAWL_DATA}/man/kestrawl-cli.1
  COMMENT "Compressing the manual page of kestrawl-cli"
  VERBATIM)
add_custom_target(kestrawl_cli_man_page ALL DEPENDS ${KESTRAWL_CLI_MAN_PAGE})
install(FILES ${KESTRAWL_CLI_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KESTRAWL_DATA}/completion/kestrawl-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# Named as Debian keeps a package's licence; the name serves any other prefix as well.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrawl RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrawl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrawl developers")
set(CPACK_PACKAGE_CONTACT "The Kestrawl developers <kestrawl@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download a numbered series of files")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrawl downloads a series of files whose web addresses differ only by a\n\
counter: an address template with one or two places for the counter, each\n\
counter with its start, finish and minimum number of digits, in numbers or\n\
in letters. It can also download a plain list of addresses, and shows each\n\
picture as it arrives in a preview window. The command kestrawl-cli runs the\n\
same downloads without a window, from a script or on a server.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.example.org/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps finds the libraries the program links. It cannot see what Qt loads as plugins
# while running: the SVG pictures of the window (libqt6svg6) and image formats beyond JPEG,
# PNG and GIF in the preview (qt6-image-formats-plugins). The X11 platform plugin comes with
# libqt6gui6 on Debian 12, which the program links anyway. Without the certificate store every
# https download would fail its check.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-image-formats-plugins, ca-certificates")

include(CPack)
