# SPDX-License-Identifier: MIT
# How Velmora is installed and packaged: the executable in bin/ (velmora.app on macOS),
# the desktop data from data/, the manual page, changelog and copyright file, and a Debian
# package built by CPack. Included once from the top CMakeLists.txt after the `velmora` target
# exists.
include(GNUInstallDirs)

# On macOS the executable is a bundle with its own Info.plist and icon; `macdeployqt` later
# copies Qt into it (see the README).
set_target_properties(velmora PROPERTIES
  MACOSX_BUNDLE TRUE
  MACOSX_BUNDLE_INFO_PLIST ${PROJECT_SOURCE_DIR}/data/Info.plist.in
  MACOSX_BUNDLE_GUI_IDENTIFIER ${VELMORA_APP_ID}
  MACOSX_BUNDLE_BUNDLE_NAME Velmora
  MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
  MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION})
if(APPLE AND VELMORA_BUNDLE_ICON)
  get_filename_component(icon_name ${VELMORA_BUNDLE_ICON} NAME)
  target_sources(velmora PRIVATE ${VELMORA_BUNDLE_ICON})
  set_source_files_properties(${VELMORA_BUNDLE_ICON} TARGET_DIRECTORY velmora
    PROPERTIES MACOSX_PACKAGE_LOCATION Resources GENERATED TRUE)
  set_target_properties(velmora PROPERTIES MACOSX_BUNDLE_ICON_FILE ${icon_name})
  add_dependencies(velmora velmora_icns)
endif()

install(TARGETS velmora
  BUNDLE DESTINATION .
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The Info.plist is only filled in by Apple builds; filling the same template here keeps a
# typo in it from waiting for the first Mac build.
if(NOT APPLE)
  set(MACOSX_BUNDLE_EXECUTABLE_NAME velmora)
  set(MACOSX_BUNDLE_GUI_IDENTIFIER ${VELMORA_APP_ID})
  set(MACOSX_BUNDLE_BUNDLE_NAME Velmora)
  set(MACOSX_BUNDLE_ICON_FILE Velmora.icns)
  set(MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION})
  set(MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/data/Info.plist.in
    ${PROJECT_BINARY_DIR}/macos/Info.plist)
  file(READ ${PROJECT_BINARY_DIR}/macos/Info.plist velmora_plist)
  # A misspelt variable is filled in as nothing, leaving an empty <string>.
  if(velmora_plist MATCHES "<string></string>" OR NOT velmora_plist MATCHES "<string>${VELMORA_APP_ID}</string>")
    message(FATAL_ERROR "data/Info.plist.in leaves a value unfilled: see ${PROJECT_BINARY_DIR}/macos/Info.plist")
  endif()
endif()

# The Debian package's version names the release it is built on, since its dependencies are
# that release's library packages (Debian 13 renamed many, libqt6core6t64 for one):
# 0.1.0-1~deb12 on Debian 12, 0.1.0-1~deb13 on Debian 13. The tilde sorts each below a plain
# 0.1.0-1 and the Debian 12 package below the Debian 13 one, so upgrading the system upgrades
# Velmora too. Elsewhere (another distribution, macOS) the revision is a plain 1.
if(UNIX AND NOT APPLE)
  cmake_host_system_information(RESULT velmora_os_id QUERY DISTRIB_ID)
  cmake_host_system_information(RESULT velmora_os_version QUERY DISTRIB_VERSION_ID)
  cmake_host_system_information(RESULT velmora_os_codename QUERY DISTRIB_VERSION_CODENAME)
endif()
if(velmora_os_id STREQUAL "debian" AND velmora_os_version MATCHES "^[0-9]+$")
  set(VELMORA_DEBIAN_REVISION "1~deb${velmora_os_version}")
  set(VELMORA_DEBIAN_DISTRIBUTION ${velmora_os_codename})
else()
  set(VELMORA_DEBIAN_REVISION 1)
  set(VELMORA_DEBIAN_DISTRIBUTION unstable)
endif()
set(VELMORA_DEBIAN_VERSION ${PROJECT_VERSION}-${VELMORA_DEBIAN_REVISION})

# What Debian expects beside the executable: the manual page, the changelog and the copyright
# file (data/). The manual page carries the project's version and the changelog the package's,
# filled in here, so the changelog's top entry is always the package's version. A version with
# a revision makes a non-native package, whose changelog Debian names changelog.Debian. Both
# are installed compressed
# as `gzip -9n` writes them (smallest, and without a time stamp, so a rebuild is identical).
# The copyright file stays uncompressed, as Debian requires.
if(UNIX AND NOT APPLE)
  find_program(VELMORA_GZIP gzip REQUIRED)
  set(velmora_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/velmora)
  set(velmora_gzipped)
  # velmora_gzipped_copy(TEMPLATE NAME): NAME.gz in the build folder, from TEMPLATE filled in.
  function(velmora_gzipped_copy template name)
    set(plain ${PROJECT_BINARY_DIR}/debian-doc/${name})
    configure_file(${template} ${plain} @ONLY)
    add_custom_command(OUTPUT ${plain}.gz
      COMMAND ${VELMORA_GZIP} -9nkf ${plain}
      DEPENDS ${plain}
      COMMENT "Compressing ${name}"
      VERBATIM)
    set(velmora_gzipped ${velmora_gzipped} ${plain}.gz PARENT_SCOPE)
  endfunction()
  velmora_gzipped_copy(${PROJECT_SOURCE_DIR}/data/velmora.1.in velmora.1)
  velmora_gzipped_copy(${PROJECT_SOURCE_DIR}/data/changelog.in changelog.Debian)
  add_custom_target(velmora_debian_doc ALL DEPENDS ${velmora_gzipped})
  install(FILES ${PROJECT_BINARY_DIR}/debian-doc/velmora.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/debian-doc/changelog.Debian.gz ${PROJECT_SOURCE_DIR}/data/copyright
    DESTINATION ${velmora_doc_dir})
endif()

# The Debian package: `cpack -G DEB` in the build folder writes velmora_<version>_amd64.deb.
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <velmora@velmora.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turn a folder of Markdown notes into a website and preview it")
# Debian shows each line of the description as it is: none may pass 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "Velmora writes a small static website from a folder of Markdown notes: an\n\
index page with an excerpt of every note and one CommonMark page per note.\n\
It previews the site through its own web server on the local machine and\n\
opens it in the browser.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velmora.app/")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Velmora)
set(CPACK_STRIP_FILES TRUE)
# macOS bundles are made self-contained with macdeployqt instead (see the README).
if(NOT APPLE)
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELMORA_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
# Qt libraries, Boost and cmark are found by dpkg-shlibdeps from the executable.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, out of dpkg-shlibdeps' sight: the QML modules the window imports
# (QtQuick and QtQuick.Templates, which bring QtQml and its WorkerScript; QML_IMPORT_TRACE=1
# lists exactly these four) and Qt's SVG plugins, which draw the window's icon. The icon font
# is compiled into the executable and needs no package; the folder dialog is a Qt Widgets one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtqml, qml6-module-qtqml-workerscript, qml6-module-qtquick, \
qml6-module-qtquick-templates, libqt6svg6")
# The browser opener runs xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/;/node_modules/")
include(CPack)

# Everything the install rules copy, so the package can be made without building the tests.
add_custom_target(velmora_install_files)
add_dependencies(velmora_install_files velmora)
foreach(target velmora_icons velmora_debian_doc)
  if(TARGET ${target})
    add_dependencies(velmora_install_files ${target})
  endif()
endforeach()
