# The zip of decurly.exe that `cpack -G ZIP` makes in a Windows build:
# decurly.exe, the README, the licence and the manual as plain text, all at
# the top of decurly-<version>-win64.zip.

install(TARGETS decurly RUNTIME DESTINATION .)
install(FILES README.md DESTINATION . RENAME README.txt)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

# The manual page as plain text, with CR LF line ends for Notepad.
find_program(DECURLY_GROFF groff)
if(DECURLY_GROFF)
  set(decurly_manual_text ${CMAKE_CURRENT_BINARY_DIR}/decurly.txt)
  add_custom_command(OUTPUT ${decurly_manual_text}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${DECURLY_GROFF} -DMANUAL=${PROJECT_SOURCE_DIR}/man/decurly.1
      -DTEXT=${decurly_manual_text} -P ${PROJECT_SOURCE_DIR}/cmake/manual_as_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/man/decurly.1 ${PROJECT_SOURCE_DIR}/cmake/manual_as_text.cmake
    COMMENT "The manual page as plain text"
    VERBATIM)
  add_custom_target(decurly_manual_text ALL DEPENDS ${decurly_manual_text})
  install(FILES ${decurly_manual_text} DESTINATION .)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME decurly)
set(CPACK_PACKAGE_VENDOR "the decurly authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
