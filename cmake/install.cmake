# What `cmake --install` puts where, and the Debian package that
# `cpack -G DEB` makes from the same rules (packaging/check_package.sh builds
# the package, installs it, runs it and removes it again).
include(GNUInstallDirs)

install(TARGETS decurly RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian policy wants manual pages compressed with gzip -9; -n leaves the file
# name and time out of the gzip header, so that every build of the same page
# gives the same bytes. man finds decurly.1.gz as readily as decurly.1.
find_program(DECURLY_GZIP gzip REQUIRED)
set(decurly_manual_gz ${CMAKE_CURRENT_BINARY_DIR}/decurly.1.gz)
add_custom_command(OUTPUT ${decurly_manual_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/decurly.1 ${CMAKE_CURRENT_BINARY_DIR}/decurly.1
  COMMAND ${DECURLY_GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/decurly.1
  DEPENDS ${PROJECT_SOURCE_DIR}/man/decurly.1
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(decurly_manual ALL DEPENDS ${decurly_manual_gz})
install(FILES ${decurly_manual_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian's tools look for the licence of a package under this name.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# OPTIONAL while the README is still being written on another branch; once it
# is in the tree it is installed like the licence.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

# Values reach CPack as written here: the description holds double quotes.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME decurly)
set(CPACK_PACKAGE_VENDOR "the decurly authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remove Vellumark codes and stray braces from text files")
set(CPACK_PACKAGE_DESCRIPTION
  "decurly copies a text file line by line and removes every Vellumark code
(\"{\" followed by one of 149 two-character codes) and every stray \"{\"
from it, writing each line with CR LF line ends. In a terminal it shows a
short coloured dialogue and asks before it replaces an existing file; the
batch switch /B lets scripts run it unattended. Its exit status tells a
finished conversion from a failure, a usage mistake and an interrupted run.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Installed programs carry no debug information, as in any Debian package.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "decurly maintainers <maintainers@decurly.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (package dpkg-dev) works out Depends from the libraries the
# binary links, so the package names exactly the libc and libstdc++ it needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# decurly_<version>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# A source package holds the sources only, never a build folder or git's own.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git(/|$)" "/build[^/]*/")

include(CPack)
