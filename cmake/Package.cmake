# The Debian package: `cpack -G DEB` in a build folder makes orvlm_<version>_<arch>.deb from
# what `cmake --install` puts in place, below /usr (the autostart entry in /etc/xdg). The
# shared-library dependencies are found by dpkg-shlibdeps; what is loaded at run time without
# being linked (GStreamer's plugins, the system bus for the logind backend) is declared here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvlm)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "OrvLm controller tools <orvlm@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "controller service tool, audio player and operator tools")
set(CPACK_PACKAGE_DESCRIPTION
    "OrvLmServiceTool watches a command file and restarts the device or starts the PLC runtime,
logging every step; Melorin plays audio files until a second call stops it; orvlm-send and
orvlm-log send commands and read the log. StrellSim is a stand-in runtime endpoint.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The runtime library and the modules are the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus, systemd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "trayer | xfce4-panel")
include(CPack)
