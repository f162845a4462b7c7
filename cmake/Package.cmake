# The Debian package: `cpack -G DEB` in a build folder makes orvlm_<version>_<arch>.deb from
# what `cmake --install` puts in place, below /usr (the autostart entry in /etc/xdg), with what
# Debian asks beyond it added to the staged tree (packaging/debian/stage.cmake). The
# shared-library dependencies are found by dpkg-shlibdeps; what is loaded at run time without
# being linked (GStreamer's plugins, the system bus for the logind backend) is declared here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvlm)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(ORV_PACKAGE_CONTACT "OrvLm controller tools <orvlm@localhost>"
    CACHE STRING "The package's maintainer, as Debian writes one: Name <address>")
set(CPACK_PACKAGE_CONTACT "${ORV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "controller service tool, audio player and operator tools")
set(CPACK_PACKAGE_DESCRIPTION
    "OrvLmServiceTool watches a command file and restarts the device or starts
the PLC runtime, logging every step; Melorin plays audio files until a
second call stops it; orvlm-send and orvlm-log send commands and read the
log. StrellSim is a stand-in runtime endpoint.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The runtime library and the modules are the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
# The postinst makes the group orvlm with systemd-sysusers.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, systemd | systemd-standalone-sysusers | systemd-sysusers")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus")

# The maintainer scripts manage the system service as debhelper's would (postinst, prerm,
# postrm); the autostart entry is a conffile, so that an admin's edit survives an upgrade.
# The entry's path is the one Install.cmake chooses for the package's prefix, /usr.
if(ORV_AUTOSTART_DIR)
  set(ORV_PACKAGED_AUTOSTART_ENTRY "${ORV_AUTOSTART_DIR}/OrvLmServiceTool.desktop")
else()
  set(ORV_PACKAGED_AUTOSTART_ENTRY "/etc/xdg/autostart/OrvLmServiceTool.desktop")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/conffiles.in
               ${PROJECT_BINARY_DIR}/packaging/conffiles @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm ${PROJECT_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
               ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
set(CPACK_ORV_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_ORV_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/stage.cmake)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "trayer | xfce4-panel")
include(CPack)
