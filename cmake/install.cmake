# What is installed beside the programs, and the packages CPack makes of it.
include(CMakePackageConfigHelpers)

if(WIN32)
  bitmap2db_windows_text(doc/bitmap2db-windows.txt README.txt)
  bitmap2db_windows_text(LICENSE LICENSE.txt)
  bitmap2db_windows_text(examples/smiley.txt smiley.txt)
else()
  # A native Debian package's changelog, and the licence in Debian's
  # machine-readable form.
  bitmap2db_gzip(doc/changelog changelog)
  file(READ LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holders "${licence}")
  set(holders "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^.*\nPermission" "Permission" terms "${licence}")
  string(STRIP "${terms}" terms)
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " terms " ${terms}")
  configure_file(doc/copyright.in copyright @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz ${CMAKE_CURRENT_BINARY_DIR}/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

  # What another build needs to convert its pictures: a CMake package,
  # found from the prefix, and Make rules that find the programs beside them.
  set(package_dir ${CMAKE_INSTALL_DATADIR}/cmake/bitmap2db)
  # The programs run on the build machine, whatever a build is for.
  write_basic_package_version_file(bitmap2db-config-version.cmake COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  install(EXPORT bitmap2db-targets NAMESPACE bitmap2db:: DESTINATION ${package_dir})
  # The function reads the formats from the checker's own table, and the
  # layouts and sizes from the programs' own header.
  install(FILES cmake/bitmap2db-config.cmake cmake/bitmap2db_add_pictures.cmake checker/listing_formats.def
                picture/layout.h
                ${CMAKE_CURRENT_BINARY_DIR}/bitmap2db-config-version.cmake
          DESTINATION ${package_dir})
  file(RELATIVE_PATH BINDIR_FROM_MAKE_RULES ${CMAKE_INSTALL_FULL_DATADIR}/bitmap2db ${CMAKE_INSTALL_FULL_BINDIR})
  _bitmap2db_formats(formats suffixes BITMAP2DB_FORMATS_SHOWN)
  set(BITMAP2DB_SUFFIXES "")
  foreach(format suffix IN ZIP_LISTS formats suffixes)
    string(APPEND BITMAP2DB_SUFFIXES "bitmap2db_suffix_${format} := ${suffix}\n")
  endforeach()
  configure_file(make/bitmap2db.mk.in bitmap2db.mk @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bitmap2db.mk DESTINATION ${CMAKE_INSTALL_DATADIR}/bitmap2db)
  # The tarball has the licence at its top as well.
  file(COPY LICENSE DESTINATION tarball-top)
  set(CPACK_BITMAP2DB_TARBALL_TOP ${CMAKE_CURRENT_BINARY_DIR}/tarball-top)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generator.cmake)
endif()

if(NOT PROJECT_IS_TOP_LEVEL)
  # Inside another project's build, find_package(bitmap2db) there finds
  # the programs and the function defined here; the packages and the tests
  # are this project's own business.
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/bitmap2db-config.cmake "# Built by this project.\n")
  write_basic_package_version_file(${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/bitmap2db-config-version.cmake
                                   COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  return()
endif()

set(CPACK_PACKAGE_VENDOR "bitmap2db developers")
set(CPACK_PACKAGE_CONTACT "bitmap2db developers <maintainers@bitmap2db.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [[bitmap2db reads a monochrome picture of 32 rows by 40 cells from standard
input, drawn as text with the letter o for a set pixel, and writes it to
standard output as assembler source: an empty line and 32 .db directives of
five $-hexadecimal bytes, with CR LF line endings, ready to be included by
assemblers such as xa (6502) or avra (AVR). bitmap2db-check says where a
picture will be misread, db2bitmap draws a listing back as a picture, as
text, PBM, PNG or SVG, and img2bitmap reads a picture out of an image file
(PNG, BMP, PBM, PGM or PPM) drawn in an image editor.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
include(CPack)

