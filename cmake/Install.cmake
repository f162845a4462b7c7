# What `cmake --install` puts in place besides the rules of the components: the service tool,
# its manual page, and the desktop entry that starts it at every login so that its icon is in
# the notification area.
install(TARGETS OrvLmServiceTool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(EXISTS ${PROJECT_SOURCE_DIR}/service_tool/shell/OrvLmServiceTool.1)
  install(FILES ${PROJECT_SOURCE_DIR}/service_tool/shell/OrvLmServiceTool.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Desktop sessions read autostart entries from $XDG_CONFIG_DIRS (normally /etc/xdg) only, so
# the usual local prefix installs the entry there rather than under /usr/local/etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr/local" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(orv_autostart_default "/etc/xdg/autostart")
else()
  set(orv_autostart_default "${CMAKE_INSTALL_SYSCONFDIR}/xdg/autostart")
endif()
set(ORV_AUTOSTART_DIR "${orv_autostart_default}"
    CACHE PATH "Where the service tool's autostart desktop entry is installed")

set(ORV_INSTALLED_SERVICE_TOOL "${CMAKE_INSTALL_FULL_BINDIR}/OrvLmServiceTool")
configure_file(${PROJECT_SOURCE_DIR}/desktop/OrvLmServiceTool.desktop.in
               ${PROJECT_BINARY_DIR}/desktop/OrvLmServiceTool.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/desktop/OrvLmServiceTool.desktop
        DESTINATION ${ORV_AUTOSTART_DIR})

# The systemd units: a system service for a controller without a desktop, and a user service
# for a desktop session. Neither is enabled by installing it.
set(ORV_SYSTEMD_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd"
    CACHE PATH "Where the systemd units go (system/ and user/ below it)")
foreach(unit orvlm-service-tool.service user/orvlm-service-tool.service)
  configure_file(${PROJECT_SOURCE_DIR}/systemd/${unit}.in ${PROJECT_BINARY_DIR}/systemd/${unit}
                 @ONLY)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/systemd/orvlm-service-tool.service
        DESTINATION ${ORV_SYSTEMD_DIR}/system)
install(FILES ${PROJECT_BINARY_DIR}/systemd/user/orvlm-service-tool.service
        DESTINATION ${ORV_SYSTEMD_DIR}/user)
