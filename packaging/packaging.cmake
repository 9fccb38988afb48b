# Installs the program with what a Linux desktop expects beside it (desktop
# entry, icons in the hicolor theme, AppStream metadata, manual page,
# licence and changelog), and makes the Debian package of it:
#   cmake --build build/default --target package
# gives build/default/quorbel_<version>_amd64.deb.

# The project has no home page or mail address of its own yet: these stand
# in (example.org is reserved for that) until it has.
set(QUORBEL_APP_ID "org.example.quorbel" CACHE STRING
  "The AppStream component id (reverse DNS)")
set(QUORBEL_HOMEPAGE "https://example.org/quorbel" CACHE STRING
  "The project's home page; the metadata's screenshot lies below it")
set(QUORBEL_MAINTAINER "The Quorbel developers <quorbel@example.org>"
  CACHE STRING "Who maintains the package, as Debian writes it")

include(GNUInstallDirs)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quorbel)
set(generated ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# The program's symbols are bound at start, so that the tables they live in
# can be read-only (the code itself is hardened in every build).
target_link_options(quorbel PRIVATE -Wl,-z,relro,-z,now)
install(TARGETS quorbel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES window/quorbel.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES window/icons/${size}x${size}/quorbel.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
configure_file(packaging/quorbel.metainfo.xml.in
  ${generated}/${QUORBEL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${QUORBEL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
configure_file(packaging/copyright.in ${generated}/copyright @ONLY)
install(FILES ${generated}/copyright DESTINATION ${doc_dir})

# Debian wants the manual page and the changelog compressed to the utmost,
# without a time stamp in them.
configure_file(packaging/changelog.in ${generated}/changelog @ONLY)
configure_file(packaging/quorbel.1 ${generated}/quorbel.1 COPYONLY)
foreach(file changelog quorbel.1)
  add_custom_command(OUTPUT ${generated}/${file}.gz
    COMMAND gzip -9nf -k ${file}
    DEPENDS ${generated}/${file}
    WORKING_DIRECTORY ${generated}
    COMMENT "Compressing ${file}")
endforeach()
add_custom_target(compressed_docs ALL
  DEPENDS ${generated}/changelog.gz ${generated}/quorbel.1.gz)
install(FILES ${generated}/changelog.gz DESTINATION ${doc_dir})
install(FILES ${generated}/quorbel.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorbel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorbel developers")
set(CPACK_PACKAGE_CONTACT ${QUORBEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "write the observation date and time into FITS headers")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorbel lists the FITS files of a folder in an editable list; on OK it
takes each file's last-modification time, subtracts the seconds typed in the
box (16 unless changed), and writes the result into the header as a DATE-OBS
card and a UT card, in place of the old DATE-OBS and TIME-OBS cards. No other
byte of the file changes. A file that cannot be restamped safely is left
exactly as it was and named in the closing report.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORBEL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not libraries the binary links: the window's Japanese font, and Qt's
# plugin that puts a window on an X desktop; in a Wayland session, Qt's
# Wayland plugin draws it there itself (without it, through XWayland).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
