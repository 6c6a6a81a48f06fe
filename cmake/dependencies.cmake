# Everything here comes from the packages in scripts/packages.txt.

find_package(Threads REQUIRED)
find_package(Boost 1.81 CONFIG REQUIRED COMPONENTS json)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Test)
find_package(GTest CONFIG REQUIRED)
find_package(benchmark REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(utf8proc REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(secret REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(xcb REQUIRED IMPORTED_TARGET xcb xcb-randr xcb-shm xcb-damage xcb-xtest xcb-xkb)
pkg_check_modules(xcb_record REQUIRED IMPORTED_TARGET xcb-record)
pkg_check_modules(xkbcommon REQUIRED IMPORTED_TARGET xkbcommon xkbcommon-x11)
pkg_check_modules(x265 REQUIRED IMPORTED_TARGET x265)
pkg_check_modules(avcodec REQUIRED IMPORTED_TARGET libavcodec libavutil)
pkg_check_modules(zbar REQUIRED IMPORTED_TARGET zbar)
pkg_check_modules(qrcodegen REQUIRED IMPORTED_TARGET qrcodegencpp)

# Debian's libyuv has no pkg-config file.
find_path(YUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(YUV_LIBRARY yuv REQUIRED)
add_library(libyuv UNKNOWN IMPORTED)
set_target_properties(libyuv PROPERTIES
  IMPORTED_LOCATION ${YUV_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${YUV_INCLUDE_DIR})

find_library(MODP_BASE64_LIBRARY modpbase64 REQUIRED)

# Debian keeps BoringSSL in android/ subfolders, under the same file names as OpenSSL.
find_path(BORINGSSL_INCLUDE_ROOT android/openssl/is_boringssl.h REQUIRED)
foreach(name crypto ssl)
  find_library(BORINGSSL_${name}_LIBRARY ${name}
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android NO_DEFAULT_PATH REQUIRED)
  add_library(BoringSSL::${name} SHARED IMPORTED)
  set_target_properties(BoringSSL::${name} PROPERTIES
    IMPORTED_LOCATION ${BORINGSSL_${name}_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${BORINGSSL_INCLUDE_ROOT}/android)
endforeach()
target_link_libraries(BoringSSL::ssl INTERFACE BoringSSL::crypto)

add_library(Asio INTERFACE IMPORTED)
target_link_libraries(Asio INTERFACE Boost::headers BoringSSL::ssl Threads::Threads)
target_compile_definitions(Asio INTERFACE BOOST_ASIO_NO_DEPRECATED)
