# The Debian package, made by CPack (scripts/package.sh): the program in
# /usr/games, the manual page in section 6, the dependencies found by
# dpkg-shlibdeps from what the program links (libc6; the C++
# runtime is linked in).

set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "" FORCE)
set(package_doc share/doc/bookquiz)

# Debian policy: manual pages and changelogs compressed with gzip -9n (no
# name or time stamp inside, so the package builds the same each time).
set(man_gz ${PROJECT_BINARY_DIR}/packaging/bookquiz.6.gz)
set(changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${man_gz} ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/doc/bookquiz.6 > ${man_gz}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/bookquiz.6 ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(bookquiz_package_files ALL DEPENDS ${man_gz} ${changelog_gz})

install(TARGETS bookquiz RUNTIME DESTINATION games)
install(FILES ${man_gz} DESTINATION share/man/man6)
install(FILES packaging/copyright ${changelog_gz} DESTINATION ${package_doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bookquiz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quiz on the order of the 66 books of the Bible")
# The extended description; CPack puts the summary above it.
file(READ ${PROJECT_SOURCE_DIR}/packaging/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_CONTACT
    "bookquiz maintainers <maintainers@users.noreply.c-seed-567d4b61.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # bookquiz_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The descriptions of st, rxvt-unicode and many more; ncurses-base, which
# every Debian system has, holds xterm's, screen's, tmux's and the Linux
# console's.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ncurses-term)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
