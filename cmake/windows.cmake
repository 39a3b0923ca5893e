# The Windows build (cmake/mingw-w64-x86_64.cmake): GoogleTest compiled from
# Debian's sources (package googletest) with the cross compiler, and every
# test program run by Wine (package wine64) in one Wine prefix of the build
# folder, made when the build is configured.

set(DECURLY_GOOGLETEST_SOURCE /usr/src/googletest/googletest CACHE PATH
  "GoogleTest's sources, compiled with the cross compiler")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${DECURLY_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# (GoogleTest defines GTest::gtest and GTest::gtest_main itself.)

find_program(DECURLY_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
find_program(DECURLY_WINEBOOT NAMES wineboot REQUIRED)
set(DECURLY_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH
  "The Wine prefix the tests run in")
# WINEDEBUG=-all: Wine's own diagnostics would mix with what the tests check
# on standard error. LC_ALL=C.UTF-8: Wine writes the names of files in the
# character set of the locale, and CI's "C" has no room for a name such as
# "übersicht.txt".
set(decurly_wine_environment WINEPREFIX=${DECURLY_WINEPREFIX} WINEDEBUG=-all LC_ALL=C.UTF-8)
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_COMMAND} -E env ${decurly_wine_environment} ${DECURLY_WINE})

# Made once, here, and not by the first test that starts: test programs that
# start Wine side by side in a prefix that is not there yet race to make it.
if(NOT EXISTS ${DECURLY_WINEPREFIX}/system.reg)
  message(STATUS "Making the Wine prefix ${DECURLY_WINEPREFIX}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${decurly_wine_environment} ${DECURLY_WINEBOOT} --init
    RESULT_VARIABLE wineboot_status OUTPUT_QUIET ERROR_QUIET)
  if(NOT wineboot_status EQUAL 0 OR NOT EXISTS ${DECURLY_WINEPREFIX}/system.reg)
    message(FATAL_ERROR "wineboot could not make the Wine prefix ${DECURLY_WINEPREFIX}")
  endif()
endif()
