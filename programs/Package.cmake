# The Debian package of the installation (cpack -G DEB in the build folder):
# what the install rules put below the prefix, the unit and the polkit files,
# the package's documents, and maintainer scripts that make the user "velora",
# seed the product folder and enable the unit. scripts/package.sh builds it
# for /usr with the distribution's unit folder.
set(VELORA_DEBIAN_RELEASE 1)
set(VELORA_DEBIAN_DOC_DIR share/doc/velora-server)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.Debian.in
               ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
# Compressed as Debian's tools do it: best, without name and time.
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/debian/changelog.Debian
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${VELORA_DEBIAN_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velora-server)
set(CPACK_PACKAGE_VENDOR "Halden Systems")
set(CPACK_PACKAGE_CONTACT "Halden Systems <support@haldensystems.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "school timetable server with its control program")
set(CPACK_PACKAGE_DESCRIPTION
    "The server side of a school timetabling product: veloraServer keeps a school's\n"
    "plan documents and users, answers the desktop clients' discovery, logins and\n"
    "shared edits over its own TCP protocol and renders plans as HTML pages, XML\n"
    "and JSON for the web extension. It runs as the systemd service\n"
    "veloraServer.service under the user velora, with its data below\n"
    "/var/lib/Halden Systems/velora 6. veloraServerControl is the administrator's\n"
    "program for its configuration and service control.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The files name the prefix they were configured for.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELORA_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from the programs (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
# pkexec saves the configuration where the administrator may not write it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, polkitd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/prerm ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
