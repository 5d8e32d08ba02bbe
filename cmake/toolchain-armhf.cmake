# Cross-build for the camera's 32-bit ARM processor with Debian's
# g++-arm-linux-gnueabihf and armhf libraries from dpkg multiarch. Used by the
# Makefile's armhf stage; test programs run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# Multiarch keeps armhf libraries under /usr/lib/arm-linux-gnueabihf and the
# cross runtime under /usr/arm-linux-gnueabihf; headers are shared in /usr/include.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# gtest_discover_tests and ctest start the test programs through this. The
# armhf C library comes from multiarch (libc6:armhf, with /lib/ld-linux-armhf.so.3),
# so qemu needs no -L prefix; -L /usr/arm-linux-gnueabihf would pair the cross
# package's loader with the multiarch libc, and threaded programs crash.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
