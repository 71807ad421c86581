# `cpack -G DEB` in the build folder (scripts/package) makes a Debian package of what `cmake --install`
# puts under /usr. The shared libraries the programs link decide most dependencies (dpkg-shlibdeps);
# the list below names what they load at run time instead of linking.
set(CPACK_PACKAGE_NAME corvanta)
set(CPACK_PACKAGE_VENDOR "Corvanta")
set(CPACK_PACKAGE_CONTACT "Corvanta developers <corvanta@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "records and analyses electrocardiograms")
set(CPACK_PACKAGE_DESCRIPTION
  "Corvanta records electrocardiograms from the Vitrel USB attachment, draws them as a paper\n\
cardiogram, keeps them in .cardio files, opens EDF and WFDB records, prints and exports them, and\n\
runs contour analysis and heart-rate-variability analysis. corvanta-cli does the same work without\n\
a window; vitrel-sim simulates the attachment.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs carry debug information for developers; the package does not need it.
set(CPACK_STRIP_FILES ON)
# The SVG icon and pictures are read through Qt's SVG plugins; the printed pages use DejaVu fonts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
include(CPack)
