# Installs the two programs (the window, and quorbel-restamp for a shell)
# with what a Linux desktop expects beside them (desktop entry, icons in the
# hicolor theme, AppStream metadata, manual pages,
# licence and changelog). The Debian package is built from debian/, by
# debhelper over these same rules (scripts/build_package).

# The project has no home page or mail address of its own yet: these stand
# in (example.org is reserved for that) until it has.
set(QUORBEL_APP_ID "org.example.quorbel" CACHE STRING
  "The AppStream component id (reverse DNS)")
set(QUORBEL_HOMEPAGE "https://example.org/quorbel" CACHE STRING
  "The project's home page; the metadata's screenshot lies below it")

include(GNUInstallDirs)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quorbel)
set(generated ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# The program's symbols are bound at start, so that the tables they live in
# can be read-only (the code itself is hardened in every build).
target_link_options(quorbel PRIVATE -Wl,-z,relro,-z,now)
target_link_options(quorbel_restamp PRIVATE -Wl,-z,relro,-z,now)
install(TARGETS quorbel quorbel_restamp
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
# The licence and the changelog are Debian's own files, so that an install
# by CMake and the package hold the same.
install(FILES debian/copyright DESTINATION ${doc_dir})

# Debian wants the manual page and the changelog compressed to the utmost,
# without a time stamp in them.
configure_file(debian/changelog ${generated}/changelog COPYONLY)
configure_file(packaging/quorbel.1 ${generated}/quorbel.1 COPYONLY)
configure_file(packaging/quorbel-restamp.1 ${generated}/quorbel-restamp.1
  COPYONLY)
foreach(file changelog quorbel.1 quorbel-restamp.1)
  add_custom_command(OUTPUT ${generated}/${file}.gz
    COMMAND gzip -9nf -k ${file}
    DEPENDS ${generated}/${file}
    WORKING_DIRECTORY ${generated}
    COMMENT "Compressing ${file}")
endforeach()
add_custom_target(compressed_docs ALL
  DEPENDS ${generated}/changelog.gz ${generated}/quorbel.1.gz
  ${generated}/quorbel-restamp.1.gz)
install(FILES ${generated}/changelog.gz DESTINATION ${doc_dir})
install(FILES ${generated}/quorbel.1.gz ${generated}/quorbel-restamp.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
