# The two programs as Windows runs them: the window without a console of its
# own, both with the version Explorer shows. The folder that
# scripts/windows_build makes into the zip and the installer holds what
# `cmake --install` puts here, beside the DLLs of Qt and of the compiler.
set_target_properties(quorbel PROPERTIES WIN32_EXECUTABLE ON)
install(TARGETS quorbel quorbel_restamp RUNTIME DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
