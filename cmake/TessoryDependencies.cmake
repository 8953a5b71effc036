# System libraries, all from Debian packages that scripts/setup installs.
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(nlohmann_json 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(EXPAT REQUIRED)
find_package(ZLIB REQUIRED)
# Update archives (tar.gz).
find_package(LibArchive REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ACL REQUIRED IMPORTED_TARGET libacl)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# Own X connections: the clipboard (with XFixes owner notices) and the
# workspace's reading of the application in front (_NET_ACTIVE_WINDOW).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-xfixes)
# Property lists (XML and binary) of the host applications discovery reads.
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
if(TESSORY_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TESSORY_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
# The application (App/): Qt 6 on the xcb platform. Found here so that the
# application's tests and benchmarks see the same imported targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Quick DBus Multimedia)
