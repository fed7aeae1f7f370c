# The Debian package: `cpack` in the build folder writes kestrix_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kestrix network tools <maintainers@kestrix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "look up a host, ping it and trace the route to it")
set(CPACK_PACKAGE_DESCRIPTION [[
Kestrix is a small network diagnostic tool with one window. Type a host
name or a dotted IPv4 address, look it up through the system resolver,
ping it with ICMP echo requests or trace the route to it hop by hop.

Only a small helper holds the right to open raw ICMP sockets; the window
itself runs without any privilege.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE http://kestrix.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# On top of the libraries: setcap, for the postinst.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libcap2-bin)

# CPack stages the installation under a DESTDIR, where the helper's install
# step only prints: the capability comes from the postinst on the target.
set(KESTRIX_PACKAGED_HELPER
  ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/kestrix/kestrix-icmp-helper)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postinst.in
  ${PROJECT_BINARY_DIR}/debian/postinst @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
