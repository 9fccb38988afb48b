enable_language(RC)
# The two programs as Windows runs them: the window without a console of its
# own; both with the icon, the version Explorer shows, and a manifest (UTF-8
# as the process's code page). scripts/windows_build makes the zip and the
# installer from what `cmake --install` puts in a folder, with the DLLs of
# Qt and of the compiler beside it (packaging/windows/make_package).
set_target_properties(quorbel PROPERTIES WIN32_EXECUTABLE ON)
foreach(target quorbel quorbel_restamp)
  get_target_property(NAME ${target} OUTPUT_NAME)
  if(NOT NAME)
    set(NAME ${target})
  endif()
  if(target STREQUAL quorbel)
    set(DESCRIPTION "Quorbel: restamps the headers of FITS frames")
  else()
    set(DESCRIPTION "quorbel-restamp: restamps FITS frames from a shell")
  endif()
  set(ICON ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/quorbel.ico)
  set(MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/quorbel.manifest)
  configure_file(packaging/windows/quorbel.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/${target}.rc @ONLY)
  target_sources(${target} PRIVATE
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/${target}.rc)
endforeach()
install(TARGETS quorbel quorbel_restamp RUNTIME DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
