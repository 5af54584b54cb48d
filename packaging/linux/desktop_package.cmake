# The launcher as a desktop program of a Linux system. `cmake --install` puts
# the executable, its desktop entry, its icon in the hicolor theme's sizes and
# its AppStream metainfo under the prefix; `cpack` (or the `package` target)
# makes a .deb of the same files, its dependencies read off the executable by
# dpkg-shlibdeps. Included from the top CMakeLists.txt after the targets.

include(GNUInstallDirs)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VELMORA_LINUX_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VELMORA_APP_ID "com.velmora.launcher")
set(VELMORA_PRODUCT_NAME "Velmora Games")
set(VELMORA_EXECUTABLE velmora-games-launcher)
# The host gives its window the package name as class and instance name.
set(VELMORA_WM_CLASS velmora-games-launcher)
set(VELMORA_VERSION ${PROJECT_VERSION})
set(VELMORA_RELEASE_DATE "2026-12-19" CACHE STRING
    "Release date (YYYY-MM-DD) of this version, as the AppStream metainfo states it")
set(VELMORA_PACKAGE_MAINTAINER "velmora <packages@velmora.games>" CACHE STRING
    "Maintainer field of the .deb")
# The images of src/app.ico, one theme folder each.
set(VELMORA_ICON_SIZES 256 128 64 48 32 16)

if(NOT TARGET ${VELMORA_EXECUTABLE})
  message(FATAL_ERROR "the desktop package needs the target ${VELMORA_EXECUTABLE}")
endif()

set(VELMORA_LINUX_OUT ${CMAKE_BINARY_DIR}/packaging/linux)
set(VELMORA_DESKTOP_ENTRY ${VELMORA_LINUX_OUT}/${VELMORA_APP_ID}.desktop)
set(VELMORA_METAINFO ${VELMORA_LINUX_OUT}/${VELMORA_APP_ID}.metainfo.xml)
configure_file(${VELMORA_LINUX_DIR}/com.velmora.launcher.desktop.in ${VELMORA_DESKTOP_ENTRY} @ONLY)
configure_file(${VELMORA_LINUX_DIR}/com.velmora.launcher.metainfo.xml.in ${VELMORA_METAINFO} @ONLY)

# The theme's images are taken from the icon file at build time, so a redrawn
# app.ico reaches the package without any change here.
set(VELMORA_ICON_THEME_OUT ${VELMORA_LINUX_OUT}/hicolor)
set(VELMORA_ICON_FILES)
foreach(size IN LISTS VELMORA_ICON_SIZES)
  list(APPEND VELMORA_ICON_FILES ${VELMORA_ICON_THEME_OUT}/${size}x${size}/apps/${VELMORA_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${VELMORA_ICON_FILES}
  COMMAND Python3::Interpreter ${VELMORA_LINUX_DIR}/extract_icon_images.py
          ${PROJECT_SOURCE_DIR}/src/app.ico ${VELMORA_ICON_THEME_OUT} ${VELMORA_APP_ID}
          ${VELMORA_ICON_SIZES}
  DEPENDS ${PROJECT_SOURCE_DIR}/src/app.ico ${VELMORA_LINUX_DIR}/extract_icon_images.py
  COMMENT "Taking the theme icons out of src/app.ico"
  VERBATIM)
add_custom_target(velmora_theme_icons ALL DEPENDS ${VELMORA_ICON_FILES})

# Everything the package holds is in one component, so that an install rule
# added for some other purpose never slips into the .deb.
install(TARGETS ${VELMORA_EXECUTABLE} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT launcher)
install(FILES ${VELMORA_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT launcher)
install(FILES ${VELMORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT launcher)
foreach(size IN LISTS VELMORA_ICON_SIZES)
  install(FILES ${VELMORA_ICON_THEME_OUT}/${size}x${size}/apps/${VELMORA_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT launcher)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELMORA_EXECUTABLE})
set(CPACK_PACKAGE_VERSION ${VELMORA_VERSION})
set(CPACK_PACKAGE_VENDOR velmora)
set(CPACK_PACKAGE_CONTACT ${VELMORA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Launcher dos jogos de festa Velmora para transmissões ao vivo")
set(CPACK_PACKAGE_DESCRIPTION
    "Lista os jogos de festa Velmora, baixa e instala cada um a partir do catálogo de versões assinado, avisa quando há atualizações e inicia o jogo com o nome do streamer.")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};launcher;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The page shows a few symbols that the usual desktop fonts lack.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-symbola")
include(CPack)

if(VELMORA_BUILD_TESTS)
  # scripts/install-deps.sh installs these (desktop-file-utils, appstream, dpkg-dev).
  find_program(VELMORA_DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(VELMORA_APPSTREAMCLI appstreamcli REQUIRED)
  find_program(VELMORA_DPKG_DEB dpkg-deb REQUIRED)

  add_test(NAME packaging.desktop_entry_is_valid
           COMMAND ${VELMORA_DESKTOP_FILE_VALIDATE} ${VELMORA_DESKTOP_ENTRY})
  # Hints and warnings count as failures too.
  set_tests_properties(packaging.desktop_entry_is_valid
                       PROPERTIES FAIL_REGULAR_EXPRESSION "error:;warning:;hint:")
  add_test(NAME packaging.metainfo_is_valid
           COMMAND ${VELMORA_APPSTREAMCLI} validate --no-net --pedantic ${VELMORA_METAINFO})

  add_test(NAME packaging.icon_images_from_ico
           COMMAND Python3::Interpreter ${VELMORA_LINUX_DIR}/extract_icon_images_test.py)

  set(check_args
      --build-dir ${CMAKE_BINARY_DIR} --ico ${PROJECT_SOURCE_DIR}/src/app.ico
      --app-id ${VELMORA_APP_ID} --executable ${VELMORA_EXECUTABLE}
      --version ${VELMORA_VERSION} --wm-class ${VELMORA_WM_CLASS} --sizes ${VELMORA_ICON_SIZES})
  add_test(NAME packaging.cmake_install_layout
           COMMAND Python3::Interpreter ${VELMORA_LINUX_DIR}/check_install.py install
                   --cmake ${CMAKE_COMMAND} ${check_args})
  add_test(NAME packaging.deb_installs_into_scratch_root
           COMMAND Python3::Interpreter ${VELMORA_LINUX_DIR}/check_install.py deb
                   --cpack ${CMAKE_CPACK_COMMAND} --dpkg-deb ${VELMORA_DPKG_DEB} ${check_args})
  # Both run the build tree's install script, which records what it wrote
  # in the build folder.
  set_tests_properties(packaging.cmake_install_layout packaging.deb_installs_into_scratch_root
                       PROPERTIES TIMEOUT 120 RESOURCE_LOCK velmora_install_script)

  # Status 77: no X display, the test is skipped.
  add_test(NAME packaging.window_class_matches_desktop_entry
           COMMAND Python3::Interpreter ${VELMORA_LINUX_DIR}/window_class_test.py
                   --binary $<TARGET_FILE:${VELMORA_EXECUTABLE}>
                   --desktop-entry ${VELMORA_DESKTOP_ENTRY})
  set_tests_properties(packaging.window_class_matches_desktop_entry
                       PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77 RESOURCE_LOCK velmora_x_display)
endif()
