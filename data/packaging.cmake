# The Debian package of the desktop program, made by CPack's DEB generator (scripts/package.sh).
# Directories made by the install are 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_subdirectory(${PROJECT_SOURCE_DIR}/data)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ravlet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Ravlet developers <ravlet@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clipboard history for the desktop")
set(CPACK_PACKAGE_DESCRIPTION
  "Ravlet is one small window that watches the clipboard and keeps the last 64\n"
  "different plain texts copied on the desktop, in memory only. A text is put\n"
  "back on the clipboard, edited or deleted from its list. Every text is\n"
  "overwritten with zero bytes before its memory is released.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
