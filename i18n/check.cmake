# Fails when a text of the program has no Japanese translation, or the
# translation holds a text the program no longer has: lupdate takes the
# sources into a copy of the .ts file, which must then hold nothing
# unfinished or vanished. Run by the build; see CMakeLists.txt.
#   cmake -DLUPDATE=... -DTS=... -DSOURCES=a.cpp;b.cpp -DWORK=dir -P check.cmake
file(MAKE_DIRECTORY ${WORK})
set(copy ${WORK}/check.ts)
file(COPY_FILE ${TS} ${copy})
execute_process(COMMAND ${LUPDATE} -silent -locations none ${SOURCES}
    -ts ${copy}
  RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "lupdate failed: ${errors}")
endif()
file(STRINGS ${copy} lines)
set(previous "")
set(wrong "")
foreach(line IN LISTS lines)
  # A text's first line names it (a text may run over several).
  if(line MATCHES "<source>([^<]*)")
    set(previous "${CMAKE_MATCH_1}")
  elseif(line MATCHES "type=\"(unfinished|vanished|obsolete)\"")
    string(APPEND wrong "\n  ${CMAKE_MATCH_1}: ${previous}")
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR
    "i18n/quorbel_ja.ts needs a translation for every text, and no other:"
    "${wrong}\nRun: cmake --build --preset default --target update_translations"
    ", then translate the unfinished texts and remove the vanished ones.")
endif()
file(TOUCH ${WORK}/checked)
