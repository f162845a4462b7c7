# What `cmake --install` puts in place besides the rules of the components, which stand beside
# their targets: the desktop entry that starts the service tool at every login so that its icon
# is in the notification area, and the systemd units.

# Desktop sessions read autostart entries from $XDG_CONFIG_DIRS (normally /etc/xdg) only, so
# the usual prefixes /usr and /usr/local install the entry there rather than below the prefix;
# any other prefix keeps it below itself. The prefix is the one of the install
# (`cmake --install --prefix`), so the choice is made then, not when configuring.
set(ORV_AUTOSTART_DIR ""
    CACHE PATH "Where the service tool's autostart desktop entry is installed (empty: by the prefix of the install)")
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/*$\")
    set(orv_autostart_by_prefix /etc/xdg/autostart)
  else()
    set(orv_autostart_by_prefix \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}/xdg/autostart\")
  endif()")
if(ORV_AUTOSTART_DIR)
  set(orv_autostart_dir "${ORV_AUTOSTART_DIR}")
else()
  set(orv_autostart_dir "\${orv_autostart_by_prefix}")
endif()

# The README, which the units name as their documentation: a file, since a man: page fails
# `systemd-analyze verify` wherever man-db is missing.
set(ORV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvlm)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${ORV_DOC_DIR})

# Files that name the installed program are made when they are installed, from the prefix in
# force then: `cmake --install --prefix` and a package built by cpack name their own. Each
# prefix and DESTDIR gets a folder of its own, so that installs running at once (tests, cpack)
# never take each other's file.
function(orv_install_configured template name destination)
  if(IS_ABSOLUTE "${destination}" OR destination MATCHES "^\\\$")
    set(where "${destination}")
  else()
    set(where "\${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  install(CODE "
    string(MD5 orv_key \"\${CMAKE_INSTALL_PREFIX}|\$ENV{DESTDIR}\")
    set(orv_made \"${PROJECT_BINARY_DIR}/installed/\${orv_key}/${name}\")
    set(ORV_INSTALLED_SERVICE_TOOL \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/OrvLmServiceTool\")
    set(ORV_INSTALLED_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/${ORV_DOC_DIR}\")
    configure_file(\"${template}\" \"\${orv_made}\" @ONLY)
    file(INSTALL DESTINATION \"${where}\" TYPE FILE FILES \"\${orv_made}\")")
endfunction()

orv_install_configured(${PROJECT_SOURCE_DIR}/desktop/OrvLmServiceTool.desktop.in
                       OrvLmServiceTool.desktop ${orv_autostart_dir})

# The systemd units: a system service for a controller without a desktop, and a user service
# for a desktop session. Neither is enabled by installing it (the package enables the system
# service). Beside them the system group orvlm (sysusers.d) and the system service's device
# root with its owners and modes (tmpfiles.d).
set(ORV_SYSTEMD_DIR "lib/systemd"
    CACHE STRING "Where the systemd units go (system/ and user/ below it; relative to the prefix)")
orv_install_configured(${PROJECT_SOURCE_DIR}/systemd/orvlm-service-tool.service.in
                       system/orvlm-service-tool.service ${ORV_SYSTEMD_DIR}/system)
orv_install_configured(${PROJECT_SOURCE_DIR}/systemd/user/orvlm-service-tool.service.in
                       user/orvlm-service-tool.service ${ORV_SYSTEMD_DIR}/user)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/sysusers.d/orvlm.conf DESTINATION lib/sysusers.d)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tmpfiles.d/orvlm.conf DESTINATION lib/tmpfiles.d)

# The layer's logind module is installed by its own rule to lib/; it is private like the rest
# and joins the runtime library in lib/orvlm, from where a program loads it through its run
# path. The media module stays in lib/: COM loads it from lib/ beside the program's bin/ only.
# This step runs after the layer's rules, which are declared before it.
install(CODE "
  set(orv_from \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/$<TARGET_FILE_NAME:device_power_logind>\")
  set(orv_to \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ORV_PRIVATE_LIBDIR}\")
  if(EXISTS \"\${orv_from}\")
    file(MAKE_DIRECTORY \"\${orv_to}\")
    file(RENAME \"\${orv_from}\" \"\${orv_to}/$<TARGET_FILE_NAME:device_power_logind>\")
    message(STATUS \"Moved to \${orv_to}: $<TARGET_FILE_NAME:device_power_logind>\")
  endif()")
